/*
 * Shows a text in a centred window sized to its lines, with at most one such popup at a time, held
 * in a file-level pointer. Show builds and fills the window, Remove destroys it, and Ask wraps
 * both around a wait for a key.
 */
#include "textconsole/twin/message_popup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "textconsole/twin/shadow_window.h"

namespace twin {
namespace {

std::unique_ptr<CTextWindow> g_popup;
// Only stored and reported here; Show and Ask do not consult it.
bool g_busy = false;

}  // namespace

CTextWindow* CMessagePopup::Window() { return g_popup.get(); }
bool CMessagePopup::Busy() { return g_busy; }
void CMessagePopup::SetBusy(bool busy) { g_busy = busy; }

void CMessagePopup::Remove() { g_popup.reset(); }

// Acts as a toggle: if a popup is standing, the call removes it, shows nothing new and returns
// false.
bool CMessagePopup::Show(std::string_view text, const PopupStyle& style, CTextWindow* parent) {
    if (g_popup) {
        g_popup.reset();
        return false;
    }
    std::vector<std::string_view> lines;
    size_t longest = 0;
    // Yields at least one line, even for an empty text; a trailing newline adds an empty last
    // line.
    for (size_t start = 0;;) {
        const size_t nl = text.find('\n', start);
        const std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        lines.push_back(line);
        longest = std::max(longest, line.size());
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }

    const CTextPoint room = CTextWindow::RoomSize(parent);
    const int roomW = room.x, roomH = room.y;
    const bool framed = style.frameStyle != 0;
    const int border = (framed ? 2 : 0) + (style.shadow ? 1 : 0);
    // At least one row and column, however small the room: the copies clip what is outside.
    const int rows = std::max(1, std::min(static_cast<int>(lines.size()), roomH - border));
    const int cols = std::max(1, std::min(static_cast<int>(longest), roomW - border));
    const int frame = framed ? 1 : 0;
    // Centred in the room, also in a room resized while the popup stands.
    const CTextWindow::Placement centred = [cols, rows, frame](int32_t w, int32_t h) {
        return CTextPoint(std::max((w - cols) / 2 - frame, 0), std::max((h - rows) / 2 - frame, 0));
    };
    // In a room of 80 by 25, a framed text of 20 columns and 3 rows goes to x = 30 - 1 = 29, y =
    // 11 - 1 = 10, with size 22 by 5.
    const CTextRect rect(centred(roomW, roomH), cols + 2 * frame, rows + 2 * frame);

    const WindowStyle ws{style.frameStyle, style.frameAttr, style.fillAttr, style.textAttr, style.fillChar};
    std::unique_ptr<CTextWindow> window;
    if (style.shadow) window = std::make_unique<CShadowWindow>(rect, ws, parent);
    else window = std::make_unique<CTextWindow>(rect, ws, parent);
    window->SetPlacement(centred, room);
    // On failure the local pointer destroys the window and g_popup stays empty.
    if (!window->Show()) return false;

    const int first = framed ? 1 : 0;
    const bool old = window->GetAutoFlush();
    window->SetAutoFlush(false);
    for (int i = 0; i < rows && i < static_cast<int>(lines.size()); ++i) {
        const std::string_view line = lines[static_cast<size_t>(i)].substr(0, static_cast<size_t>(cols));
        const int col = style.centred ? first + (cols - static_cast<int>(line.size())) / 2 : first;
        window->PutTextAttr(col, first + i, line, style.textAttr);
    }
    window->SetAutoFlush(old);
    g_popup = std::move(window);
    return true;
}

// An empty key list accepts any key. The result is -1 whenever Show returns false, including when
// it just removed a standing popup.
int CMessagePopup::Ask(std::string_view text, const PopupStyle& style, std::span<const int> keys, CTextWindow* parent) {
    if (!Show(text, style, parent)) return -1;
    int key;
    do {
        key = ReadKey();
    } while (!keys.empty() && std::find(keys.begin(), keys.end(), key) == keys.end());
    Remove();
    return key;
}

}  // namespace twin
