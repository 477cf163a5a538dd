#pragma once
// The progress window of background operations: a bar with the percent, the elapsed time
// and the estimated time.

#include <memory>
#include <string>

#include "textconsole/dialog_templates.h"
#include "textconsole/twin/progress_bar.h"
#include "textconsole/twin/shadow_window.h"

namespace textconsole {

class CConProgress {
public:
    explicit CConProgress(const ProgressTemplate& tmpl);
    ~CConProgress();
    CConProgress(const CConProgress&) = delete;
    CConProgress& operator=(const CConProgress&) = delete;

    bool IsUsable() const { return window_ != nullptr; }
    // Null stands for the template's title or bottom text.
    bool Open(const char* title = nullptr, const char* text = nullptr);
    bool Show();
    // A new bottom text, drawn at once when the window is shown.
    void SetText(const std::string& text);
    // Values of -1 leave their field blank.
    void Update(int percent, long elapsedSeconds, long estimatedSeconds);

    // "hh:mm:ss" with hours beyond 24 as they are.
    static std::string ClockText(long seconds);

    twin::CShadowWindow* Window() const { return window_.get(); }
    twin::CProgressBar* Bar() const { return bar_.get(); }

private:
    ProgressTemplate tmpl_;
    int depth_ = 0;
    std::unique_ptr<twin::CShadowWindow> window_;
    std::unique_ptr<twin::CProgressBar> bar_;
    std::string title_, text_;
};

// Waits up to `ms` milliseconds for Esc (true); other keys are read and dropped.
bool EscWithin(unsigned ms);

// The background reaches the screen while a progress window waits, as in a dialog run.
struct FlushWhileWaiting {
    FlushWhileWaiting();
    ~FlushWhileWaiting();
    FlushWhileWaiting(const FlushWhileWaiting&) = delete;
    FlushWhileWaiting& operator=(const FlushWhileWaiting&) = delete;
};

}  // namespace textconsole
