#pragma once
// A framed box with a prompt and one input field.

#include <memory>
#include <string>
#include <string_view>

#include "textconsole/twin/input_line.h"
#include "textconsole/twin/text_window.h"

namespace twin {

struct PromptBoxStyle {
    int32_t frameStyle = 0;
    uint8_t frameAttr = 0x07;
    uint8_t fillAttr = 0x07;
    uint8_t textAttr = 0x07;
    uint8_t fillChar = ' ';
    uint8_t promptAttr = 0x07;
    bool shadow = false;
};

class CPromptBox {
public:
    CPromptBox(const CTextPoint& position, const PromptBoxStyle& style, CTextWindow* parent);
    ~CPromptBox();
    CPromptBox(const CPromptBox&) = delete;
    CPromptBox& operator=(const CPromptBox&) = delete;

    bool Create(int fieldLength, std::string_view prompt);
    bool Show(std::string_view initialText, std::string_view title);
    // Shows the box with `buffer` as the initial text and edits it; on Enter the result goes
    // back into `buffer` (and true is returned), on Esc the buffer is left as it was.
    bool Edit(std::string& buffer, int start, std::string_view title);
    void SetEchoChar(uint8_t ch);
    void Hide();

    CTextWindow* Window() const { return window_.get(); }

private:
    CTextPoint position_;
    CTextPoint inputPosition_;
    PromptBoxStyle style_;
    std::unique_ptr<CTextWindow> window_;
    CTextWindow* parent_;
    std::unique_ptr<CInputLine> input_;
    std::string prompt_;
    std::string editBuffer_;
    int fieldLength_ = 0;
    uint8_t echoChar_ = 0;
};

}  // namespace twin
