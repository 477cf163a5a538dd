/*
 * Turns a drive's running counters into rates and shows them as numbers, bars and a label.
 * SetSource picks the drive, builds the label and notes the current elapsed time; each later
 * Sample takes the differences between the drive's current and previous readings to TakeInterval,
 * which divides them by the time since the noted word and redraws through SetRates. The TOTAL row
 * adds up what its listed rows hold, so it must be sampled after them. The rows do not refresh the
 * readings themselves; that has to happen before each Sample.
 */
#include "textconsole/statistics/stat_row.h"

#include <algorithm>

#include "model/controller/child_index.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/twin/colour_styles.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

constexpr int32_t kDriveRowHeight = 3;
constexpr int32_t kDriveBarColumn = 21;
// Column 21 where the bar begins plus one blank column after it: 80 columns leave a bar of 58, in
// columns 21 to 78.
constexpr int32_t kDriveBarMargin = 22;
constexpr int32_t kLabelColumn = 10;
constexpr uint16_t kHighNumberBit = 0x8000;
constexpr uint32_t kHostBlockBytes = 512;
constexpr uint32_t kMsPerSecond = 1000;

// (a x (b / 1024)) / 1024 without overflow, cut to 32 bits.
uint32_t Megabytes(uint64_t blockSize, uint64_t blocks) { return SaturateRate(blockSize * (blocks / 1024) / 1024); }

// Null when the source holds another kind of pointer or a null one, so a row given the wrong kind
// ends up without a drive.
template <typename T>
const T* SourceOf(const StatSource& source) {
    const T* const* p = std::get_if<const T*>(&source);
    return p ? *p : nullptr;
}

}  // namespace

// The low 15 bits are added to 255: 0x8000 is shown as 255 and 0x8003 as 258, while 7 stays 7.
uint32_t ShownLogicalNumber(uint16_t number) {
    return (number & kHighNumberBit) != 0 ? 255u + (number & 0x7FFFu) : number;
}

// ---- CStatRow ----

CStatRow::CStatRow(const twin::CTextRect& rect, const twin::WindowStyle& windowStyle, twin::CTextWindow* parent,
                   const RowColours& colours)
    : CTextWindow(rect, windowStyle, parent), colours_(colours) {}

void CStatRow::MakeBars(int32_t column, int32_t barWidth, bool second) {
    const int32_t w = std::max(barWidth, 0);
    firstBar_ = std::make_unique<CStatBar>(twin::CTextPoint(column, 0), w, colours_[ROW_FIRST_BAR], style, this);
    if (second)
        secondBar_ = std::make_unique<CStatBar>(twin::CTextPoint(column, 1), w, colours_[ROW_SECOND_BAR], style, this);
}

bool CStatRow::Show() {
    bool ok = CTextWindow::Show();
    // Show() stands before `&& ok` so that a bar is still shown when the row or the other bar
    // failed.
    if (firstBar_) ok = firstBar_->Show() && ok;
    if (secondBar_) ok = secondBar_->Show() && ok;
    return ok;
}

void CStatRow::DrawBars() {
    if (firstBar_) firstBar_->Draw();
    if (secondBar_) secondBar_->Draw();
}

// ---- CStatRwRow ----

CStatRwRow::CStatRwRow(const twin::CTextPoint& topLeft, int32_t columns, const twin::WindowStyle& windowStyle,
                       twin::CTextWindow* parent)
    : CStatRow(twin::CTextRect(topLeft, columns, kDriveRowHeight), windowStyle, parent, twin::StatRowColours.Current()),
      scaleIndex_(RateScaleIndex) {
    // The bars must exist before SetScale, which sets their maxima; SetRates also relies on both
    // and does not test for them.
    MakeBars(kDriveBarColumn, columns - kDriveBarMargin, true);
    SetScale(scaleIndex_);
}

void CStatRwRow::SetScale(int index) {
    scaleIndex_ = index;
    // Index 4 gives 500 / 5 = 100 KB/s a column, so a bar 58 columns wide is full at 5800 KB/s. An
    // index outside the table gives a maximum of 0.
    const uint64_t perColumn = FullScale(index) / 5;
    for (CStatBar* bar : {firstBar_.get(), secondBar_.get()})
        if (bar) bar->SetMaximum(SaturateRate(static_cast<uint64_t>(std::max(bar->width, 0)) * perColumn));
    Draw();
}

void CStatRwRow::Draw() {
    Clear();
    PutTextAttr(0, 0, twin::FormatString("Read:    %5lu %5lu", rates_.read, rates_.readIo), colours_[ROW_FIRST_LINE]);
    PutTextAttr(0, 1, twin::FormatString("Write:   %5lu %5lu", rates_.write, rates_.writeIo),
                colours_[ROW_SECOND_LINE]);
    PutTextAttr(kLabelColumn, 2, label_, colours_[ROW_LABEL]);
    DrawBars();
}

void CStatRwRow::SetRates(const DriveRates& rates) {
    rates_ = rates;
    firstBar_->SetValue(rates.read);
    secondBar_->SetValue(rates.write);
    Draw();
}

void CStatRwRow::TakeInterval(uint32_t now, uint32_t readBlocks, uint32_t writeBlocks, uint32_t reads, uint32_t writes,
                              uint32_t bytesPerBlock) {
    // Unsigned subtraction stays right when the word wraps: from 0xFFFFFFFB to 5 is 10.
    const uint32_t dt = now - timeWord_;
    if (dt == 0) return;
    // Bytes per millisecond equal thousands of bytes per second, hence no further factor: 4000
    // blocks of 512 bytes in 2000 ms give 1024 KB/s. 100 reads in the same time give 100 x 1000 /
    // 2000 = 50 IO/s.
    SetRates({ScaledRate(readBlocks, bytesPerBlock, dt), ScaledRate(writeBlocks, bytesPerBlock, dt),
              ScaledRate(reads, kMsPerSecond, dt), ScaledRate(writes, kMsPerSecond, dt)});
    timeWord_ = now;
}

// ---- the drive rows ----
// Counters are differences of the current and the previous reading (wrapping as the
// controller's counters do).

void CPhysStatRow::SetSource(const StatSource& source) {
    device_ = SourceOf<model::CDevice>(source);
    if (!device_) return;
    // The first interval starts at the reading in hand; starting at zero would spread the first
    // counts over the whole elapsed time.
    timeWord_ = device_->stats[model::DeviceStatisticsWords::kElapsedWord];
    bytesPerBlock_ = device_->prevStats[model::DeviceStatisticsWords::kBlockBytesWord];
    std::string channel;
    if (const model::ChannelRecord* record =
            device_->controller ? model::ChildAt(device_->controller->channels, device_->channel) : nullptr)
        channel = std::string(model::FixedTextView(record->label));
    label_ = twin::FormatString("%s ID:%-3d %-8s  Size: %6lu MB", channel, device_->targetId,
                                screens::FormatInquiryName(*device_),
                                Megabytes(device_->params.blockSize(), device_->params.capacityBlocks()));
}

// The counter differences run from prevStats but the time from timeWord_, so both cover the same
// interval only when Sample is called once for each new reading.
void CPhysStatRow::Sample() {
    if (!device_) return;
    using W = model::DeviceStatisticsWords;
    const auto& c = device_->stats;
    const auto& p = device_->prevStats;
    bytesPerBlock_ = p[W::kBlockBytesWord];
    TakeInterval(c[W::kElapsedWord], c[W::kReadBlocksWord] - p[W::kReadBlocksWord],
                 c[W::kWriteBlocksWord] - p[W::kWriteBlocksWord], c[W::kReadsWord] - p[W::kReadsWord],
                 c[W::kWritesWord] - p[W::kWritesWord], p[W::kBlockBytesWord]);
}

std::string CPhysStatRow::SourceName() const { return device_ ? screens::FormatInquiryName(*device_) : std::string(); }

void CLogStatRow::SetSource(const StatSource& source) {
    drive_ = SourceOf<model::CLogicalDrive>(source);
    if (!drive_) return;
    timeWord_ = drive_->stats[model::DriveStatisticsWords::kElapsedWord];
    bytesPerBlock_ = drive_->record.blockSize();
    label_ =
        twin::FormatString("Log. Drive: %-3u Name: %-8s  Size: %6lu MB", ShownLogicalNumber(drive_->number),
                           drive_->record.name(), Megabytes(drive_->record.blockSize(), drive_->record.capacity()));
}

void CLogStatRow::Sample() {
    if (!drive_) return;
    using W = model::DriveStatisticsWords;
    const auto& c = drive_->stats;
    const auto& p = drive_->prevStats;
    bytesPerBlock_ = drive_->record.blockSize();
    TakeInterval(c[W::kElapsedWord], c[W::kReadBlocksWord] - p[W::kReadBlocksWord],
                 c[W::kWriteBlocksWord] - p[W::kWriteBlocksWord], c[W::kReadsWord] - p[W::kReadsWord],
                 c[W::kWritesWord] - p[W::kWritesWord], bytesPerBlock_);
}

std::string CLogStatRow::SourceName() const { return drive_ ? std::string(drive_->record.name()) : std::string(); }

void CHostStatRow::SetSource(const StatSource& source) {
    drive_ = SourceOf<model::CHostDrive>(source);
    if (!drive_) return;
    timeWord_ = drive_->stats[model::DriveStatisticsWords::kElapsedWord];
    bytesPerBlock_ = kHostBlockBytes;
    // The size is divided as a count of 512-byte blocks: 2048 of them make one MB, so 4194304
    // blocks show as 2048 MB.
    label_ = twin::FormatString("Host Drive: %3u Name: %s  Size: %6lu MB", static_cast<uint32_t>(drive_->number),
                                drive_->entry.name(), drive_->entry.size() / 2048);
}

void CHostStatRow::Sample() {
    if (!drive_) return;
    using W = model::DriveStatisticsWords;
    const auto& c = drive_->stats;
    const auto& p = drive_->prevStats;
    TakeInterval(c[W::kElapsedWord], c[W::kReadBlocksWord] - p[W::kReadBlocksWord],
                 c[W::kWriteBlocksWord] - p[W::kWriteBlocksWord], c[W::kReadsWord] - p[W::kReadsWord],
                 c[W::kWritesWord] - p[W::kWritesWord], kHostBlockBytes);
}

std::string CHostStatRow::SourceName() const { return drive_ ? std::string(drive_->entry.name()) : std::string(); }

// ---- TOTAL ----

CTotalStatRow::CTotalStatRow(const twin::CTextPoint& topLeft, int32_t columns, const twin::WindowStyle& windowStyle,
                             twin::CTextWindow* parent)
    : CStatRwRow(topLeft, columns, windowStyle, parent) {
    label_ = "TOTAL";
}

// The sums are kept in 64 bits so that they cannot wrap before they are cut to 32. timeWord_ is
// not touched here, so TimeWord() of this row stays 0.
void CTotalStatRow::Sample() {
    uint64_t read = 0, write = 0, readIo = 0, writeIo = 0;
    for (const CStatRwRow* row : rows_) {
        read += row->FirstBar()->Value();
        write += row->SecondBar()->Value();
        readIo += row->Rates().readIo;
        writeIo += row->Rates().writeIo;
    }
    SetRates({SaturateRate(read), SaturateRate(write), SaturateRate(readIo), SaturateRate(writeIo)});
}

}  // namespace textconsole
