#pragma once
// A menu of the text console built from a MenuTemplate, placed at the template's position or
// cascaded below the chosen line of the dialog that opened it.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "textconsole/dialog_state.h"
#include "textconsole/dialog_templates.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/text_menu.h"

namespace textconsole {

class CConMenu {
public:
    // `count` below the template's count shows only the first items; `byIndex` makes every
    // item a copy of item 0 (filled in with SetItemText) whose id is its index. A menu beyond
    // the nesting limit is not usable: Open returns false and Run DIALOG_NOT_USABLE.
    CConMenu(const MenuTemplate& tmpl, bool fixedPlacement, int count = -1, bool byIndex = false);
    virtual ~CConMenu();
    CConMenu(const CConMenu&) = delete;
    CConMenu& operator=(const CConMenu&) = delete;

    bool IsUsable() const { return menu_ != nullptr; }

    // Sets the items into the menu; null stands for the template's title or hint.
    bool Open(const char* title = nullptr, const char* hint = nullptr);

    // Shows the menu at item `preselectedId` and reads keys until an item is chosen (its id),
    // Esc (DIALOG_ESC) or one of `extraKeys` (the key, and the selected index as value).
    // Extra keys are tested before the menu's own keys. An `initialResult` other than
    // DIALOG_GO_ON draws the menu and returns that value without reading a key.
    DialogResult Run(int preselectedId, std::span<const int> extraKeys = {}, int initialResult = DIALOG_GO_ON);

    // Item texts from the template text formatted with arguments; call before Open.
    template <typename... A>
    bool SetItemText(int index, const A&... args) {
        const twin::FormatArg list[] = {twin::FormatArg(args)..., twin::FormatArg(0)};
        return SetItemTextV(index, std::span<const twin::FormatArg>(list, sizeof...(A)));
    }
    template <typename... A>
    bool SetItemTextById(int id, const A&... args) {
        return SetItemText(IndexOfId(id), args...);
    }
    bool SetItemTextV(int index, std::span<const twin::FormatArg> args);

    void DisableItem(int id);
    void EnableItem(int id);
    void HideItem(int id);
    int GetSelection() const;
    void Redraw();
    void SetHighlight(bool on);
    void SetFrameAttr(uint8_t attr);
    uint8_t GetInactiveFrameAttr() const { return DialogColours(tmpl_.scheme).inactiveFrame; }

    int Depth() const { return depth_; }
    int ItemCount() const { return static_cast<int>(texts_.size()); }
    const std::string& ItemText(int index) const { return texts_[static_cast<size_t>(index)]; }
    twin::CTextMenu* Menu() const { return menu_.get(); }
    twin::CTextPoint Position() const { return position_; }

private:
    int IndexOfId(int id) const;

    MenuTemplate tmpl_;
    bool byIndex_;
    int depth_ = 0;
    twin::CTextPoint position_;
    std::vector<std::string> texts_;
    std::vector<int> ids_;
    std::unique_ptr<twin::CTextMenu> menu_;
    bool opened_ = false;
    // Item states set before Open: setting the items starts every item enabled and shown,
    // so Open applies them again in order.
    enum class ItemChange { Disable, Enable, Hide };
    std::vector<std::pair<ItemChange, int>> earlyChanges_;
    void Change(ItemChange change, int id);
};

// A cascaded menu preselecting `selectedId`: true (and the id stored) when the user chose
// another item than that; false on Esc or the same choice. Shows M4000 when the menu cannot
// be built.
bool RunSimpleMenu(const MenuTemplate& tmpl, int& selectedId);

}  // namespace textconsole
