#pragma once
// How a screen opens and runs a dialog. A dialog that cannot be built (the nesting limit or
// the column lists are used up, or its window cannot be shown) says M4000 and gives nothing;
// the screen then gives up the step the dialog was for.

#include <optional>
#include <string>
#include <utility>

#include "textconsole/con_prompt.h"
#include "textconsole/dialog_state.h"

namespace textconsole {

// Says that a dialog could not be built (M4000).
void SayDialogUnusable();

// What OpenAndRun does with a run that ended in neither a choice, nor Esc, nor an extra key:
// gives it back as it is, or says M4000 and gives nothing.
enum class UnusableRun { Returned, Said };

// The title and hint a dialog is opened with (null: the template's own), and what is done
// with an unusable run.
struct DialogOpening {
    DialogOpening() = default;
    DialogOpening(const char* titleText, const char* hintText = nullptr, UnusableRun onUnusable = UnusableRun::Returned)
        : title(titleText), hint(hintText), unusable(onUnusable) {}
    const char* title = nullptr;
    const char* hint = nullptr;
    UnusableRun unusable = UnusableRun::Returned;
};

// Opens `dialog` with `openArgs` (those of its Open): false, with M4000 said, when it cannot
// be opened.
template <class Dialog, class... OpenArgs>
[[nodiscard]] bool OpenOrSay(Dialog& dialog, const OpenArgs&... openArgs) {
    if (dialog.Open(openArgs...)) return true;
    SayDialogUnusable();
    return false;
}

// Whether a run ended in neither a choice, nor Esc, nor an extra key.
bool IsUnusableRun(const DialogResult& r);

// Opens `dialog` as `opening` says and runs it with `runArgs` (those of its Run): the run's
// result. Nothing, with M4000 said, when the dialog could not be opened, and with
// UnusableRun::Said also when the run found it unusable.
template <class Dialog, class... RunArgs>
[[nodiscard]] std::optional<DialogResult> OpenAndRun(Dialog& dialog, const DialogOpening& opening,
                                                     RunArgs&&... runArgs) {
    if (!OpenOrSay(dialog, opening.title, opening.hint)) return std::nullopt;
    const DialogResult result = dialog.Run(std::forward<RunArgs>(runArgs)...);
    if (opening.unusable == UnusableRun::Said && IsUnusableRun(result)) {
        SayDialogUnusable();
        return std::nullopt;
    }
    return result;
}

// Opens `prompt` with `title` (null: none) and reads `text`, preset with its value: true on
// Enter; false on Esc and, with M4000 said, when the prompt could not be opened.
[[nodiscard]] bool OpenAndRead(CConPrompt& prompt, const char* title, std::string& text);

}  // namespace textconsole
