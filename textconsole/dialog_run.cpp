/*
 * Gives the dialog helpers their shared failure message, their test for an unusable run and the
 * open-and-read step for prompts.
 */
#include "textconsole/dialog_run.h"

#include "textconsole/message_box.h"
#include "textconsole/message_table.h"

namespace textconsole {

void SayDialogUnusable() { ShowMessage(GetMessageText("M4000")); }

// DIALOG_NOT_USABLE (-3) with no key is unusable; Esc (-1) is not, nor is an extra key pressed
// while the selection was negative.
bool IsUnusableRun(const DialogResult& r) { return !r.ByKey() && r.value < 0 && r.value != DIALOG_ESC; }

bool OpenAndRead(CConPrompt& prompt, const char* title, std::string& text) {
    return OpenOrSay(prompt, nullptr, title) && prompt.GetText(text);
}

}  // namespace textconsole
