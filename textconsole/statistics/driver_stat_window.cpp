/*
 * Polls the driver's queue counters into one raw record and prints them as text lines and log
 * columns. Run waits, reads the record, redraws and then logs, so a log line holds the values just
 * shown. Counter decodes the record for both outputs, and its index also selects the screen line
 * and the log caption.
 */
#include "textconsole/statistics/driver_stat_window.h"

#include <array>

#include "access/byte_order.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"
#include "textconsole/twin/screen.h"

namespace textconsole {
namespace {

struct CounterLine {
    int32_t row;
    const char* format;
};
// Entry i prints Counter(i), so the order must follow the record. Rows 5, 8 and 11 stay blank to
// separate the pairs of current and maximal value.
constexpr std::array<CounterLine, kDriverCounters> kCounterLines = {{
    {3, "Current io count:             %5d"},
    {4, "Maximal io count:             %5d"},
    {6, "Current requests in queue:    %5d"},
    {7, "Maximal requests in queue:    %5d"},
    {9, "Current cmd indexes busy:     %5d"},
    {10, "Maximal cmd indexes busy:     %5d"},
    {12, "Current scatter/gather count: %5d"},
    {13, "Maximal scatter/gather count: %5d"},
}};
// Indexed like kCounterLines; a caption moved here would stand over another counter's values.
constexpr std::array<const char*, kDriverCounters> kLogColumns = {"IO cur",  "IO max",  "Req Cur", "Req max",
                                                                  "Cmd cur", "Cmd max", "SCG cur", "SCG max"};
constexpr int32_t kCounterColumn = 2;

}  // namespace

CDriverStatWindow::CDriverStatWindow() : CStatWindow(twin::CacheStatStyle.Current()) {}

bool CDriverStatWindow::Setup(model::CController& controller, int kind, int period) {
    period_ = period;
    controller_ = &controller;
    kind_ = kind;
    title_ = "Driver statistics";
    defaultLogName_ = "drvrstat.log";
    // Makes the counters read 0 until the first successful read.
    record_.fill(0);
    return true;
}

uint16_t CDriverStatWindow::Counter(size_t i) const {
    // Counter 3 lies at byte 6 + 2 * 3 = 12; an index past the last counter gives 0 instead of
    // reading outside the record.
    return i < kDriverCounters ? ctrlaccess::GetU16(record_, kDriverCountersAt + 2 * i) : 0;
}

void CDriverStatWindow::Draw() {
    FlushBatch batch;
    Clear();
    PutTitle();
    for (size_t i = 0; i < kDriverCounters; ++i)
        PutTextAttr(kCounterColumn, kCounterLines[i].row, twin::FormatString(kCounterLines[i].format, Counter(i)),
                    LabelAttr());
}

void CDriverStatWindow::Start() {
    CStatWindow::Start();
    // Without this start value the first log line would count from tick 0 or from an earlier run.
    lastLoggedTick_ = twin::TickCount();
}

void CDriverStatWindow::Run() {
    Start();
    for (;;) {
        if (!WaitForSample()) {
            Stop();
            return;
        }
        // A failed read keeps the values shown.
        (void)ctrlaccess::ReadDriverStatistics(static_cast<uint16_t>(controller_->number), record_);
        FlushBatch batch;
        Draw();
        ++samples_;
        if (logging_) WriteLogLine();
        ShowStatus();
    }
}

void CDriverStatWindow::WriteLogHeader() {
    std::string text = CommonLogHeader();
    text += "IO cur   = Current IO Count;        IO max   = Max. IO count\n";
    text += "Req cur  = Current requests in Q;   Req max  = Max. Requests in Q\n";
    text += "Cmd cur  = Current cmd idxs busy;   Cmd max  = Max. cmd idxs busy\n";
    text += "SCG cur  = Current sc./g. count;    SCG max  = Max. sc./g. count\n";
    text += "\n Time [ms]";
    for (const char* column : kLogColumns) text += twin::FormatString("%10s", column);
    Log(text + "\n");
}

// The time column: the milliseconds since the line before, by the console clock.
void CDriverStatWindow::WriteLogLine() {
    // The clock is read once for both the difference and the new start, so no time is lost between
    // lines: ticks 1000 and 2005 give 1005.
    const uint64_t now = twin::TickCount();
    std::string line = twin::FormatString("%10lu", SaturateRate(now - lastLoggedTick_));
    lastLoggedTick_ = now;
    for (size_t i = 0; i < kDriverCounters; ++i) line += twin::FormatString("%10d", Counter(i));
    Log(line + "\n");
}

}  // namespace textconsole
