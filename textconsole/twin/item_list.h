#pragma once
// A framed vertical list of short items with a selection bar, hot-key letters marked with
// '&' ("&&" shows one '&'), separator lines with captions, and titles in the frame.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textconsole/twin/text_window.h"

namespace twin {

struct ItemListStyle {
    int32_t frameStyle = 0;
    uint8_t frameAttr = 0x07;
    uint8_t fillAttr = 0x07;
    uint8_t textAttr = 0x07;
    uint8_t fillChar = ' ';
    uint8_t selectedAttr = 0x70;
    uint8_t hotKeyAttr = 0x0F;
    bool shadow = false;
};

class CItemList {
public:
    static constexpr uint8_t kSeparatorMark = 196;

    CItemList(const CTextPoint& position, const ItemListStyle& style, CTextWindow* parent);
    virtual ~CItemList();
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;

    virtual uint8_t ItemAttribute(int index) const;
    virtual bool IsSelectable(int index) const;
    virtual bool IsValidIndex(int index) const;

    bool Create(const std::vector<std::string>& texts, std::string_view topTitle = {},
                std::string_view bottomTitle = {});
    bool Show(int index);
    int HandleKey(int key);  // -1 Esc, -2 go on, else the chosen item
    void Redraw();
    bool MoveSelection(int start, bool forward);
    void SetHighlight(bool on) {
        highlight_ = on;
        dirty_ = true;
    }
    int GetSelection() const { return selection_; }
    void SetFrameAttr(uint8_t attr);
    static int DisplayLength(std::string_view text);

    int Count() const { return static_cast<int>(items_.size()); }
    CTextWindow* Window() const { return window_.get(); }
    // The list's window keeps to `place` (see CTextWindow::SetPlacement); the place given
    // at construction is that of the room as it is now.
    void SetPlacement(CTextWindow::Placement place);
    // The shown text of an item (padded to the list width) and its hot-key character (0: none).
    const std::string& ItemText(int index) const { return items_[static_cast<size_t>(index)].text; }
    uint8_t HotKey(int index) const;
    bool IsSeparator(int index) const { return items_[static_cast<size_t>(index)].hotKeyPos == kSeparatorMark; }

protected:
    struct Item {
        uint8_t hotKeyPos = 0;  // 1-based position of the hot key in text; 0 none; 196 separator
        std::string text;
    };
    bool Framed() const { return style_.frameStyle != 0; }

    CTextPoint position_;
    ItemListStyle style_;
    std::unique_ptr<CTextWindow> window_;
    CTextWindow* parent_;
    CTextWindow::Placement placement_;
    CTextPoint placedRoom_;
    std::vector<Item> items_;
    int itemWidth_ = 0;
    int selection_ = -1;
    bool dirty_ = true;
    std::string topTitle_, bottomTitle_;
    bool highlight_ = true;
};

}  // namespace twin
