/*
 * Runs a one-field input box inside a nesting level of its own. Open must succeed before GetText,
 * which edits the caller's buffer and records in lastKey_ whether Enter or Esc ended it.
 */
#include "textconsole/con_prompt.h"

#include "textconsole/dialog_state.h"

namespace textconsole {

CConPrompt::CConPrompt(const PromptTemplate& tmpl) : tmpl_(tmpl) {
    depth_ = EnterDialog();
    if (depth_ == 0) return;
    const twin::ColourSet& c = DialogColours(tmpl.scheme);
    twin::PromptBoxStyle style;
    style.frameStyle = 4;
    style.frameAttr = c.activeFrame;
    style.fillAttr = c.fill;
    style.textAttr = c.text;
    style.fillChar = ' ';
    style.promptAttr = c.prompt;
    style.shadow = true;
    box_ = std::make_unique<twin::CPromptBox>(twin::CTextPoint(tmpl.x, tmpl.y), style, DialogParent());
}

CConPrompt::~CConPrompt() {
    // The box goes before its nesting level is given back.
    box_.reset();
    LeaveDialog(depth_);
}

bool CConPrompt::Open(const char* prompt, const char* title, uint8_t echoChar) {
    if (!box_) return false;
    const char* text = prompt ? prompt : tmpl_.prompt;
    // The template supplies no title here, so null means an empty one, which GetText passes to the
    // editor.
    title_ = title ? title : "";
    box_->SetEchoChar(echoChar);
    opened_ = box_->Create(tmpl_.fieldLength, text ? text : "");
    box_->SetEchoChar(echoChar);
    return opened_;
}

bool CConPrompt::GetText(std::string& buffer) {
    // Set first, so that a box that cannot be used looks like one left with Esc.
    lastKey_ = twin::KEY_ESC;
    if (!box_ || !opened_) return false;
    SetBackgroundFlush(true);
    const bool entered = box_->Edit(buffer, 0, title_);
    SetBackgroundFlush(false);
    lastKey_ = entered ? twin::KEY_ENTER : twin::KEY_ESC;
    return entered;
}

}  // namespace textconsole
