#pragma once
// The rows of the cache statistics windows: read hits, write hits and dirty buffers of the
// data cache or of the parity cache, each a percentage with its running average.

#include <cstdint>
#include <string>

#include "model/controller/controller.h"
#include "textconsole/statistics/stat_row.h"

namespace textconsole {

class CCacheStatRow : public CStatRow {
public:
    // `lines` 2 gives the row a second bar for the running average.
    CCacheStatRow(const twin::CTextPoint& origin, int32_t width, int32_t lines, const twin::WindowStyle& style,
                  twin::CTextWindow* parent, const RowColours& colours, std::string firstLabel, std::string secondLabel,
                  bool parity);

    // Takes the controller and samples once.
    void SetSource(const StatSource& source) override;
    void Draw() override;
    void Sample() override;

    // The first bar gets `percent`; unless `noData`, it goes into the running average that
    // the second bar shows.
    void SetPercent(uint32_t percent, bool noData);

    bool Parity() const { return parity_; }
    uint32_t Percent() const { return firstBar_->Value(); }
    // The running average (0 before the first sample with data).
    uint32_t Average() const { return sampleCount == 0 ? 0 : static_cast<uint32_t>(percentTotal / sampleCount); }

    bool cacheOn = false;
    bool delayedWrite = false;
    uint32_t usedBuffers = 0;
    uint32_t maxBuffers = 0;
    uint64_t bufferBytes = 0;
    uint32_t shownCount = 0;
    uint32_t replacements = 0;
    uint32_t flushWrites = 0;
    uint32_t cacheWrites = 0;
    // The running average: samples with data and the sum of their percentages.
    uint32_t sampleCount = 0;
    uint64_t percentTotal = 0;

protected:
    enum class Kind { ReadHits, WriteHits, DirtyBuffers };
    virtual Kind RowKind() const = 0;

    const model::CController* controller_ = nullptr;
    bool parity_;
    std::string firstLabel_;
    std::string secondLabel_;
};

class CReadHitsRow final : public CCacheStatRow {
public:
    CReadHitsRow(const twin::CTextPoint& origin, int32_t width, int32_t lines, const twin::WindowStyle& style,
                 twin::CTextWindow* parent, bool parity);

protected:
    Kind RowKind() const override { return Kind::ReadHits; }
};

class CWriteHitsRow final : public CCacheStatRow {
public:
    CWriteHitsRow(const twin::CTextPoint& origin, int32_t width, int32_t lines, const twin::WindowStyle& style,
                  twin::CTextWindow* parent, bool parity);

protected:
    Kind RowKind() const override { return Kind::WriteHits; }
};

class CDirtyBufRow final : public CCacheStatRow {
public:
    CDirtyBufRow(const twin::CTextPoint& origin, int32_t width, int32_t lines, const twin::WindowStyle& style,
                 twin::CTextWindow* parent, bool parity);

protected:
    Kind RowKind() const override { return Kind::DirtyBuffers; }
};

}  // namespace textconsole
