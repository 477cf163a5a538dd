/*
 * Lays out and runs the two cache statistics windows, which share one sample loop and log writer
 * in CCacheWindowBase. Setup of each subclass fills rows_ and hands the rows the controller, so it
 * has to come before Run. Run then repeats one pass per sample: refresh the controller, let the
 * rows sample, log, redraw the counters. Percentages and counters are read back from the rows, so
 * the order of rows_ ties together the screen, the log columns and the counter lines.
 */
#include "textconsole/statistics/cache_stat_window.h"

#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

constexpr int32_t kParityOffset = 9;

// A counter line that would run past the window's edge with wide values: its gaps shrink
// to one blank each, so that every value stays on the screen.
std::string WithinRoom(std::string line, int32_t room) {
    // The search resumes at the same gap, so the leftmost gap is used up before the next one, and
    // it stops as soon as the line fits. "a", four blanks and "b" in a room of 4 lose two blanks
    // and keep two. With only single blanks left, a line may still be too long.
    for (size_t gap = line.find("  "); static_cast<int32_t>(line.size()) > room && gap != std::string::npos;
         gap = line.find("  ", gap))
        line.erase(gap, 1);
    return line;
}

}  // namespace

CCacheWindowBase::CCacheWindowBase() : CStatWindow(twin::CacheStatStyle.Current()) {}

void CCacheWindowBase::SetupCommon(model::CController& controller, int kind, int period) {
    period_ = period;
    controller_ = &controller;
    kind_ = kind;
    title_ = "Cache statistics";
    defaultLogName_ = "cachstat.log";
}

bool CCacheWindowBase::Show() {
    bool ok = CTextWindow::Show();
    // Show() stands before the && so that a failure does not keep the later rows from being shown.
    for (auto& row : rows_) ok = row->Show() && ok;
    return ok;
}

void CCacheWindowBase::Draw() {
    FlushBatch batch;
    Clear();
    PutTitle();
    DrawFrameTexts();
    DrawCounters();
    for (auto& row : rows_) row->Draw();
}

void CCacheWindowBase::Run() {
    Start();
    static_cast<void>(controller_->RefreshStatus(true));  // a failed read keeps the figures shown
    controller_->SetStatistics(model::StatisticsBlock(controller_->stats), true);
    // Starting point for the time column, taken before the first wait; without rows it is 0.
    lastLoggedTime_ = rows_.empty() ? 0 : rows_[0]->TimeWord();
    for (;;) {
        if (!WaitForSample()) {
            Stop();
            return;
        }
        static_cast<void>(controller_->RefreshStatus(false));  // a failed read keeps the figures shown
        FlushBatch batch;
        // Rows go first: the log line and the counters below print what this sampling leaves in
        // them.
        for (auto& row : rows_) row->Sample();
        if (logging_) WriteLogLine();
        DrawCounters();
        ++samples_;
        ShowStatus();
    }
}

void CCacheWindowBase::WriteLogHeader() {
    std::string text = CommonLogHeader();
    text += "Rd Hit   = Cache Read Hits;         Wrt Hit  = Cache Write Hits.\n";
    text += "Drty Buf = Number of Dirty Buffers; Time     = Time interval\n";
    text += "Repl     = Replacements;            Flush Wr = Flush Writes\n";
    text += "Cache Wr = Cache Writes\n";
    if (const char* extra = ExtraLegend()) text += extra;
    text += "\n Time [ms]";
    // Ten characters per caption, matching the %10lu fields of WriteLogLine.
    for (const char* column : PercentColumns()) text += twin::FormatString("%10s", column);
    text += "      Repl  Flush Wr  Cache Wr\n";
    Log(text);
}

void CCacheWindowBase::WriteLogLine() {
    std::string line = twin::FormatString("%10lu", LoggedInterval());
    // Walks rows_ in the order they were added, so PercentColumns() must list its captions in that
    // same order.
    for (size_t i = 0; i < rows_.size(); ++i) line += twin::FormatString("%10lu", CacheRow(i)->Percent());
    if (!rows_.empty()) {
        // Row 0 belongs to the data cache in both windows, so these three columns are the data
        // cache's.
        const CCacheStatRow& r = *CacheRow(0);
        line += twin::FormatString("%10lu%10lu%10lu", r.replacements, r.flushWrites, r.cacheWrites);
    }
    Log(line + "\n");
}

// ---- the plain window ----

bool CCacheStatWindow::Setup(model::CController& controller, int kind, int period) {
    SetupCommon(controller, kind, period);
    const int32_t w = width - 7;
    rows_.push_back(std::make_unique<CReadHitsRow>(twin::CTextPoint(5, 6), w, 2, style, this, false));
    rows_.push_back(std::make_unique<CWriteHitsRow>(twin::CTextPoint(5, 9), w, 2, style, this, false));
    rows_.push_back(std::make_unique<CDirtyBufRow>(twin::CTextPoint(5, 4), w, 1, style, this, false));
    for (auto& row : rows_) row->SetSource(static_cast<const model::CController*>(&controller));
    return true;
}

void CCacheStatWindow::DrawFrameTexts() {
    // Bytes become whole KB by division: 67108864 prints as 65536.
    PutText(5, 2,
            twin::FormatString("Cache: %3s     Delayed Write: %3s     Cache Size: %8lu KB",
                               OnOff(controller_->cacheOn != 0), OnOff(controller_->delayedWrite != 0),
                               controller_->info.memoryBytes() / 1024));
}

void CCacheStatWindow::DrawCounters() {
    if (rows_.empty()) return;
    const CCacheStatRow& r = *CacheRow(0);
    PutText(5, 12,
            WithinRoom(twin::FormatString("Replacements: %8lu   Flush Writes: %8lu  Cache Writes: %8lu", r.replacements,
                                          r.flushWrites, r.cacheWrites),
                       width - 5));
}

// ---- the expert window ----

bool CCacheStatWindowEx::Setup(model::CController& controller, int kind, int period) {
    SetupCommon(controller, kind, period);
    const int32_t w = width - 11;
    // The data cache's rows take indexes 0 to 2 and the parity cache's 3 to 5; DrawCounters relies
    // on this when it picks rows 0 and 3.
    for (const bool parity : {false, true}) {
        const int32_t down = parity ? kParityOffset : 0;
        rows_.push_back(std::make_unique<CReadHitsRow>(twin::CTextPoint(10, 6 + down), w, 1, style, this, parity));
        rows_.push_back(std::make_unique<CWriteHitsRow>(twin::CTextPoint(10, 7 + down), w, 1, style, this, parity));
        rows_.push_back(std::make_unique<CDirtyBufRow>(twin::CTextPoint(10, 5 + down), w, 1, style, this, parity));
    }
    for (auto& row : rows_) row->SetSource(static_cast<const model::CController*>(&controller));
    return true;
}

void CCacheStatWindowEx::DrawFrameTexts() {
    PutTextAttr(0, 2, "Data", LabelAttr());
    PutTextAttr(0, 3, "Cache", LabelAttr());
    PutTextAttr(0, 11, "Parity", LabelAttr());
    PutTextAttr(0, 12, "Cache", LabelAttr());
}

void CCacheStatWindowEx::DrawCounters() {
    // The first row of each cache stands for its whole block; with too few rows the block is left
    // out.
    for (size_t first : {size_t{0}, size_t{3}}) {
        if (first >= rows_.size()) return;
        const CCacheStatRow& r = *CacheRow(first);
        const int32_t down = first == 0 ? 0 : kParityOffset;
        const int32_t room = width - 10;
        PutText(10, 8 + down,
                WithinRoom(twin::FormatString("Replacements: %7lu   Flush Writes: %6lu  Cache Writes: %7lu",
                                              r.replacements, r.flushWrites, r.cacheWrites),
                           room));
        // The flags come from the row and not from controller_, so each block shows those of its
        // own cache.
        PutText(10, 2 + down,
                twin::FormatString("Cache: %3s     Delayed Write: %3s", OnOff(r.cacheOn), OnOff(r.delayedWrite)));
        PutText(10, 4 + down,
                WithinRoom(twin::FormatString("Cache Buffers: Used: %4lu    Max: %4lu    Buffer Size: %6lu Bytes",
                                              r.usedBuffers, r.maxBuffers, r.bufferBytes),
                           room));
    }
}

}  // namespace textconsole
