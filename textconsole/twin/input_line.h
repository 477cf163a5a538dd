#pragma once
// A one-line field editor: insert and overwrite modes (shared by all fields and kept from
// one edit to the next), word movement and deletion, Ctrl-Y to clear, and an echo
// character for passwords.

#include <string>

#include "textconsole/twin/text_window.h"

namespace twin {

struct InputLineStyle {
    uint8_t attr = 0x07;
    uint8_t fillChar = ' ';
    int32_t length = 1;
};

// Process-wide insert mode, false at start.
extern bool InsertMode;

class CInputLine {
public:
    // Cursor sizes for the two modes (the console shows a block or an underline).
    static constexpr int kInsertCursorSize = 100;
    static constexpr int kOverwriteCursorSize = 25;

    CInputLine(const CTextPoint& position, const InputLineStyle& style, CTextWindow* window);

    // Edits `buffer` in place from `start`; true when the edit ended with Enter. On return
    // the buffer holds the field's text without trailing blanks and fill characters.
    bool Edit(std::string& buffer, int start);
    void SetEchoChar(uint8_t ch) { echoChar_ = ch; }
    int LastKey() const { return lastKey_; }
    int Length() const { return length_; }
    // Draws `text` (padded to the field) as the field shows it.
    void DrawText(const std::string& text) const;

private:
    bool IsBlank(char c) const { return c == ' ' || static_cast<uint8_t>(c) == fillChar_; }
    bool Apply(std::string& b, int key);
    void DeleteAt(std::string& b, int at, int count);
    static void SetCursorShape();

    CTextPoint position_;
    uint8_t attr_;
    uint8_t fillChar_;
    int length_;
    CTextWindow* window_;
    int cursor_ = 0;
    int lastKey_ = 0;
    uint8_t echoChar_ = 0;
};

}  // namespace twin
