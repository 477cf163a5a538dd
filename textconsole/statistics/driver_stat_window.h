#pragma once
// The controller driver's queue counters (expert mode).

#include <array>
#include <cstdint>

#include "access/direct_requests.h"
#include "textconsole/statistics/stat_window.h"

namespace textconsole {

// Byte 0 the selector, bytes 1-5 its address (all 0 here), then eight u16 counters: current
// and maximal I/O count, requests in queue, command indexes busy, scatter/gather count.
using DriverStatRecord = std::array<uint8_t, ctrlaccess::DRIVER_STATISTICS_RECORD_SIZE>;
inline constexpr size_t kDriverCounters = 8;
inline constexpr size_t kDriverCountersAt = 6;

class CDriverStatWindow final : public CStatWindow {
public:
    CDriverStatWindow();

    void Draw() override;
    void WriteLogHeader() override;
    void WriteLogLine() override;
    void ShowStatus() override { ShowPlainStatus(); }
    void Start() override;
    bool Setup(model::CController& controller, int kind, int period) override;
    void Run() override;

    // Counter `i` (0 to 7) of the record.
    uint16_t Counter(size_t i) const;

private:
    DriverStatRecord record_{};
    uint64_t lastLoggedTick_ = 0;
};

}  // namespace textconsole
