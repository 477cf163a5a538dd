/*
 * Runs the common life of a statistics window: Start shows it, sets up the status line and asks
 * for a log file when logging is on; Stop hides it, ends the log and puts the status line back.
 * Derived windows sample between the two, with WaitForSample as their pause and Log as the way to
 * the file. logging_ is the one switch: a refused name, a failed open or a failed write clears it.
 */
#include "textconsole/statistics/stat_window.h"

#include <filesystem>
#include <system_error>

#include "textconsole/con_prompt.h"
#include "textconsole/console_globals.h"
#include "textconsole/console_model.h"
#include "textconsole/dialog_state.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/screen_setup.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

constexpr int32_t kTopRow = 4;
constexpr int32_t kRowsLess = 5;
const PromptTemplate kLogFilePrompt{1, 11, 0, "Logfile: ", 65};

twin::CTextRect StatWindowRect() {
    const int32_t w = BackgroundWindow ? BackgroundWindow->width : ScreenWidth;
    const int32_t h = BackgroundWindow ? BackgroundWindow->height : ScreenHeight;
    return twin::CTextRect(0, kTopRow, w, h - kRowsLess);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

}  // namespace

namespace {
int g_batchDepth = 0;
}  // namespace

FlushBatch::FlushBatch() {
    if (g_batchDepth++ == 0 && BackgroundWindow) BackgroundWindow->SetAutoFlush(false);
}

// Only the outermost batch writes the screen.
FlushBatch::~FlushBatch() {
    if (--g_batchDepth == 0 && BackgroundWindow) BackgroundWindow->SetAutoFlush(true);
}

CStatWindow::CStatWindow(const twin::WindowStyle& windowStyle)
    : CTextWindow(StatWindowRect(), windowStyle, BackgroundWindow) {}

uint8_t CStatWindow::LabelAttr() { return DialogColours(0).text; }

void CStatWindow::PutTitle() { PutCentredAttr(0, title_, LabelAttr()); }

std::string CStatWindow::ControllerName() const {
    return controller_ ? std::string(model::FixedTextView(controller_->name)) : std::string();
}

std::string CStatWindow::HostName() { return CurrentHost ? CurrentHost->Name() : std::string(); }

void CStatWindow::ShowPlainStatus() {
    if (!StatusLineWindow) return;
    twin::CTextWindow& s = *StatusLineWindow;
    s.FillRow(0, 0, s.width, s.style.fillChar, s.style.fillAttr);
    s.PutText(0, 0,
              twin::FormatString(" Ctr: %s on %s,  Samples: %d,  Log: %s", ControllerName(), HostName(), samples_,
                                 logging_ ? "ON" : "OFF"));
}

void CStatWindow::Start() {
    FlushBatch batch;
    samples_ = 0;
    Show();
    Draw();
    SetStatusLine(false, "");
    ShowStatus();
    if (logging_) {
        const std::optional<std::string> name = AskLogFileName(*this);
        if (name && log_.Open(*name)) {
            WriteLogHeader();
            // A failed read keeps the figures shown.
            if (controller_) static_cast<void>(controller_->RefreshStatus(true));
        } else {
            logging_ = false;
        }
        ShowStatus();
    }
    // Row 0's present word starts the first logged interval; with 0 the first line would count the
    // whole elapsed time.
    lastLoggedTime_ = rows_.empty() ? 0 : rows_[0]->TimeWord();
}

void CStatWindow::Stop() {
    Hide();
    if (logging_) {
        WriteLogTrailer();
        log_.Close();
    }
    SetStatusLine(true, "");
}

void CStatWindow::Log(std::string_view text) {
    if (!logging_) return;
    if (log_.Write(text)) return;
    // Cleared before the message so that later calls return at once and the user sees one message.
    // The reason is copied before Close because LastError() refers to a string inside log_.
    logging_ = false;
    const std::string why = log_.LastError();
    log_.Close();
    ShowStatus();
    ShowMessage(std::string(GetMessageText("M4010")) + "\n" + why, true);
}

std::string CStatWindow::CommonLogHeader() const {
    return twin::FormatString("%s\n\n", title_) +
           twin::FormatString("Controller: %s on %s\n", ControllerName(), HostName()) +
           twin::FormatString("Time:       %s\n", CalendarText(LogTimeNow()) + "\n");
}

// Call this once per logged line, since each call moves the start. Unsigned subtraction carries
// across a wrap: from 0xFFFFFC18 to 1000 is 2000.
uint32_t CStatWindow::LoggedInterval() {
    const uint32_t now = rows_.empty() ? 0 : rows_[0]->TimeWord();
    const uint32_t interval = now - lastLoggedTime_;
    lastLoggedTime_ = now;
    return interval;
}

// A period of 20 waits 2 seconds, plus the time `onKey` takes. Keys waiting together with Esc are
// still handed over before the result is false; a period of 0 reads no key and returns true.
bool CStatWindow::WaitForSample(const std::function<void(int)>& onKey) {
    for (int step = 0; step < period_; ++step) {
        twin::SleepMs(kSampleStepMs);
        bool esc = false;
        while (twin::IsKeyPressed()) {
            const int key = twin::ReadKey();
            if (key == twin::KEY_ESC) esc = true;
            else if (onKey) onKey(key);
        }
        if (esc) return false;
    }
    return true;
}

std::optional<std::string> AskLogFileName(const CStatWindow& window) {
    std::string name = window.DefaultLogName();
    for (;;) {
        CConPrompt prompt(kLogFilePrompt);
        if (!prompt.Open(nullptr, nullptr)) {
            // Without a prompt the default name is taken, but an existing file is still
            // replaced only when the user agrees.
            if (Exists(name) && !AskYesNo(GetMessageText("M3027"))) return std::nullopt;
            return name;
        }
        if (!prompt.GetText(name) || name.empty()) return std::nullopt;
        // A no goes round again to a new prompt; the file itself is untouched until the first
        // write.
        if (!Exists(name) || AskYesNo(GetMessageText("M3027"))) return name;
    }
}

}  // namespace textconsole
