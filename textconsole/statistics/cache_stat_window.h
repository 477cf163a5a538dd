#pragma once
// The cache statistics windows: the plain one with the data cache's read hits, write hits
// and dirty buffers, and the expert one with those of the data and the parity cache.

#include "textconsole/statistics/cache_stat_row.h"
#include "textconsole/statistics/stat_window.h"

namespace textconsole {

// What both cache windows share: the log, the status line and the sample loop.
class CCacheWindowBase : public CStatWindow {
public:
    CCacheWindowBase();

    bool Show() override;
    void Draw() override;
    void WriteLogHeader() override;
    void WriteLogLine() override;
    void ShowStatus() override { ShowPlainStatus(); }
    void Run() override;

    CCacheStatRow* CacheRow(size_t i) const { return static_cast<CCacheStatRow*>(rows_[i].get()); }

protected:
    // Title and log name; the rows are the subclass's.
    void SetupCommon(model::CController& controller, int kind, int period);
    virtual void DrawFrameTexts() = 0;
    virtual void DrawCounters() = 0;
    // The captions of the percentage columns of the log.
    virtual std::vector<const char*> PercentColumns() const = 0;
    virtual const char* ExtraLegend() const { return nullptr; }
};

class CCacheStatWindow final : public CCacheWindowBase {
public:
    bool Setup(model::CController& controller, int kind, int period) override;

private:
    void DrawFrameTexts() override;
    void DrawCounters() override;
    std::vector<const char*> PercentColumns() const override { return {"Rd Hit", "Wrt Hit", "Drty Buf"}; }
};

class CCacheStatWindowEx final : public CCacheWindowBase {
public:
    bool Setup(model::CController& controller, int kind, int period) override;

private:
    void DrawFrameTexts() override;
    void DrawCounters() override;
    std::vector<const char*> PercentColumns() const override {
        return {"Rd Hit", "Wrt Hit", "Drty Buf", "PRd Hit", "PWrt Hit", "PDrtyBuf"};
    }
    const char* ExtraLegend() const override { return "P...     = the same for the parity cache\n"; }
};

}  // namespace textconsole
