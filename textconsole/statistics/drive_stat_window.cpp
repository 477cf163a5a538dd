/*
 * Shows the transfer rates of one kind of drive as a scrollable list between two rulers, with a
 * total below. Setup creates a row for each drive up to a limit and registers it with the total
 * row; first_ and visible_ then select the slice of rows_ on the screen. Run samples the rows and
 * the total once per period, while keys arriving during the wait go to HandleKey, which scrolls or
 * changes the scale. Sampling and logging cover the rows scrolled out of view too.
 */
#include "textconsole/statistics/drive_stat_window.h"

#include <algorithm>

#include "textconsole/console_globals.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

constexpr int32_t kFirstRowLine = 3;
constexpr int32_t kRowLines = 3;
constexpr int32_t kMarkerColumn = 1;
constexpr uint8_t kUpMarker = 24, kDownMarker = 25;

}  // namespace

CDriveStatWindow::CDriveStatWindow() : CStatWindow(twin::DriveStatStyle.Current()) {}

int32_t CDriveStatWindow::RowPlace(int slot) const { return kFirstRowLine + kRowLines * slot; }

bool CDriveStatWindow::Setup(model::CController& controller, int kind, int period) {
    period_ = period;
    controller_ = &controller;
    kind_ = kind;
    top_ = std::make_unique<CStatScale>(twin::CTextPoint(0, 1), width, style, this);
    bottom_ = std::make_unique<CStatScale>(twin::CTextPoint(0, height - 5), width, style, this);
    first_ = 0;
    visible_ = std::max((height - 8) / kRowLines, 1);
    static_cast<void>(controller.RefreshStatus(true));  // a failed read keeps the figures shown
    switch (kind) {
        case STAT_PHYSICAL:
            title_ = "Physical Drive Statistics";
            defaultLogName_ = "physstat.log";
            break;
        case STAT_LOGICAL:
            title_ = "Logical Drive Statistics";
            defaultLogName_ = "logstat.log";
            break;
        default:
            title_ = "Host Drive Statistics";
            defaultLogName_ = "hoststat.log";
            break;
    }
    // Must exist before the first call of add, which registers each row with it.
    total_ = std::make_unique<CTotalStatRow>(twin::CTextPoint(0, height - 3), width, style, this);
    const auto add = [&](std::unique_ptr<CStatRwRow> row, const StatSource& source) {
        // Drives beyond the limit get no row and so are missing from the total and the log as
        // well.
        if (rows_.size() >= kMaxStatRows) return;
        row->SetSource(source);
        // The total gets a plain pointer while rows_ becomes the owner; moving the unique_ptr
        // leaves the row's address unchanged.
        total_->Add(row.get());
        rows_.push_back(std::move(row));
    };
    const auto place = [&] {
        return twin::CTextPoint(0, RowPlace(std::min(static_cast<int>(rows_.size()), visible_ - 1)));
    };
    if (kind == STAT_PHYSICAL) {
        for (const model::CDevice& d : controller.devices)
            if (d.IsDisk()) add(std::make_unique<CPhysStatRow>(place(), width, style, this), &d);
    } else if (kind == STAT_LOGICAL) {
        for (const model::CLogicalDrive& d : controller.logicalDrives)
            add(std::make_unique<CLogStatRow>(place(), width, style, this), &d);
    } else {
        for (const model::CHostDrive& d : controller.hostDrives)
            add(std::make_unique<CHostStatRow>(place(), width, style, this), &d);
    }
    return true;
}

bool CDriveStatWindow::Show() {
    bool ok = CTextWindow::Show();
    ok = top_->Show() && ok;
    ok = bottom_->Show() && ok;
    // Only the slice in view is shown; showing the others would stack them on the last slot.
    for (int i = first_; i < std::min<int>(first_ + visible_, static_cast<int>(rows_.size())); ++i)
        ok = rows_[static_cast<size_t>(i)]->Show() && ok;
    return total_->Show() && ok;
}

void CDriveStatWindow::Draw() {
    FlushBatch batch;
    Clear();
    PutTitle();
    top_->Draw();
    bottom_->Draw();
    for (int i = first_; i < std::min<int>(first_ + visible_, static_cast<int>(rows_.size())); ++i)
        rows_[static_cast<size_t>(i)]->Draw();
    total_->Draw();
    DrawMarkers();
}

// 12 rows with first_ 3 and 5 visible leave 4 below; the clamp gives 0 when the list is shorter
// than the window.
int CDriveStatWindow::RowsBelow() const { return std::max(static_cast<int>(rows_.size()) - first_ - visible_, 0); }

void CDriveStatWindow::DrawMarkers() {
    FillRow(kMarkerColumn, 2, 1, first_ > 0 ? kUpMarker : ' ', style.textAttr);
    FillRow(kMarkerColumn, height - 4, 1, RowsBelow() > 0 ? kDownMarker : ' ', style.textAttr);
}

// Does not check `first`; the callers keep it between 0 and the last useful position.
void CDriveStatWindow::ScrollTo(int first) {
    const int count = static_cast<int>(rows_.size());
    // Hides the old slice while first_ still tells which rows are in it.
    for (int i = first_; i < std::min(first_ + visible_, count); ++i) rows_[static_cast<size_t>(i)]->Hide();
    first_ = first;
    for (int slot = 0; slot < visible_ && first_ + slot < count; ++slot) {
        CStatRow& row = *rows_[static_cast<size_t>(first_ + slot)];
        row.Move(0, RowPlace(slot));
        row.Show();
        row.Draw();
    }
}

void CDriveStatWindow::HandleKey(int key) {
    static constexpr int kKeys[] = {twin::KEY_UP,   twin::KEY_DOWN, twin::KEY_PGUP,
                                    twin::KEY_PGDN, twin::KEY_LEFT, twin::KEY_RIGHT};
    // Other keys leave before the batch is created.
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) return;  // nothing to redraw
    FlushBatch batch;
    switch (key) {
        case twin::KEY_UP:
            if (first_ > 0) ScrollTo(first_ - 1);
            DrawMarkers();
            break;
        case twin::KEY_DOWN:
            if (RowsBelow() > 0) ScrollTo(first_ + 1);
            DrawMarkers();
            break;
        case twin::KEY_PGUP:
            // A page up stops at the top: from first_ 3 with 5 visible it moves by 3.
            if (first_ > 0) ScrollTo(first_ - std::min(first_, visible_));
            DrawMarkers();
            break;
        case twin::KEY_PGDN:
            // A page down moves no further than the rows left below, so the last page stays full:
            // with 4 below and 5 visible it moves by 4.
            if (RowsBelow() > 0) ScrollTo(first_ + std::min(visible_, RowsBelow()));
            DrawMarkers();
            break;
        case twin::KEY_LEFT:
            if (ScaleIndex() > 0) SetScale(ScaleIndex() - 1);
            break;
        case twin::KEY_RIGHT:
            if (ScaleIndex() < kMaxScaleIndex) SetScale(ScaleIndex() + 1);
            break;
        default: break;
    }
}

void CDriveStatWindow::SetScale(int index) {
    FlushBatch batch;
    top_->SetScale(index);
    bottom_->SetScale(index);
    // The cast holds because add accepts nothing but CStatRwRow objects.
    for (auto& row : rows_) static_cast<CStatRwRow&>(*row).SetScale(index);
    total_->SetScale(index);
    // The whole window is redrawn, since rulers, rows and total have to show the same scale.
    Draw();
}

void CDriveStatWindow::ShowStatus() {
    if (!StatusLineWindow) return;
    twin::CTextWindow& s = *StatusLineWindow;
    s.FillRow(0, 0, s.width, s.style.fillChar, s.style.fillAttr);
    s.PutText(1, 0,
              twin::FormatString("Ctr: %s on %s; Samples: %d, Log: %s, ", ControllerName(), HostName(), samples_,
                                 logging_ ? "On" : "Off") +
                  "\x18\x19\x1B\x1A: Scroll/Scale");
}

void CDriveStatWindow::Run() {
    Start();
    for (;;) {
        // Keys are handled inside the wait, so scrolling does not have to wait for the next
        // sample.
        if (!WaitForSample([this](int key) { HandleKey(key); })) {
            Stop();
            return;
        }
        static_cast<void>(controller_->RefreshStatus(false));  // a failed read keeps the figures shown
        FlushBatch batch;
        for (auto& row : rows_) row->Sample();
        // The total follows the rows it was given in Setup, so that it works on their new sample.
        total_->Sample();
        ++samples_;
        if (logging_) WriteLogLine();
        ShowStatus();
    }
}

void CDriveStatWindow::WriteLogHeader() {
    std::string text = CommonLogHeader();
    // D1 is rows_[0]; the legend gives the full label because the columns have room only for the
    // number.
    for (size_t n = 0; n < rows_.size(); ++n) text += twin::FormatString("D%d:\t%s\n", n + 1, rows_[n]->Label());
    text += "Transfer rates in KB/s.\nRead = Read Transfer Rate; Wrt = Write Transfer Rate.\n";
    text += "Time = Time interval\n";
    text += "\n Time [ms]";
    for (size_t n = 0; n < rows_.size(); ++n)
        text +=
            twin::FormatString("%10s%10s", twin::FormatString("D%d Read", n + 1), twin::FormatString("D%d Wrt", n + 1));
    text += twin::FormatString("%10s%10s\n", "Sum Read", "Sum Wrt");
    Log(text);
}

void CDriveStatWindow::WriteLogLine() {
    std::string line = twin::FormatString("%10lu", LoggedInterval());
    // Same order and width as the header: read and write per drive, then the sums.
    for (size_t n = 0; n < rows_.size(); ++n)
        line += twin::FormatString("%10lu%10lu", DriveRow(n)->Rates().read, DriveRow(n)->Rates().write);
    line += twin::FormatString("%10lu%10lu\n", total_->Rates().read, total_->Rates().write);
    Log(line);
}

}  // namespace textconsole
