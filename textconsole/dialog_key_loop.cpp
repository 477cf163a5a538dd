/*
 * Drives a list or menu through the callbacks of KeyLoopControl. RunKeyLoop marks the control
 * active, lets ReadUntilAnswered redraw and read keys until there is a result, then undoes the
 * marking. Both ways out of the reading loop pass through that same clean-up.
 */
#include "textconsole/dialog_key_loop.h"

#include "textconsole/access_loss.h"

namespace textconsole {
namespace {

DialogResult ReadUntilAnswered(const KeyLoopControl& control, std::span<const int> extraKeys, int initialResult) {
    DialogResult result;
    for (;;) {
        control.redraw();
        if (initialResult != DIALOG_GO_ON) {
            result.value = initialResult;
            return result;
        }
        const int key = control.readKey();
        // Extra keys are tested before the control sees the key, so a run can take over a key that
        // the control would otherwise handle itself.
        if (IsExtraKey(extraKeys, key)) {
            result.value = control.selection();
            result.key = key;
            return result;
        }
        const int r = control.handleKey(key);
        if (r != DIALOG_GO_ON) {
            result.value = r;
            return result;
        }
    }
}

}  // namespace

DialogResult RunKeyLoop(const KeyLoopControl& control, int scheme, std::span<const int> extraKeys, int initialResult) {
    const twin::ColourSet& c = DialogColours(scheme);
    control.setFrameAttr(c.activeFrame);
    SetBackgroundFlush(true);
    const DialogResult result = ReadUntilAnswered(control, extraKeys, initialResult);
    // An extra key pressed on a valid line also has a value of 0 or more, so its line is
    // remembered too. Esc (-1) and an unusable run (-3) leave the remembered line alone.
    if (result.value >= 0) control.keepSelection();
    SetBackgroundFlush(false);
    control.setFrameAttr(c.inactiveFrame);
    // What a choice made after a loss leads to goes through access opened anew.
    if (initialResult == DIALOG_GO_ON && (result.ByKey() || result.value >= 0)) static_cast<void>(RegainAccess());
    return result;
}

}  // namespace textconsole
