/*
 * Draws the four-row window of a running operation: title on the top frame, bar and percent on row
 * 1, times on row 2, a text on the bottom frame. Open stores the texts and sets up the bar, Show
 * paints them, and Update and SetText then rewrite single fields in place. EscWithin and
 * FlushWhileWaiting serve the loop that waits between updates.
 */
#include "textconsole/con_progress.h"

#include "textconsole/dialog_state.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"

namespace textconsole {

CConProgress::CConProgress(const ProgressTemplate& tmpl) : tmpl_(tmpl) {
    depth_ = EnterDialog();
    if (depth_ == 0) return;
    const twin::ColourSet& c = DialogColours(tmpl.scheme);
    const twin::WindowStyle style{4, c.activeFrame, c.fill, c.text, ' '};
    // The 10 extra columns are two for the frame, one gap after the bar and seven for the percent
    // field. A bar of 50 gives columns 0 to 59, with the percent in 52 to 58.
    window_ = std::make_unique<twin::CShadowWindow>(twin::CTextRect(tmpl.x, tmpl.y, tmpl.barWidth + 10, 4), style,
                                                    DialogParent());
    twin::ProgressBarStyle barStyle;
    barStyle.frameStyle = 0;
    barStyle.frameAttr = c.activeFrame;
    barStyle.fillAttr = c.fill;
    barStyle.textAttr = c.text;
    barStyle.barWidth = tmpl.barWidth;
    bar_ = std::make_unique<twin::CProgressBar>(twin::CTextPoint(1, 1), barStyle, window_.get());
}

CConProgress::~CConProgress() {
    // The bar was built with the window as its parent, so it must go first.
    bar_.reset();
    window_.reset();
    LeaveDialog(depth_);
}

std::string CConProgress::ClockText(long seconds) {
    // 3725 seconds give 01:02:05 and 90000 give 25:00:00.
    return twin::FormatString("%02d:%02d:%02d", static_cast<int64_t>(seconds / 3600),
                              static_cast<int64_t>(seconds / 60 % 60), static_cast<int64_t>(seconds % 60));
}

bool CConProgress::Open(const char* title, const char* text) {
    if (!window_) return false;
    title_ = title ? title : (tmpl_.title ? tmpl_.title : "");
    text_ = text ? text : (tmpl_.bottomText ? tmpl_.bottomText : "");
    return bar_->Create(0, 100);
}

bool CConProgress::Show() {
    if (!window_) return false;
    SetBackgroundFlush(true);
    bool shown = window_->Show();
    if (shown) {
        const twin::ColourSet& c = DialogColours(tmpl_.scheme);
        // Rows 0 and 3 are the frame lines, so the texts go on after the window is shown.
        window_->PutCentredAttr(0, title_, c.activeFrame);
        window_->PutCentredAttr(3, text_, c.activeFrame);
        shown = bar_->Show();
    }
    SetBackgroundFlush(false);
    return shown;
}

void CConProgress::SetText(const std::string& text) {
    if (!window_) return;
    const twin::ColourSet& c = DialogColours(tmpl_.scheme);
    // The old text's room gets the frame again before the new one is centred on it.
    const char line = static_cast<char>(twin::FrameChar(window_->style.frameStyle, twin::FRAME_BOTTOM));
    // A run as long as the old text is centred on the same columns. Without it, a 10-character
    // text after one of 20 would leave old letters on both sides.
    if (!text_.empty()) window_->PutCentredAttr(3, std::string(text_.size(), line), c.activeFrame);
    text_ = text;
    window_->PutCentredAttr(3, text_, c.activeFrame);
}

void CConProgress::Update(int percent, long elapsedSeconds, long estimatedSeconds) {
    if (!window_) return;
    const int w = tmpl_.barWidth;
    const bool old = window_->GetAutoFlush();
    // Holds back the output so that the fields appear together; the caller's setting returns at
    // the end.
    window_->SetAutoFlush(false);
    window_->PutText(w + 2, 1, percent < 0 ? std::string("|      ") : twin::FormatString("| %3d %%", percent));
    window_->FillRow(1, 2, w + 8, ' ', window_->style.fillAttr);
    std::string times = "Elapsed Time: ";
    // Both forms take 12 columns, so the estimate does not move when the elapsed time appears. The
    // full row is 50 characters long while hours have two digits.
    times += elapsedSeconds < 0 ? std::string(12, ' ') : ClockText(elapsedSeconds) + "    ";
    times += "Estimated Time: ";
    times += estimatedSeconds < 0 ? std::string(8, ' ') : ClockText(estimatedSeconds);
    window_->PutText(1, 2, times);
    // A negative percent leaves the bar at its last value.
    if (percent >= 0) bar_->SetValue(percent);
    bar_->Redraw();
    window_->SetAutoFlush(old);
}

bool EscWithin(unsigned ms) {
    constexpr unsigned kKeyCheckMs = 100;
    // Time passes in whole steps: 250 ms sleeps three times, about 300 ms, and 0 returns at once
    // without looking at the keys.
    for (unsigned waited = 0; waited < ms; waited += kKeyCheckMs) {
        while (twin::IsKeyPressed()) {
            if (twin::ReadKey() == twin::KEY_ESC) return true;
        }
        twin::SleepMs(kKeyCheckMs);
    }
    return false;
}

FlushWhileWaiting::FlushWhileWaiting() { SetBackgroundFlush(true); }
FlushWhileWaiting::~FlushWhileWaiting() { SetBackgroundFlush(false); }

}  // namespace textconsole
