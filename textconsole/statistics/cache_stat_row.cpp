/*
 * Draws one cache statistic as a labelled count with a percentage bar and, on rows taller than one
 * line, a second bar for the average. The read hits, write hits and dirty buffers rows supply
 * colours and labels, while the shared code picks its counters by row kind. SetSource attaches a
 * controller and takes a first sample; until then Sample does nothing. Each Sample compares the
 * current, previous and baseline readings, passes a percentage through SetPercent to the bars, and
 * redraws.
 */
#include "textconsole/statistics/cache_stat_row.h"

#include <limits>

#include "model/events/statistics_block.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

constexpr int32_t kBarColumn = 23;
constexpr int32_t kBarMargin = 30;
// The percentage is four characters wide, so on a row of 80 it covers columns 75 to 78.
constexpr int32_t kPercentMargin = 5;
// With this maximum a bar's value is itself the percentage, which Draw prints unchanged.
constexpr uint32_t kPercentMaximum = 100;

// Buffer sizes are counted in these blocks: a size of 8 means 4096 bytes.
constexpr uint64_t kBlockBytes = 512;

}  // namespace

CCacheStatRow::CCacheStatRow(const twin::CTextPoint& topLeft, int32_t columns, int32_t lines,
                             const twin::WindowStyle& windowStyle, twin::CTextWindow* parent, const RowColours& colours,
                             std::string firstLabel, std::string secondLabel, bool parity)
    : CStatRow(twin::CTextRect(topLeft, columns, lines), windowStyle, parent, colours),
      parity_(parity),
      firstLabel_(std::move(firstLabel)),
      secondLabel_(std::move(secondLabel)) {
    // The bars must exist before their maximum is set, and the second is requested just for rows
    // of more than one line.
    MakeBars(kBarColumn, columns - kBarMargin, lines > 1);
    firstBar_->SetMaximum(kPercentMaximum);
    if (secondBar_) secondBar_->SetMaximum(kPercentMaximum);
}

// The first label is a format that Draw fills with the count; the second is printed as it stands.
CReadHitsRow::CReadHitsRow(const twin::CTextPoint& topLeft, int32_t columns, int32_t lines,
                           const twin::WindowStyle& windowStyle, twin::CTextWindow* parent, bool parity)
    : CCacheStatRow(topLeft, columns, lines, windowStyle, parent, twin::CacheRowColoursA.Current(), "Read  Hits: %9lu",
                    "Read  Hits: (average)", parity) {}

CWriteHitsRow::CWriteHitsRow(const twin::CTextPoint& topLeft, int32_t columns, int32_t lines,
                             const twin::WindowStyle& windowStyle, twin::CTextWindow* parent, bool parity)
    : CCacheStatRow(topLeft, columns, lines, windowStyle, parent, twin::CacheRowColoursB.Current(), "Write Hits: %9lu",
                    "Write Hits: (average)", parity) {}

// The narrower number field makes up for the longer label, so the text is 21 characters wide like
// the hit rows.
CDirtyBufRow::CDirtyBufRow(const twin::CTextPoint& topLeft, int32_t columns, int32_t lines,
                           const twin::WindowStyle& windowStyle, twin::CTextWindow* parent, bool parity)
    : CCacheStatRow(topLeft, columns, lines, windowStyle, parent, twin::CacheRowColoursC.Current(),
                    "Dirty Buffers: %6lu", "Dirty Hits: (average)", parity) {}

void CCacheStatRow::SetSource(const StatSource& source) {
    // A source of another kind detaches the row, and later samples return early.
    const model::CController* const* c = std::get_if<const model::CController*>(&source);
    controller_ = c ? *c : nullptr;
    if (!controller_) return;
    timeWord_ = controller_->stats.words[model::StatisticsBlock::kElapsedWord];
    Sample();
}

void CCacheStatRow::SetPercent(uint32_t percent, bool noData) {
    firstBar_->SetValue(percent);
    // An interval without data zeroes the first bar but stays out of the average: 80, nothing, 40
    // averages two samples, not three.
    if (noData) return;
    // Restarting both together keeps the total in step with its count, which would otherwise wrap
    // to zero.
    if (sampleCount == std::numeric_limits<uint32_t>::max()) {
        sampleCount = 0;
        percentTotal = 0;
    }
    ++sampleCount;
    percentTotal += percent;
    if (secondBar_) secondBar_->SetValue(Average());
}

void CCacheStatRow::Sample() {
    if (!controller_) return;
    const auto& a = controller_->stats.words;
    const auto& b = controller_->prevStats.words;
    const auto& c = controller_->baseStats.words;
    const model::CacheStatisticsWords& w =
        parity_ ? model::PARITY_CACHE_WORDS : model::DataCacheWords(controller_->stats);
    const Kind kind = RowKind();
    // The write hits rows, and the dirty buffer rows of the parity cache, read the flags
    // from the low bytes of their words.
    const bool lowBytes = kind == Kind::WriteHits || (kind == Kind::DirtyBuffers && parity_);
    cacheOn = (lowBytes ? (a[w.on] & 0xFF) : a[w.on]) != 0;
    delayedWrite = (lowBytes ? (a[w.delayed] & 0xFF) : a[w.delayed]) != 0;
    // Other row kinds leave these buffer fields untouched.
    if (kind == Kind::ReadHits) {
        usedBuffers = a[w.used];
        maxBuffers = a[w.maximum];
        bufferBytes = uint64_t{a[w.bufferSize]} * kBlockBytes;
    }
    // The hit rows of the data cache count from the previous reading, all others from the
    // current one; every count is since the window's start.
    const auto& from = kind == Kind::DirtyBuffers || parity_ ? a : b;
    replacements = from[w.replacements] - c[w.replacements];
    flushWrites = from[w.flushWrites] - c[w.flushWrites];
    cacheWrites = from[w.cacheWrites] - c[w.cacheWrites];
    if (kind == Kind::DirtyBuffers) {
        shownCount = a[w.dirty];
        SetPercent(ScaledRate(a[w.dirty], 100, a[w.used]), false);
    } else {
        const size_t x = kind == Kind::ReadHits ? w.readHits : w.writeHits;
        const size_t y = kind == Kind::ReadHits ? w.reads : w.writes;
        // With baseline 100, previous 150 and current 180, a data cache row shows 50 and a parity
        // row 80, while the percentage uses the latest 30.
        shownCount = from[x] - c[x];
        // Unsigned subtraction stays correct when a counter wraps: from 0xFFFFFFFE to 3 is 5.
        const uint32_t dy = a[y] - b[y];
        if (dy == 0) SetPercent(0, true);
        else SetPercent(ScaledRate(a[x] - b[x], 100, dy), false);
    }
    Draw();
    timeWord_ = a[model::StatisticsBlock::kElapsedWord];
}

void CCacheStatRow::Draw() {
    Clear();
    PutTextAttr(0, 0, twin::FormatString(firstLabel_, shownCount), colours_[ROW_FIRST_LINE]);
    // Read back from the bar, so the figure and the bar agree.
    PutTextAttr(width - kPercentMargin, 0, twin::FormatString("%3d%%", firstBar_->Value()), colours_[ROW_FIRST_LINE]);
    firstBar_->Draw();
    if (secondBar_ && height > 1) {
        PutTextAttr(0, 1, secondLabel_, colours_[ROW_SECOND_LINE]);
        PutTextAttr(width - kPercentMargin, 1, twin::FormatString("%3d%%", secondBar_->Value()),
                    colours_[ROW_SECOND_LINE]);
        secondBar_->Draw();
    }
}

}  // namespace textconsole
