#include "textconsole/message_box.h"

#include <array>
#include <string>

#include "textconsole/access_loss.h"
#include "textconsole/dialog_state.h"
#include "textconsole/message_table.h"
#include "textconsole/message_wrap.h"
#include "textconsole/twin/message_popup.h"
#include "textconsole/twin/screen.h"
#include "textconsole/twin/text_window.h"

namespace textconsole {
namespace {

twin::PopupStyle PopupStyleOf(int scheme, bool centred) {
    const twin::ColourSet& c = DialogColours(scheme);
    twin::PopupStyle s;
    s.frameStyle = 4;
    s.frameAttr = c.activeFrame;
    s.fillAttr = c.fill;
    s.textAttr = c.text;
    s.fillChar = ' ';
    s.shadow = true;
    s.centred = centred;
    return s;
}

// The text broken into lines that fit the room of a framed popup with a shadow.
std::string Fitted(std::string_view text) {
    constexpr int kBorder = 3;
    const int room = twin::CTextWindow::RoomSize(DialogParent()).x - kBorder;
    return WrapMessageLines(text, room > 0 ? static_cast<size_t>(room) : 0);
}

}  // namespace

void HideBusy() {
    if (twin::CMessagePopup::Busy()) twin::CMessagePopup::Remove();
    twin::CMessagePopup::SetBusy(false);
}

bool IsBusyShown() { return twin::CMessagePopup::Busy() && twin::CMessagePopup::IsUp(); }

void ShowMessage(std::string_view text, bool alert, bool centred) {
    // A list or menu not built while access is lost lacks what was never read: the loss,
    // already said, explains it.
    if (AccessLossNoted() && text == GetMessageText("M4000")) return;
    ShowMessageForKey(text, alert, centred);
}

int ShowMessageForKey(std::string_view text, bool alert, bool centred) {
    HideBusy();
    SetBackgroundFlush(true);
    const int key = twin::CMessagePopup::Ask(Fitted(text), PopupStyleOf(alert ? 3 : 2, centred), {}, DialogParent());
    SetBackgroundFlush(false);
    return key;
}

bool AskYesNo(std::string_view text, bool alert) {
    static constexpr std::array<int, 7> kKeys = {'Y', 'y', 'Z', 'z', 'N', 'n', twin::KEY_ESC};
    HideBusy();
    SetBackgroundFlush(true);
    const int key = twin::CMessagePopup::Ask(Fitted(text), PopupStyleOf(alert ? 3 : 2, true), kKeys, DialogParent());
    SetBackgroundFlush(false);
    // -1 (no popup) is no answer at all, and never a yes.
    return key == 'Y' || key == 'y' || key == 'Z' || key == 'z';
}

void ShowBusy(std::string_view text, bool alert) {
    twin::CMessagePopup::Remove();
    SetBackgroundFlush(true);
    const bool shown = twin::CMessagePopup::Show(Fitted(text), PopupStyleOf(alert ? 5 : 4, true), DialogParent());
    SetBackgroundFlush(false);
    twin::CMessagePopup::SetBusy(shown);
    // Work follows that reads no key: the notice goes out now, with any redraw before it.
    twin::PresentScreen();
}

}  // namespace textconsole
