// Save Information: the configuration report in a list, then written to a file; and the
// clear of the controller's log buffer.

#include <algorithm>
#include <string>
#include <vector>

#include "model/report/report_writer.h"
#include "textconsole/command_line.h"
#include "textconsole/con_list.h"
#include "textconsole/con_prompt.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/library_error.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

constexpr int kFileFieldLength = 65;

// The rows of the report: at most kSaveInformationRows, the last of them the notice that
// the rest is only in the file.
std::vector<std::string> ReportRows(model::CController& c, const std::string& heading) {
    std::vector<std::string> rows;
    bool full = false;
    auto sink = [&](std::string_view line) {
        if (full) return;
        if (rows.size() + 1 >= kSaveInformationRows) {
            rows.emplace_back(GetMessageText("M1012"));
            full = true;
            return;
        }
        rows.emplace_back(line);
    };
    if (!Busy([&] { return c.WriteReport({}, heading, sink); })) ErrorBox(c.status);
    return rows;
}

// The view's left column: 3 where the frame and its shadow fit from there, else as far left as
// keeps both on the screen. A text width of the screen less 4 leaves room for them from 1.
int ViewColumn(int lineWidth) { return std::max(0, std::min(3, ScreenWidth - lineWidth - 3)); }

void ViewRows(const std::vector<std::string>& rows) {
    const int width = ScreenWidth - 4;
    const ListTemplate tmpl{ViewColumn(width), 8, 1, 0, width, -1, " View Information ", nullptr, nullptr, kTextRow};
    CConList list(tmpl, static_cast<int>(rows.size()), true);
    for (size_t i = 0; i < rows.size(); ++i) list.SetLine(static_cast<int>(i), rows[i]);
    if (!OpenOrSay(list)) return;
    int row = 0;
    for (;;) {
        const DialogResult r = list.Run(row, {}, DIALOG_GO_ON, true);
        if (r.value < 0 && !r.ByKey()) return;
        row = r.value;
    }
}

// The file name typed, or nothing for Esc or an empty name.
std::optional<std::string> AskFileName(const std::string& preset) {
    CConPrompt prompt(PromptTemplate{1, 11, 0, "File: ", kFileFieldLength});
    std::string name = preset;
    if (!OpenAndRead(prompt, nullptr, name)) return std::nullopt;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    if (name.empty()) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> AskOutputFile(const std::string& preset) { return AskFileName(preset); }

bool ClearLogBuffer(model::CController& c) {
    if (!Ask("M3074", true)) return false;
    if (Busy([&] { return c.ClearLogBuffer(); })) return true;
    ErrorBox(c.status);
    return false;
}

bool SaveInformation(model::CController& c) {
    const std::string heading = FormatVersionBanner();
    if (!Busy([&] { return c.Rescan(); })) ErrorBox(c.status);
    ViewRows(ReportRows(c, heading));
    if (!Ask("M3010")) return true;
    const auto file = AskFileName("raidsave.txt");
    if (!file) return true;
    if (model::CReportWriter().FileExists(*file) && !Ask("M3027")) return true;
    std::string why;
    if (Busy([&] { return c.WriteReport(*file, heading, {}, &why); })) return true;
    // The library's words, then which file and why: the old file, if any, is as it was.
    if (why.empty()) ErrorBox(c.status);
    else ShowMessage(LibraryErrorText(c.status) + "\n" + why);
    return true;
}

}  // namespace textconsole::screens
