#pragma once
// The rows of the statistics windows. A row is a window of its own with one or two bars and
// a label; the drive rows show a drive's transfer and I/O rates, the TOTAL row their sums.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/controller/controller.h"
#include "textconsole/statistics/stat_bar.h"
#include "textconsole/twin/text_window.h"

namespace textconsole {

// What a row reads its statistics from.
using StatSource = std::variant<std::monostate, const model::CDevice*, const model::CLogicalDrive*,
                                const model::CHostDrive*, const model::CController*>;

// Index of each attribute in a row's five-byte colour record.
enum RowColour { ROW_FIRST_LINE, ROW_SECOND_LINE, ROW_LABEL, ROW_FIRST_BAR, ROW_SECOND_BAR };
using RowColours = std::array<uint8_t, 5>;

class CStatRow : public twin::CTextWindow {
public:
    CStatRow(const twin::CTextRect& rect, const twin::WindowStyle& style, twin::CTextWindow* parent,
             const RowColours& colours);

    // The row and its bars.
    bool Show() override;

    virtual void SetSource(const StatSource&) {}
    virtual void Sample() {}
    virtual std::string SourceName() const { return {}; }

    const std::string& Label() const { return label_; }
    CStatBar* FirstBar() const { return firstBar_.get(); }
    CStatBar* SecondBar() const { return secondBar_.get(); }
    // The elapsed-time word of the source at its last sample.
    uint32_t TimeWord() const { return timeWord_; }

protected:
    void MakeBars(int32_t column, int32_t width, bool second);
    void DrawBars();

    RowColours colours_;
    std::unique_ptr<CStatBar> firstBar_;
    std::unique_ptr<CStatBar> secondBar_;
    std::string label_;
    uint32_t timeWord_ = 0;
};

// The four rates of a drive row.
struct DriveRates {
    uint32_t read = 0, write = 0;      // KB/s
    uint32_t readIo = 0, writeIo = 0;  // IO/s
};

class CStatRwRow : public CStatRow {
public:
    // Three lines at `origin` of `parent`, `width` wide.
    CStatRwRow(const twin::CTextPoint& origin, int32_t width, const twin::WindowStyle& style,
               twin::CTextWindow* parent);

    void Draw() override;
    // Each bar's maximum: its width x (FullScaleTable[index] / 5); redraws.
    void SetScale(int index);

    const DriveRates& Rates() const { return rates_; }
    uint32_t BytesPerBlock() const { return bytesPerBlock_; }

protected:
    // Takes the rates of the interval from word `timeWord_` to `now` (nothing when no time
    // passed) and draws the row.
    void TakeInterval(uint32_t now, uint32_t readBlocks, uint32_t writeBlocks, uint32_t reads, uint32_t writes,
                      uint32_t bytesPerBlock);
    void SetRates(const DriveRates& rates);

    DriveRates rates_;
    int scaleIndex_;
    uint32_t bytesPerBlock_ = 512;
};

class CPhysStatRow final : public CStatRwRow {
public:
    using CStatRwRow::CStatRwRow;
    void SetSource(const StatSource& source) override;
    void Sample() override;
    std::string SourceName() const override;

private:
    const model::CDevice* device_ = nullptr;
};

class CLogStatRow final : public CStatRwRow {
public:
    using CStatRwRow::CStatRwRow;
    void SetSource(const StatSource& source) override;
    void Sample() override;
    std::string SourceName() const override;

private:
    const model::CLogicalDrive* drive_ = nullptr;
};

class CHostStatRow final : public CStatRwRow {
public:
    using CStatRwRow::CStatRwRow;
    void SetSource(const StatSource& source) override;
    void Sample() override;
    std::string SourceName() const override;

private:
    const model::CHostDrive* drive_ = nullptr;
};

class CTotalStatRow final : public CStatRwRow {
public:
    CTotalStatRow(const twin::CTextPoint& origin, int32_t width, const twin::WindowStyle& style,
                  twin::CTextWindow* parent);

    void Add(const CStatRwRow* row) { rows_.push_back(row); }
    // The sums of the listed rows' rates.
    void Sample() override;

private:
    std::vector<const CStatRwRow*> rows_;
};

// The number a logical drive is shown with: one with bit 15 set counts on from 255.
uint32_t ShownLogicalNumber(uint16_t number);

}  // namespace textconsole
