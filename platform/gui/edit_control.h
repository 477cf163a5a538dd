#pragma once
// Edit fields of dialogs: a limit on the characters a user may enter, masked (password)
// input, and typing as a user does (for tests: the keys go through Qt's event delivery).

#include <string_view>

#include "platform/gui/gui_types.h"

class CDialog;

// False when the dialog has no edit field of that id.
bool LimitEditText(CDialog& dialog, UINT id, int characters);
bool SetEditPassword(CDialog& dialog, UINT id);
bool IsEditPassword(const CDialog& dialog, UINT id);
// Types the text at the end of the field, one key press per character.
void TypeIntoEdit(CDialog& dialog, UINT id, std::string_view text);
