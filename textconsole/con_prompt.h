#pragma once
// An input box of the text console: a prompt and one field, edited in place.

#include <memory>
#include <string>

#include "textconsole/dialog_templates.h"
#include "textconsole/twin/prompt_box.h"

namespace textconsole {

class CConPrompt {
public:
    explicit CConPrompt(const PromptTemplate& tmpl);
    ~CConPrompt();
    CConPrompt(const CConPrompt&) = delete;
    CConPrompt& operator=(const CConPrompt&) = delete;

    bool IsUsable() const { return box_ != nullptr; }
    // Null stands for the template's prompt; an echo character of 0 shows the text itself.
    bool Open(const char* prompt, const char* title, uint8_t echoChar = 0);
    // Edits `buffer`; it changes only on Enter (true).
    bool GetText(std::string& buffer);
    int LastKey() const { return lastKey_; }

    twin::CPromptBox* Box() const { return box_.get(); }

private:
    PromptTemplate tmpl_;
    int depth_ = 0;
    std::unique_ptr<twin::CPromptBox> box_;
    std::string title_;
    bool opened_ = false;
    int lastKey_ = 0;
};

}  // namespace textconsole
