/*
 * Builds a window of equally wide rows from marked-up texts and keeps a selection that moves over
 * the selectable ones. Create parses the texts and makes the window, Show displays it with a first
 * selection, and HandleKey turns keys into moves or a choice. Changes to the selection or colours
 * only set a dirty flag; Redraw paints when it is set and clears it. HandleKey does not paint, so
 * its caller must call Redraw afterwards.
 */
#include "textconsole/twin/item_list.h"

#include <algorithm>

#include "textconsole/twin/shadow_window.h"

namespace twin {
namespace {

// The cast matters where char is signed: 196 would otherwise compare as a negative number.
bool IsSeparatorText(std::string_view t) {
    return !t.empty() && (static_cast<uint8_t>(t[0]) == 196 || static_cast<uint8_t>(t[0]) == 205);
}

// The shown characters of an item text and the 1-based position of its hot key (0: none).
std::string ShownText(std::string_view text, int& hotPos) {
    std::string shown;
    hotPos = 0;
    bool hotSet = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first single '&' marks the next character: "E&xit" gives "Exit" with hotPos 2, while
        // "A&&B" gives "A&B" with hotPos 0. Once a mark has been found, later '&' characters are
        // copied as they stand.
        if (c == '&' && !hotSet) {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                shown.push_back('&');
                ++i;
                continue;
            }
            hotSet = true;
            // A '&' at the very end is dropped and marks nothing.
            if (i + 1 < text.size()) hotPos = static_cast<int>(shown.size()) + 1;
            continue;
        }
        shown.push_back(c);
    }
    return shown;
}

// Folds only a to z; other codes pass through unchanged.
uint8_t UpperLetter(int c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : static_cast<uint8_t>(c);
}

}  // namespace

CItemList::CItemList(const CTextPoint& position, const ItemListStyle& style, CTextWindow* parent)
    : position_(position), style_(style), parent_(parent) {}

CItemList::~CItemList() = default;

int CItemList::DisplayLength(std::string_view text) {
    if (IsSeparatorText(text)) return static_cast<int>(text.size());
    int hot = 0;
    return static_cast<int>(ShownText(text, hot).size());
}

// Replaces any earlier window and items and clears the selection. Nothing appears until Show is
// called.
bool CItemList::Create(const std::vector<std::string>& texts, std::string_view topTitle, std::string_view bottomTitle) {
    window_.reset();
    items_.clear();
    int width = 0;
    for (const auto& t : texts) width = std::max(width, DisplayLength(t));
    itemWidth_ = width + 2;
    const int count = static_cast<int>(texts.size());
    // A frame adds one cell on each side, so the items keep the full width inside it.
    const CTextRect rect = Framed() ? CTextRect(position_, width + 2, count + 2) : CTextRect(position_, width, count);
    const WindowStyle ws{style_.frameStyle, style_.frameAttr, style_.fillAttr, style_.textAttr, style_.fillChar};
    if (style_.shadow) window_ = std::make_unique<CShadowWindow>(rect, ws, parent_);
    else window_ = std::make_unique<CTextWindow>(rect, ws, parent_);
    // A placement given before Create, or kept from an earlier list, is applied to the new window
    // too.
    if (placement_) window_->SetPlacement(placement_, placedRoom_);

    for (const auto& t : texts) {
        Item item;
        if (IsSeparatorText(t)) {
            item.hotKeyPos = kSeparatorMark;
            // The first character of the text is repeated over the whole row and the rest is
            // centred on it: with width 10 and caption "File", start is 3 and the caption fills
            // columns 3 to 6.
            item.text.assign(static_cast<size_t>(width), t[0]);
            const std::string_view caption = std::string_view(t).substr(1);
            const int start = (width - static_cast<int>(caption.size())) / 2;
            for (size_t i = 0; i < caption.size(); ++i) {
                const int x = start + static_cast<int>(i);
                if (x >= 0 && x < width) item.text[static_cast<size_t>(x)] = caption[i];
            }
        } else {
            int hot = 0;
            item.text = ShownText(t, hot);
            item.text.resize(static_cast<size_t>(width), static_cast<char>(style_.fillChar));
            // Capped at 195 so that a far position can't be mistaken for the separator mark, 196.
            item.hotKeyPos = static_cast<uint8_t>(std::min(hot, 195));
        }
        items_.push_back(std::move(item));
    }
    topTitle_ = topTitle;
    bottomTitle_ = bottomTitle;
    selection_ = -1;
    dirty_ = true;
    return true;
}

// The index must be in range. Gives 0 for separators and for positions outside the text.
uint8_t CItemList::HotKey(int index) const {
    const Item& item = items_[static_cast<size_t>(index)];
    if (item.hotKeyPos == 0 || item.hotKeyPos == kSeparatorMark || item.hotKeyPos > item.text.size()) return 0;
    return static_cast<uint8_t>(item.text[item.hotKeyPos - 1u]);
}

uint8_t CItemList::ItemAttribute(int index) const {
    if (IsSeparator(index)) return style_.frameAttr;
    if (highlight_ && index == selection_) return style_.selectedAttr;
    return style_.textAttr;
}

bool CItemList::IsSelectable(int index) const { return index >= 0 && index < Count() && !IsSeparator(index); }

bool CItemList::IsValidIndex(int index) const { return index >= 0 && index < Count(); }

// Selects the first selectable item at or after start in the given direction, wrapping at both
// ends. With four items and a separator at 2, Down from 1 starts at 2 and lands on 3; Down from 3
// starts at 4 and wraps to 0.
bool CItemList::MoveSelection(int start, bool forward) {
    const int count = Count();
    bool any = false;
    // Without this check the search loop below would never end on a list with nothing to select.
    // Both tests are virtual, so a derived class can rule items out.
    for (int i = 0; i < count && !any; ++i) any = IsValidIndex(i) && IsSelectable(i);
    if (!any) {
        if (selection_ != -1) dirty_ = true;
        selection_ = -1;
        return false;
    }
    int i = start;
    if (i < 0) i = count - 1;
    else if (i >= count) i = 0;
    while (!(IsValidIndex(i) && IsSelectable(i))) {
        if (forward) i = (i + 1 == count) ? 0 : i + 1;
        else i = (i == 0) ? count - 1 : i - 1;
    }
    if (i != selection_) dirty_ = true;
    selection_ = i;
    return true;
}

bool CItemList::Show(int index) {
    if (!window_ || !window_->Show()) return false;
    // The inner max keeps the clamp range valid for an empty list, where MoveSelection then leaves
    // the selection at -1.
    index = std::clamp(index, 0, std::max(Count() - 1, 0));
    MoveSelection(index, true);
    dirty_ = true;
    Redraw();
    return true;
}

int CItemList::HandleKey(int key) {
    switch (key) {
        case KEY_ESC: return -1;
        case KEY_UP: MoveSelection(selection_ - 1, false); return -2;
        case KEY_DOWN: MoveSelection(selection_ + 1, true); return -2;
        case KEY_ENTER: return selection_;
        default: break;
    }
    // Codes outside one byte must go before UpperLetter narrows them, or a special key could match
    // a letter.
    if (key <= 0 || key > 255 || key == kSeparatorMark) return -2;
    const uint8_t wanted = UpperLetter(key);
    for (int i = 0; i < Count(); ++i) {
        if (!IsSelectable(i) || !IsValidIndex(i)) continue;
        const uint8_t hot = HotKey(i);
        if (hot != 0 && UpperLetter(hot) == wanted) {
            if (selection_ != i) dirty_ = true;
            selection_ = i;
            // A hot key chooses at once, without Enter and regardless of case; if items share a
            // letter, the first one wins.
            return i;
        }
    }
    return -2;
}

void CItemList::Redraw() {
    if (!dirty_ || !window_) return;
    const bool old = window_->GetAutoFlush();
    window_->SetAutoFlush(false);
    const int f = Framed() ? 1 : 0;
    int row = f;
    for (int i = 0; i < Count(); ++i) {
        // Invalid items take no row, so later ones move up and the row can differ from the index.
        if (!IsValidIndex(i)) continue;
        const uint8_t attr = ItemAttribute(i);
        window_->PutTextAttr(f, row, items_[static_cast<size_t>(i)].text, attr);
        const uint8_t hotPos = items_[static_cast<size_t>(i)].hotKeyPos;
        if (HotKey(i) != 0 && IsSelectable(i)) {
            const char hot[1] = {static_cast<char>(HotKey(i))};
            // Keeps the row's background and takes the foreground from the hot-key colour: 0x70
            // with 0x0F gives 0x7F. The position is 1-based, hence the -1.
            window_->PutTextAttr(f + hotPos - 1, row, std::string_view(hot, 1),
                                 static_cast<uint8_t>((attr & 0xF0) | (style_.hotKeyAttr & 0x0F)));
        }
        ++row;
    }
    if (Framed()) {
        if (!topTitle_.empty()) window_->PutCentredAttr(0, topTitle_, style_.frameAttr);
        if (!bottomTitle_.empty()) window_->PutCentredAttr(window_->height - 1, bottomTitle_, style_.frameAttr);
    }
    window_->SetAutoFlush(old);
    dirty_ = false;
}

void CItemList::SetFrameAttr(uint8_t attr) {
    style_.frameAttr = attr;
    if (window_) window_->SetFrameAttr(attr);
    // Separator rows use the frame colour too, so the items need painting again as well.
    dirty_ = true;
    Redraw();
}

void CItemList::SetPlacement(CTextWindow::Placement place) {
    placement_ = std::move(place);
    // Records the room size at this moment, the one the construction position belongs to, for
    // windows that Create makes later.
    placedRoom_ = CTextWindow::RoomSize(parent_);
    if (window_) window_->SetPlacement(placement_, placedRoom_);
}

}  // namespace twin
