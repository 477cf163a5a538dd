#pragma once
// An item list whose items carry key codes and can be disabled or hidden.

#include <vector>

#include "textconsole/twin/item_list.h"

namespace twin {

class CTextMenu : public CItemList {
public:
    CTextMenu(const CTextPoint& position, const ItemListStyle& style, uint8_t disabledAttr, CTextWindow* parent)
        : CItemList(position, style, parent), disabledAttr_(disabledAttr) {}

    uint8_t ItemAttribute(int index) const override;
    bool IsSelectable(int index) const override;
    bool IsValidIndex(int index) const override;

    // One key code per text; the codes are copied.
    bool SetItems(const std::vector<std::string>& texts, const std::vector<int>& keyCodes,
                  std::string_view topTitle = {}, std::string_view bottomTitle = {});
    int FindKey(int keyCode, bool includeDisabled) const;
    bool ShowAtKey(int keyCode) { return Show(FindKey(keyCode, false)); }
    int HandleKey(int key);  // negative as the base; else the key code of the chosen item
    void DisableItem(int keyCode);
    void EnableItem(int keyCode);
    void HideItem(int keyCode);
    bool IsEnabled(int index) const { return enabled_[static_cast<size_t>(index)] != 0; }

private:
    uint8_t disabledAttr_;
    std::vector<int> keyCodes_;
    std::vector<uint8_t> enabled_;
    std::vector<uint8_t> visible_;
};

}  // namespace twin
