/*
 * Shows a window-high slice of a list whose lines are fetched by index from a callback, with
 * optional fixed header lines above it. Create sets the contents and builds the window, Show puts
 * it up at a given line, and HandleKey turns keys into a new selection and top line. Key moves
 * only set dirty_; the caller runs Redraw to paint them, and Redraw does nothing while the flag is
 * clear. SetSelection has the last word on both positions and keeps the selected line in view.
 */
#include "textconsole/twin/scroll_list.h"

#include <algorithm>

#include "textconsole/twin/shadow_window.h"

namespace twin {

CScrollList::CScrollList(const CTextPoint& position, const ScrollListStyle& style, CTextWindow* parent)
    : position_(position), style_(style), parent_(parent) {
    // A list always shows at least one row of at least one character, whatever room the
    // caller computed for it.
    style_.visibleRows = std::max(style_.visibleRows, 1);
    style_.lineWidth = std::max(style_.lineWidth, 1);
}

CScrollList::~CScrollList() = default;

// Builds once: a later Create keeps the window with its first size. With a frame, 5 visible rows
// and 2 extra rows the height is 9.
bool CScrollList::BuildWindow(int extraRows) {
    if (window_) return true;
    const CTextRect rect = Framed() ? CTextRect(position_, style_.lineWidth + 2, style_.visibleRows + 2 + extraRows)
                                    : CTextRect(position_, style_.lineWidth, style_.visibleRows + extraRows);
    const WindowStyle ws{style_.frameStyle, style_.frameAttr, style_.fillAttr, style_.textAttr, style_.fillChar};
    if (style_.shadow) window_ = std::make_unique<CShadowWindow>(rect, ws, parent_);
    else window_ = std::make_unique<CTextWindow>(rect, ws, parent_);
    if (placement_) window_->SetPlacement(placement_, placedRoom_);
    return true;
}

bool CScrollList::Create(int lineCount, LineTextFn lineText, std::string_view topTitle, std::string_view bottomTitle) {
    lineCount_ = std::max(lineCount, 0);
    lineText_ = std::move(lineText);
    if (!BuildWindow(headerRows_)) return false;
    topTitle_ = topTitle;
    bottomTitle_ = bottomTitle;
    // No line is selected until Show or SetSelection picks one.
    selection_ = -1;
    topLine_ = 0;
    dirty_ = true;
    return true;
}

bool CScrollList::Show(int index) {
    if (!window_) return false;
    const bool shown = window_->Show();
    SetSelection(index);
    // Forces a full paint even when selection and top line are the same as before.
    dirty_ = true;
    Redraw();
    return shown;
}

void CScrollList::Hide() {
    if (window_) window_->Hide();
    dirty_ = true;
}

void CScrollList::SetSelection(int index) {
    if (index >= lineCount_) index = lineCount_ - 1;
    if (index < 0) index = 0;
    const int oldTop = topLine_;
    if (index >= topLine_ + style_.visibleRows) topLine_ = index - style_.visibleRows + 1;
    if (index < topLine_) topLine_ = index;
    if (index != selection_ || topLine_ != oldTop) dirty_ = true;
    selection_ = index;
}

int CScrollList::HandleKey(int key) {
    const int rows = style_.visibleRows;
    int next = selection_;
    switch (key) {
        // In an empty list selection 0 equals the line count, so Enter chooses nothing and the
        // loop goes on.
        case KEY_ENTER: return selection_ == lineCount_ ? -2 : selection_;
        case KEY_ESC: return -1;
        // Home and End stay within the visible page; the Ctrl keys below go to the ends of the
        // list.
        case KEY_HOME: next = topLine_; break;
        case KEY_END: next = topLine_ + rows - 1; break;
        case KEY_UP: next = selection_ - 1; break;
        case KEY_DOWN: next = selection_ + 1; break;
        case KEY_PGUP:
            // Page keys move top line and selection by the same amount, so the bar keeps its row
            // unless an end of the list is reached.
            topLine_ = std::max(topLine_ - rows, 0);
            next = selection_ - rows;
            dirty_ = true;
            break;
        case KEY_PGDN:
            if (topLine_ + 2 * rows >= lineCount_) topLine_ = lineCount_ - rows;
            else topLine_ += rows;
            // A list shorter than the window would otherwise get a negative top line.
            topLine_ = std::max(topLine_, 0);
            next = selection_ + rows;
            dirty_ = true;
            break;
        case KEY_CTRL_HOME:
        case KEY_CTRL_PGUP: next = 0; break;
        case KEY_CTRL_END:
        case KEY_CTRL_PGDN: next = lineCount_ - 1; break;
        default: return -2;
    }
    SetSelection(next);
    return -2;
}

// Gives exactly lineWidth characters, so the selection bar spans the whole width and a short line
// covers the longer one drawn there before.
std::string CScrollList::PadLine(std::string_view text) const {
    std::string line(text.substr(0, static_cast<size_t>(style_.lineWidth)));
    line.resize(static_cast<size_t>(style_.lineWidth), static_cast<char>(style_.fillChar));
    return line;
}

void CScrollList::Redraw() {
    if (!dirty_ || !window_) return;
    const bool old = window_->GetAutoFlush();
    window_->SetAutoFlush(false);
    const int f = Framed() ? 1 : 0;
    // Rows below the end of a short list get no text, so this fill is what blanks them.
    window_->FillRect(CTextRect(f, headerRows_ + f, style_.lineWidth, style_.visibleRows));
    const int end = std::min(lineCount_, topLine_ + style_.visibleRows);
    for (int line = topLine_; line < end; ++line) {
        const std::string text = lineText_ ? lineText_(line) : std::string();
        const uint8_t attr = (highlight_ && line == selection_) ? style_.selectedAttr : style_.textAttr;
        window_->PutTextAttr(f, line - topLine_ + headerRows_ + f, PadLine(text), attr);
    }
    if (Framed()) {
        const int last = window_->height - 1;
        if (!topTitle_.empty()) window_->PutCentredAttr(0, topTitle_, style_.frameAttr);
        if (!bottomTitle_.empty()) window_->PutCentredAttr(last, bottomTitle_, style_.frameAttr);
        const uint8_t top = topLine_ > 0     ? kUpMarker
                            : squareMarkers_ ? kSquareMarker
                                             : FrameChar(style_.frameStyle, FRAME_TOP);
        const uint8_t bottom = topLine_ + style_.visibleRows < lineCount_ ? kDownMarker
                               : squareMarkers_                           ? kSquareMarker
                                                                          : FrameChar(style_.frameStyle, FRAME_BOTTOM);
        window_->FillRow(1, 0, 1, top, style_.frameAttr);
        window_->FillRow(1, last, 1, bottom, style_.frameAttr);
    }
    window_->SetAutoFlush(old);
    dirty_ = false;
}

void CScrollList::SetFrameAttr(uint8_t attr) {
    // The style copy must follow, because Redraw paints titles and markers with it.
    style_.frameAttr = attr;
    if (window_) window_->SetFrameAttr(attr);
    dirty_ = true;
    Redraw();
}

CTextPoint CScrollList::GetScreenOrigin() const {
    if (window_) return window_->GetScreenOrigin();  // it may have followed a resized screen
    return parent_ ? position_.Sum(parent_->GetScreenOrigin()) : position_;
}

CLineList::CLineList(const CTextPoint& position, const ScrollListStyle& style, int headerCount, uint8_t headerAttr,
                     bool centredHeader, CTextWindow* parent)
    : CScrollList(position, style, parent),
      headerCount_(std::max(headerCount, 0)),
      headerAttr_(headerAttr),
      centredHeader_(centredHeader) {
    // Must be set before the first Create, where BuildWindow fixes the window height from it.
    headerRows_ += headerCount_;
}

bool CLineList::Create(int lineCount, LineTextFn lineText, std::vector<std::string> headerLines,
                       std::string_view topTitle, std::string_view bottomTitle) {
    headerLines_ = std::move(headerLines);
    // Surplus captions are dropped as well, so Redraw can index headerCount_ lines without a
    // check.
    headerLines_.resize(static_cast<size_t>(headerCount_));  // missing captions are blank
    return CScrollList::Create(lineCount, std::move(lineText), topTitle, bottomTitle);
}

void CLineList::Redraw() {
    if (!dirty_ || !window_) return;
    const bool old = window_->GetAutoFlush();
    window_->SetAutoFlush(false);
    // The base clears dirty_, which is why the test above comes first. It also restores auto-flush
    // to the off state it finds, so that stays off until the headers are drawn.
    CScrollList::Redraw();
    const int f = Framed() ? 1 : 0;
    if (centredHeader_) {
        // A centred caption covers only its own columns, so the rows are cleared first; the padded
        // form below overwrites whole rows by itself.
        window_->FillRect(CTextRect(f, f, style_.lineWidth, headerCount_));
        for (int i = 0; i < headerCount_; ++i) {
            std::string_view text = headerLines_[static_cast<size_t>(i)];
            text = text.substr(0, static_cast<size_t>(style_.lineWidth));
            // A caption of 7 in 20 columns gets 6 blanks on the left and 7 on the right.
            const int col = f + (style_.lineWidth - static_cast<int>(text.size())) / 2;
            window_->PutTextAttr(col, i + f, text, headerAttr_);
        }
    } else {
        for (int i = 0; i < headerCount_; ++i)
            window_->PutTextAttr(f, i + f, PadLine(headerLines_[static_cast<size_t>(i)]), headerAttr_);
    }
    window_->SetAutoFlush(old);
}

void CScrollList::SetPlacement(CTextWindow::Placement place) {
    placement_ = std::move(place);
    // Measured now and not when the window is built, since the position was worked out for the
    // room of this moment.
    placedRoom_ = CTextWindow::RoomSize(parent_);
    if (window_) window_->SetPlacement(placement_, placedRoom_);
}

}  // namespace twin
