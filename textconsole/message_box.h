#pragma once
// Message boxes, yes/no questions and the busy notice of the text console. Only one popup
// exists at a time: a message or a question first removes the busy notice.

#include <string_view>

namespace textconsole {

// A framed message box; waits for any key. Nothing is waited for when it cannot be shown.
void ShowMessage(std::string_view text, bool alert = false, bool centred = true);
// The same; returns the key that closed the box (-1 when it could not be shown).
int ShowMessageForKey(std::string_view text, bool alert = false, bool centred = true);

// A question box; waits for Y, Z (German keyboards), N or Esc. True only for Y or Z: a
// question that could not be shown counts as answered no.
bool AskYesNo(std::string_view text, bool alert = false);

// A notice without a key wait, replacing an earlier one; HideBusy removes it.
void ShowBusy(std::string_view text, bool alert = false);
void HideBusy();
bool IsBusyShown();

}  // namespace textconsole
