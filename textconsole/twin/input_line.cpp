/*
 * Runs a modal editor for a field of fixed width. Edit pads the caller's string to the field
 * length, then loops: it draws the text, places the cursor, reads a key and hands it to Apply,
 * until Enter or Esc ends the loop. Apply changes the string and the cursor index, and its result
 * tells the loop whether to draw again. While the loop runs the string keeps exactly the field's
 * length, which is what lets Apply index it without further checks.
 */
#include "textconsole/twin/input_line.h"

#include <algorithm>

namespace twin {

bool InsertMode = false;

CInputLine::CInputLine(const CTextPoint& position, const InputLineStyle& style, CTextWindow* window)
    : position_(position),
      attr_(style.attr),
      fillChar_(style.fillChar),
      length_(std::max(style.length, 0)),
      window_(window) {}

void CInputLine::SetCursorShape() { SetCursorSize(InsertMode ? kInsertCursorSize : kOverwriteCursorSize); }

// Works on a copy, so the caller's text is neither padded nor masked.
void CInputLine::DrawText(const std::string& text) const {
    if (!window_) return;
    std::string shown = text.substr(0, static_cast<size_t>(length_));
    shown.resize(static_cast<size_t>(length_), static_cast<char>(fillChar_));
    if (echoChar_ != 0) {
        // The mask stops at the last non-blank, but blanks inside the text are masked too: "ab c"
        // in a field of 6 with echo '*' shows "****" and two fill characters.
        size_t end = shown.size();
        while (end > 0 && IsBlank(shown[end - 1])) --end;
        std::fill(shown.begin(), shown.begin() + static_cast<long>(end), static_cast<char>(echoChar_));
    }
    window_->PutTextAttr(position_.x, position_.y, shown, attr_);
}

// Appends as many fill characters as it erases to keep the length constant, so at + count must not
// exceed the length. Deleting 2 at 1 from "abcdef" gives "adef" and two fill characters.
void CInputLine::DeleteAt(std::string& b, int at, int count) {
    if (count <= 0) return;
    b.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    b.append(static_cast<size_t>(count), static_cast<char>(fillChar_));
}

// True means the text or the cursor changed and Edit must draw and place the cursor again; false
// leaves the screen as it is.
bool CInputLine::Apply(std::string& b, int key) {
    const int len = length_;
    switch (key) {
        case KEY_BACKSPACE:
            if (cursor_ < 1) return false;
            --cursor_;
            if (InsertMode) DeleteAt(b, cursor_, 1);
            else b[static_cast<size_t>(cursor_)] = static_cast<char>(fillChar_);
            return true;
        case KEY_ENTER:
        case KEY_ESC: return false;
        case KEY_CTRL_T: {
            int i = cursor_;
            while (i < len && !IsBlank(b[static_cast<size_t>(i)])) ++i;
            int j = i;
            while (j < len && IsBlank(b[static_cast<size_t>(j)])) ++j;
            // Deletes up to the next word, or only the rest of this word when nothing but blanks
            // follow. From 0 in "one two", i is 3 and j is 4, so four characters go and "two"
            // moves to the front.
            DeleteAt(b, cursor_, (j < len ? j : i) - cursor_);
            return true;
        }
        case KEY_CTRL_Y:
            b.assign(static_cast<size_t>(len), static_cast<char>(fillChar_));
            cursor_ = 0;
            return true;
        case KEY_HOME:
            if (cursor_ == 0) return false;
            cursor_ = 0;
            return true;
        case KEY_LEFT:
            if (cursor_ == 0) return false;
            --cursor_;
            return true;
        case KEY_RIGHT:
            // The cursor may stand at len, one past the last cell, where typing and Del do
            // nothing.
            if (cursor_ >= len) return false;
            ++cursor_;
            return true;
        case KEY_END: {
            // Only fill characters are skipped here, so with a fill character other than a space,
            // typed trailing spaces count as text.
            int end = len;
            while (end > 0 && static_cast<uint8_t>(b[static_cast<size_t>(end - 1)]) == fillChar_) --end;
            if (end == cursor_) return false;
            cursor_ = end;
            return true;
        }
        case KEY_INS:
            InsertMode = !InsertMode;
            SetCursorShape();
            return false;
        case KEY_DEL:
            if (cursor_ >= len) return false;
            DeleteAt(b, cursor_, 1);
            return true;
        case KEY_CTRL_LEFT: {
            if (cursor_ == 0) return false;
            int i = cursor_;
            while (i > 0 && IsBlank(b[static_cast<size_t>(i - 1)])) --i;
            while (i > 0 && !IsBlank(b[static_cast<size_t>(i - 1)])) --i;
            cursor_ = i;
            return true;
        }
        case KEY_CTRL_RIGHT: {
            int i = cursor_;
            while (i < len && !IsBlank(b[static_cast<size_t>(i)])) ++i;
            while (i < len && IsBlank(b[static_cast<size_t>(i)])) ++i;
            if (i >= len) return false;
            cursor_ = i;
            return true;
        }
        default: break;
    }
    if (cursor_ >= len || key < 32 || key > 255) return false;
    if (InsertMode) {
        // The insertion makes the string one longer and the resize then drops the last cell, which
        // is why that cell must be blank.
        if (!IsBlank(b[static_cast<size_t>(len - 1)])) return false;  // full: nothing may fall off
        b.insert(static_cast<size_t>(cursor_), 1, static_cast<char>(key));
        b.resize(static_cast<size_t>(len));
    } else {
        b[static_cast<size_t>(cursor_)] = static_cast<char>(key);
    }
    ++cursor_;
    return true;
}

bool CInputLine::Edit(std::string& buffer, int start) {
    const Point oldPos = GetCursorPosition();
    const int oldSize = GetCursorSize();
    const bool wasVisible = IsCursorVisible();
    SetCursorShape();
    ShowConsoleCursor();

    cursor_ = std::clamp(start, 0, length_);
    buffer.resize(static_cast<size_t>(length_), static_cast<char>(fillChar_));
    // Drawing takes positions within the window, but the console cursor needs screen coordinates.
    const CTextPoint origin = window_ ? window_->GetScreenOrigin().Sum(position_) : position_;

    bool redraw = true;
    do {
        if (redraw) {
            DrawText(buffer);
            SetCursorPosition({origin.x + cursor_, origin.y});
        }
        lastKey_ = ReadKey();
        redraw = Apply(buffer, lastKey_);
    } while (lastKey_ != KEY_ENTER && lastKey_ != KEY_ESC);

    while (!buffer.empty() && IsBlank(buffer.back())) buffer.pop_back();

    if (!wasVisible) HideConsoleCursor();
    SetCursorPosition(oldPos);
    if (oldSize > 0) SetCursorSize(oldSize);
    // After Esc the changes stay in the buffer, so a caller that wants to cancel must keep its own
    // copy.
    return lastKey_ == KEY_ENTER;
}

}  // namespace twin
