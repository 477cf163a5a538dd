#pragma once
// The one popup window of the program: a multi-line text centred on its parent (or the
// screen), optionally waiting for one of a set of keys. A second popup is refused while one
// is up.

#include <memory>
#include <span>
#include <string_view>

#include "textconsole/twin/text_window.h"

namespace twin {

struct PopupStyle {
    int32_t frameStyle = 0;
    uint8_t frameAttr = 0x07;
    uint8_t fillAttr = 0x07;
    uint8_t textAttr = 0x07;
    uint8_t fillChar = ' ';
    bool shadow = false;
    bool centred = true;
};

class CMessagePopup {
public:
    // Shows the popup; false (and the earlier popup removed) when one was already up, or
    // when the window cannot be shown.
    static bool Show(std::string_view text, const PopupStyle& style, CTextWindow* parent = nullptr);
    static void Remove();
    // Shows the text and waits for a key in `keys` (any key when empty); -1 when the popup
    // could not be shown.
    static int Ask(std::string_view text, const PopupStyle& style, std::span<const int> keys = {},
                   CTextWindow* parent = nullptr);
    static CTextWindow* Window();
    static bool IsUp() { return Window() != nullptr; }

    // Used by the dialog layer while a busy notice is up.
    static bool Busy();
    static void SetBusy(bool busy);
};

}  // namespace twin
