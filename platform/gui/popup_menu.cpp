/*
 * Turns a pop-up from a menu resource into a list of item states, gets one choice from it and
 * sends that command to the frame. Both TrackPopupMenu forms find the pop-up through PopupAt and
 * hand it to TrackItems, which asks the active script or, without one, a QMenu. StatesOf feeds
 * both ways, so a script sees the same texts, states and separators as a user.
 */
#include "platform/gui/popup_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/gui/frame_wnd.h"
#include "platform/gui/qt_convert.h"
#include "platform/gui/resources.h"

namespace {

PopupMenuScript* g_popupScript = nullptr;

std::string WithoutMnemonic(const char* text) {
    std::string s = text ? text : "";
    std::erase(s, '&');
    return s;
}

std::vector<PopupItemState> StatesOf(const MenuItemResource& popup, CMDIFrameWnd& frame) {
    std::vector<PopupItemState> items;
    bool separator = false;
    for (const MenuItemResource& item : popup.popup) {
        if (item.id == ID_SEPARATOR && !item.isPopup) {
            // A separator is only remembered here and attached to the next item kept, so one at
            // the end of the menu disappears.
            separator = !items.empty();  // none at the top; one for a run of them
            continue;
        }
        // Nested pop-ups are left out; they are reached through `subIndex` instead.
        if (item.isPopup || !item.text) continue;
        const CCmdUI ui = frame.QueryCommandState(item.id);
        items.push_back(
            {item.id, ui.text.value_or(WithoutMnemonic(item.text)), ui.enabled, ui.checked != 0, separator});
        separator = false;
    }
    return items;
}

}  // namespace

// Scripts form a chain through `previous_`, so they must be destroyed in reverse order of
// creation.
PopupMenuScript::PopupMenuScript() : previous_(g_popupScript) { g_popupScript = this; }
PopupMenuScript::~PopupMenuScript() { g_popupScript = previous_; }
PopupMenuScript* PopupMenuScript::Active() { return g_popupScript; }

UINT PopupMenuScript::Take(std::vector<PopupItemState> items) {
    shown_.push_back(std::move(items));
    // The popup is recorded even when no choice is queued; it then closes without a command.
    if (choices_.empty()) return 0;
    const UINT id = choices_.front();
    choices_.pop_front();
    return id;
}

namespace {

UINT TrackItems(const MenuItemResource& popup, CPoint screenPoint, CMDIFrameWnd& frame) {
    UINT chosen = 0;
    if (PopupMenuScript* script = PopupMenuScript::Active()) {
        // The rules run as the menu opens; a greyed item cannot be chosen.
        const std::vector<PopupItemState> items = StatesOf(popup, frame);
        chosen = script->Take(items);
        bool usable = false;
        for (const PopupItemState& item : items) usable = usable || (item.id == chosen && item.enabled);
        // An id that is absent or disabled counts as no choice, but it has already been taken from
        // the queue.
        if (!usable) chosen = 0;
    } else {
        QMenu menu(frame.Widget());
        for (const PopupItemState& item : StatesOf(popup, frame)) {
            if (item.separatorBefore) menu.addSeparator();
            QAction* action = menu.addAction(ToQString(item.text));
            action->setData(item.id);
            action->setEnabled(item.enabled);
            // Qt ignores setChecked on an action that is not checkable, so this comes first.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
        }
        if (QAction* picked = menu.exec(QPoint(screenPoint.x, screenPoint.y))) chosen = picked->data().toUInt();
    }
    // The QMenu is already destroyed here, so the command never runs with the menu still open.
    if (chosen != 0) frame.SendCommand(chosen, false);
    return chosen;
}

const MenuItemResource* PopupAt(const std::vector<MenuItemResource>& items, int index) {
    // The index counts separators and plain commands too, as positions in the resource.
    if (index < 0 || size_t(index) >= items.size() || !items[size_t(index)].isPopup) return nullptr;
    return &items[size_t(index)];
}

}  // namespace

UINT TrackPopupMenu(UINT menuResource, int popupIndex, CPoint screenPoint, CMDIFrameWnd& frame) {
    const MenuResource* resource = resources::Menu(menuResource);
    const MenuItemResource* popup = resource ? PopupAt(resource->items, popupIndex) : nullptr;
    return popup ? TrackItems(*popup, screenPoint, frame) : 0;
}

UINT TrackPopupMenu(UINT menuResource, int popupIndex, int subIndex, CPoint screenPoint, CMDIFrameWnd& frame) {
    const MenuResource* resource = resources::Menu(menuResource);
    const MenuItemResource* popup = resource ? PopupAt(resource->items, popupIndex) : nullptr;
    const MenuItemResource* sub = popup ? PopupAt(popup->popup, subIndex) : nullptr;
    return sub ? TrackItems(*sub, screenPoint, frame) : 0;
}
