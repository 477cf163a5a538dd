/*
 * Puts a prompt and an input field side by side in a three-row window and edits a string there.
 * Create builds window and field, Show paints them with an initial text, and Edit runs Show and
 * then the field's own editing. The text being edited lives in editBuffer_, so the caller's string
 * changes only on success.
 */
#include "textconsole/twin/prompt_box.h"

#include <algorithm>

#include "textconsole/twin/shadow_window.h"

namespace twin {

CPromptBox::CPromptBox(const CTextPoint& position, const PromptBoxStyle& style, CTextWindow* parent)
    : position_(position), style_(style), parent_(parent) {}

CPromptBox::~CPromptBox() = default;

bool CPromptBox::Create(int fieldLength, std::string_view prompt) {
    window_.reset();
    input_.reset();
    fieldLength_ = std::max(fieldLength, 0);
    prompt_ = prompt;
    editBuffer_.assign(static_cast<size_t>(fieldLength_), static_cast<char>(style_.fillChar));
    const int promptLength = static_cast<int>(prompt_.size());
    // The four extra columns are a border and a blank on each side: a prompt of 6 and a field of
    // 10 make 20 columns, with the field in columns 8 to 17.
    const CTextRect rect(position_, promptLength + fieldLength_ + 4, 3);
    const WindowStyle ws{style_.frameStyle, style_.frameAttr, style_.fillAttr, style_.textAttr, style_.fillChar};
    if (style_.shadow) window_ = std::make_unique<CShadowWindow>(rect, ws, parent_);
    else window_ = std::make_unique<CTextWindow>(rect, ws, parent_);
    inputPosition_ = CTextPoint(promptLength + 2, 1);
    input_ = std::make_unique<CInputLine>(
        inputPosition_, InputLineStyle{style_.textAttr, style_.fillChar, fieldLength_}, window_.get());
    input_->SetEchoChar(echoChar_);
    return true;
}

bool CPromptBox::Show(std::string_view initialText, std::string_view title) {
    if (!window_) return false;
    editBuffer_.assign(initialText.substr(0, static_cast<size_t>(fieldLength_)));
    editBuffer_.resize(static_cast<size_t>(fieldLength_), static_cast<char>(style_.fillChar));
    if (!window_->Show()) return false;
    const bool old = window_->GetAutoFlush();
    window_->SetAutoFlush(false);
    if (!title.empty()) window_->PutCentredAttr(0, title, style_.frameAttr);
    window_->PutTextAttr(2, 1, prompt_, style_.promptAttr);
    input_->DrawText(editBuffer_);  // through the field, so a password never shows in clear
    window_->SetAutoFlush(old);
    return true;
}

// False means that the box could not be shown or that the field's editing failed. Nothing here
// takes the box down afterwards; the caller does that with Hide.
bool CPromptBox::Edit(std::string& buffer, int start, std::string_view title) {
    if (!Show(buffer, title)) return false;
    if (!input_->Edit(editBuffer_, start)) return false;
    buffer = editBuffer_;
    return true;
}

void CPromptBox::SetEchoChar(uint8_t ch) {
    // Kept here too, so that a later Create can hand it to the new field.
    echoChar_ = ch;
    if (input_) input_->SetEchoChar(ch);
}

void CPromptBox::Hide() {
    if (window_) window_->Hide();
}

}  // namespace twin
