/*
 * Builds a framed menu from a template, holds one nesting level for as long as it lives, and runs
 * it through the common key loop. The constructor chooses the place and copies the item texts and
 * ids, SetItemTextV may then rewrite the texts, Open hands them to the text menu, and Run refuses
 * to start until Open has succeeded. DialogX, DialogY and DialogSel carry a dialog's place and
 * chosen line to the menu cascaded from it.
 */
#include "textconsole/con_menu.h"

#include <algorithm>

#include "textconsole/console_globals.h"
#include "textconsole/dialog_key_loop.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"

namespace textconsole {
namespace {

constexpr size_t kItemTextLimit = 255;

// A cascaded menu of `items` items wanted at `wanted`: back to column 1 where it would reach
// the right edge, up where it would reach the bottom.
twin::CTextPoint CascadedMenuPlace(twin::CTextPoint wanted, int items, int roomWidth, int roomHeight) {
    twin::CTextPoint p = wanted;
    if (p.x + 52 >= roomWidth) p.x = 1;
    // In a room 25 rows high, 10 items wanted at row 15 leave 25 - 12 = 13 rows, so the menu goes
    // to row 4. With 20 items room is 3 and it goes to row 2; a menu taller than the room starts
    // at row 0.
    if (p.y + items + 2 >= roomHeight) {
        const int room = roomHeight - (items + 2);
        p.y = room > 4 ? 4 : std::max(room - 1, 0);
    }
    return p;
}

}  // namespace

CConMenu::CConMenu(const MenuTemplate& tmpl, bool fixedPlacement, int count, bool byIndex)
    : tmpl_(tmpl), byIndex_(byIndex) {
    const int templateCount = static_cast<int>(tmpl.items.size());
    int items = templateCount;
    // With byIndex the count is taken as it is, so the default of -1 gives an empty menu.
    // Otherwise a count above the template's is ignored, as there are no items to fill it.
    if (byIndex || (count >= 0 && count < templateCount)) items = std::max(count, 0);
    if (templateCount == 0) items = 0;  // nothing to copy the items from

    depth_ = EnterDialog();
    // Without a level menu_ stays null, and the other methods test for that before they use it.
    if (depth_ == 0) return;
    const int d = depth_;
    // The parent's slot is d - 1. A parent at row 5 with its third item chosen has DialogSel 3, so
    // this menu wants row 9.
    const twin::CTextPoint wanted(DialogX[d - 1] + 3, DialogY[d - 1] + DialogSel[d - 1] + 1);
    position_ =
        fixedPlacement ? twin::CTextPoint(tmpl.x, tmpl.y) : CascadedMenuPlace(wanted, items, ScreenWidth, ScreenHeight);
    DialogX[d] = position_.x;
    DialogY[d] = position_.y;

    for (int i = 0; i < items; ++i) {
        const DialogItem& item = tmpl.items[static_cast<size_t>(byIndex ? 0 : i)];
        texts_.emplace_back(item.text ? item.text : "");
        ids_.push_back(byIndex ? i : item.id);
    }

    const twin::ColourSet& c = DialogColours(tmpl.scheme);
    twin::ItemListStyle style;
    style.frameStyle = 4;
    style.frameAttr = c.activeFrame;
    style.fillAttr = c.fill;
    style.textAttr = c.text;
    style.fillChar = ' ';
    style.selectedAttr = c.selected;
    style.hotKeyAttr = c.hotKey;
    style.shadow = true;
    menu_ = std::make_unique<twin::CTextMenu>(position_, style, c.disabled, DialogParent());
    if (!fixedPlacement) {
        // The lambda holds copies, since it may be called after the constructor has returned. It
        // starts again from the wanted place, not the corrected one, and updates the shared arrays
        // so that later children cascade from the new position; position_ keeps the first one.
        menu_->SetPlacement([wanted, items, d](int32_t roomWidth, int32_t roomHeight) {
            const twin::CTextPoint p = CascadedMenuPlace(wanted, items, roomWidth, roomHeight);
            DialogX[static_cast<size_t>(d)] = p.x;
            DialogY[static_cast<size_t>(d)] = p.y;
            return p;
        });
    }
}

CConMenu::~CConMenu() {
    // The menu goes while its nesting level is still held; the level is given back last.
    menu_.reset();
    LeaveDialog(depth_);
}

int CConMenu::IndexOfId(int id) const {
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

bool CConMenu::SetItemTextV(int index, std::span<const twin::FormatArg> args) {
    if (!menu_ || index < 0 || index >= ItemCount()) return false;
    const DialogItem& item = tmpl_.items[static_cast<size_t>(byIndex_ ? 0 : index)];
    // Formats from the template text, not the current one, so a second call replaces the first.
    // The result reaches the menu at the next Open.
    texts_[static_cast<size_t>(index)] = twin::FormatStringV(item.text ? item.text : "", args, kItemTextLimit);
    return true;
}

bool CConMenu::Open(const char* title, const char* hint) {
    if (!menu_) return false;
    const char* top = title ? title : tmpl_.title;
    const char* bottom = hint ? hint : tmpl_.hint;
    opened_ = menu_->SetItems(texts_, ids_, top ? top : "", bottom ? bottom : "");
    if (opened_) {
        // The list is emptied first and opened_ is already true, so Change does not record these
        // entries again. After a failed Open they stay for the next try.
        const auto early = std::move(earlyChanges_);
        earlyChanges_.clear();
        for (const auto& [change, id] : early) Change(change, id);
    }
    return opened_;
}

DialogResult CConMenu::Run(int preselectedId, std::span<const int> extraKeys, int initialResult) {
    if (!menu_ || !opened_ || !menu_->ShowAtKey(preselectedId)) return DialogResult();
    KeyLoopControl control;
    control.setFrameAttr = [this](uint8_t attr) { menu_->SetFrameAttr(attr); };
    control.redraw = [this] { menu_->Redraw(); };
    control.readKey = [] { return twin::ReadKey(); };
    control.selection = [this] { return menu_->GetSelection(); };
    control.handleKey = [this](int key) { return menu_->HandleKey(key); };
    // Stored counting from 1, as the constructor of a cascaded child expects.
    control.keepSelection = [this] { DialogSel[depth_] = menu_->GetSelection() + 1; };
    return RunKeyLoop(control, tmpl_.scheme, extraKeys, initialResult);
}

void CConMenu::Change(ItemChange change, int id) {
    if (!menu_) return;
    if (!opened_) earlyChanges_.emplace_back(change, id);
    switch (change) {
        case ItemChange::Disable: menu_->DisableItem(id); break;
        case ItemChange::Enable: menu_->EnableItem(id); break;
        case ItemChange::Hide: menu_->HideItem(id); break;
    }
}
void CConMenu::DisableItem(int id) { Change(ItemChange::Disable, id); }
void CConMenu::EnableItem(int id) { Change(ItemChange::Enable, id); }
void CConMenu::HideItem(int id) { Change(ItemChange::Hide, id); }
int CConMenu::GetSelection() const { return menu_ ? menu_->GetSelection() : -1; }
void CConMenu::Redraw() {
    if (menu_ && opened_) menu_->Show(menu_->GetSelection());
}
void CConMenu::SetHighlight(bool on) {
    if (menu_) menu_->SetHighlight(on);
}
void CConMenu::SetFrameAttr(uint8_t attr) {
    if (menu_) menu_->SetFrameAttr(attr);
}

bool RunSimpleMenu(const MenuTemplate& tmpl, int& selectedId) {
    CConMenu menu(tmpl, false);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selectedId);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.ByKey() || r.value < 0 || r.value == selectedId) return false;
    selectedId = r.value;
    return true;
}

}  // namespace textconsole
