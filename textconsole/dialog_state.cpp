/*
 * Keeps the dialog nesting depth and, for each depth, the position and chosen line that cascading
 * dialogs build on. A dialog takes a depth with EnterDialog, records its position through the
 * function CascadedPlacement returns, and gives the depth back with LeaveDialog.
 */
#include "textconsole/dialog_state.h"

#include <algorithm>

#include "textconsole/access_loss.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"

namespace textconsole {

int DialogDepth = 0;
// Indexed directly by depth, which runs from 1 to kMaxDialogDepth; hence the one extra element,
// with slot 0 belonging to no open dialog.
std::array<int, kMaxDialogDepth + 1> DialogX{};
std::array<int, kMaxDialogDepth + 1> DialogY{};
std::array<int, kMaxDialogDepth + 1> DialogSel{};

int EnterDialog() {
    if (DialogDepth >= kMaxDialogDepth) {
        // Deeper nesting has no placement slot; refuse it the way an allocation failure is.
        ShowMessage(GetMessageText("M4005"), true, true);
        return 0;
    }
    return ++DialogDepth;
}

void LeaveDialog(int depth) {
    // Only the counter drops; `depth` merely tells a real claim from a refused one. This is right
    // only while dialogs leave in reverse order of entering.
    if (depth > 0 && DialogDepth > 0) --DialogDepth;
}

twin::CTextWindow::Placement CascadedPlacement(twin::CTextPoint wanted, int width, int height, int depth) {
    // The values are captured by copy because the function can be called after this one has
    // returned, and again with another room size.
    return [wanted, width, height, depth](int32_t roomWidth, int32_t roomHeight) {
        // Reaching the edge exactly already counts as too wide: in a room of 80, a width of 30
        // wanted at column 50 gives 80 and moves to column 1, while column 49 stays.
        const int x = wanted.x + width >= roomWidth ? 1 : wanted.x;
        const int y = wanted.y + height >= roomHeight ? 4 : wanted.y;
        DialogX[static_cast<size_t>(depth)] = x;
        DialogY[static_cast<size_t>(depth)] = y;
        return twin::CTextPoint(x, y);
    };
}

const twin::ColourSet& DialogColours(int scheme) { return twin::GetColourSet(scheme); }

twin::CTextWindow* DialogParent() { return BackgroundWindow; }

void SetBackgroundFlush(bool on) {
    if (BackgroundWindow) BackgroundWindow->SetAutoFlush(on);
}

bool IsExtraKey(std::span<const int> keys, int key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

void ResetDialogState() {
    DialogDepth = 0;
    DialogX.fill(0);
    DialogY.fill(0);
    DialogSel.fill(0);
    ForgetAccessLoss();
}

}  // namespace textconsole
