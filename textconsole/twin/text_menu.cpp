/*
 * Adds key codes and enabled and visible flags to an item list, held in vectors that run parallel
 * to its items. SetItems fills them before the base class builds the list, and the overrides read
 * them by index. Callers name an item by its key code; FindKey turns that into an index, and
 * HandleKey turns a chosen index back into a code.
 */
#include "textconsole/twin/text_menu.h"

namespace twin {

uint8_t CTextMenu::ItemAttribute(int index) const {
    if (index >= 0 && index < Count() && !enabled_[static_cast<size_t>(index)]) return disabledAttr_;
    return CItemList::ItemAttribute(index);
}

bool CTextMenu::IsSelectable(int index) const {
    return index >= 0 && index < Count() && enabled_[static_cast<size_t>(index)] && CItemList::IsSelectable(index);
}

bool CTextMenu::IsValidIndex(int index) const {
    return index >= 0 && index < Count() && visible_[static_cast<size_t>(index)];
}

// Too few key codes are refused before anything changes. Surplus codes are dropped: three texts
// with five codes keep the first three.
bool CTextMenu::SetItems(const std::vector<std::string>& texts, const std::vector<int>& keyCodes,
                         std::string_view topTitle, std::string_view bottomTitle) {
    if (keyCodes.size() < texts.size()) return false;
    enabled_.assign(texts.size(), 1);
    visible_.assign(texts.size(), 1);
    keyCodes_.assign(keyCodes.begin(), keyCodes.begin() + static_cast<long>(texts.size()));
    return Create(texts, topTitle, bottomTitle);
}

// When several items share a code, the first match wins. Without `includeDisabled`, items that
// cannot be selected are passed over, so a later one with the same code can be found.
int CTextMenu::FindKey(int keyCode, bool includeDisabled) const {
    for (int i = 0; i < Count(); ++i) {
        if (keyCodes_[static_cast<size_t>(i)] == keyCode && (includeDisabled || IsSelectable(i))) return i;
    }
    return -1;
}

int CTextMenu::HandleKey(int key) {
    const int r = CItemList::HandleKey(key);
    if (r < 0) return r;
    return keyCodes_[static_cast<size_t>(r)];
}

void CTextMenu::DisableItem(int keyCode) {
    const int i = FindKey(keyCode, true);
    if (i < 0 || IsSeparator(i) || !enabled_[static_cast<size_t>(i)]) return;
    // Cleared before MoveSelection, so that IsSelectable already refuses this item when the
    // selection is settled again.
    enabled_[static_cast<size_t>(i)] = 0;
    dirty_ = true;
    MoveSelection(selection_, true);
}

void CTextMenu::EnableItem(int keyCode) {
    const int i = FindKey(keyCode, true);
    if (i < 0 || IsSeparator(i)) return;
    enabled_[static_cast<size_t>(i)] = 1;
    dirty_ = true;
}

void CTextMenu::HideItem(int keyCode) {
    const int i = FindKey(keyCode, true);
    if (i < 0 || IsSeparator(i) || !visible_[static_cast<size_t>(i)]) return;
    visible_[static_cast<size_t>(i)] = 0;
    dirty_ = true;
    // A hidden item gives up one row. The visible check above keeps a second call for the same
    // item from shrinking the window again.
    if (window_) window_->ResizeBy(0, -1);
    MoveSelection(selection_, true);
}

}  // namespace twin
