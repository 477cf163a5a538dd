#pragma once
// Placement state shared by the dialogs of the text console. Nested menus and lists cascade:
// each new level opens three columns right of the previous one and one row below its chosen
// line. Dialog objects are destroyed in reverse order of creation, so the depth is a stack.

#include <array>
#include <span>

#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/text_window.h"

namespace textconsole {

inline constexpr int kMaxDialogDepth = 9;  // dialog objects alive at once
inline constexpr int kMaxColumnLists = 8;
inline constexpr int kMaxSettingsLists = 8;

// Results of a dialog run.
inline constexpr int DIALOG_ESC = -1;
inline constexpr int DIALOG_GO_ON = -2;  // also "no initial result" for Run
inline constexpr int DIALOG_NOT_USABLE = -3;

// What ended a run. `value` is the chosen id (menus, settings lists) or row (lists),
// DIALOG_ESC or DIALOG_NOT_USABLE; when one of the run's extra keys ended it, `key` holds that
// key and `value` the selection at that moment. `key` is 0 when an ordinary key ended the run,
// so a key code can never be taken for a row or an id.
struct DialogResult {
    int value = DIALOG_NOT_USABLE;
    int key = 0;
    bool ByKey() const { return key != 0; }
};

extern int DialogDepth;
extern std::array<int, kMaxDialogDepth + 1> DialogX;
extern std::array<int, kMaxDialogDepth + 1> DialogY;
extern std::array<int, kMaxDialogDepth + 1> DialogSel;

// Claims the next depth for a dialog object: its depth, or 0 when the nesting limit is
// reached (the caller is then not usable and the out-of-memory message has been shown).
int EnterDialog();
// Gives the depth back; `depth` 0 (a refused dialog) does nothing.
void LeaveDialog(int depth);

// The place of a cascaded dialog of `width` x `height` cells wanted at `wanted`, in a room of
// the size given: back to column 1 where it would reach the right edge, up to row 4 where it
// would reach the bottom. The dialog at `depth` takes each place as its own for those it
// opens. For a window that follows a resized screen.
twin::CTextWindow::Placement CascadedPlacement(twin::CTextPoint wanted, int width, int height, int depth);

// The colour set of a dialog's scheme in the current colour half.
const twin::ColourSet& DialogColours(int scheme);

// The window dialogs are drawn in (the background, or the screen before it exists).
twin::CTextWindow* DialogParent();
// Switches the background's auto-flush while a dialog waits for keys.
void SetBackgroundFlush(bool on);

// Whether `key` is one of `keys`.
bool IsExtraKey(std::span<const int> keys, int key);

// Back to no dialog at all and no loss of access said (tests).
void ResetDialogState();

}  // namespace textconsole
