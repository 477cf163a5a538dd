#pragma once
// CMirrorDrive: a RAID-1 drive, a chain of logical drives the firmware keeps identical,
// named after its first (master) member. The controller owns these in its RAID-1 array.

#include <atomic>
#include <cstdint>
#include <vector>

#include "access/result_code.h"
#include "model/fixed_text.h"
#include "model/thread_pool.h"

namespace model {

class CController;

// What one refresh reads.
struct MirrorDriveState {
    ctrlaccess::ResultCode status = 0;
    uint8_t poolAccess = 0;
    FixedText<16> stateText{};
    FixedText<16> levelText{};
};

class CMirrorDrive : public CThreadPool, public MirrorDriveState {
public:
    static constexpr int32_t kSlotCount = 1;

    CMirrorDrive() : CThreadPool(kSlotCount) {}
    CMirrorDrive(int32_t controllerNumber, uint16_t masterNumber, int32_t ready, int32_t building, int32_t missing,
                 CController* controller);
    CMirrorDrive(const CMirrorDrive& source);
    CMirrorDrive& operator=(const CMirrorDrive& source);
    ~CMirrorDrive() override { StopThreads(); }

    bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }

    int32_t SelectDrive(int32_t logicalIndex);

    uint16_t number = 0;  // drive number of the master logical drive
    int32_t readyCount = 0;
    int32_t buildingCount = 0;
    int32_t missingCount = 0;
    std::vector<int32_t> selected;
    std::atomic<int32_t> refreshInterval{0};
    CController* controller = nullptr;  // set by the owning controller
    std::vector<int32_t> logicalIndices;  // ready members first, then building ones
    int32_t arrayIndex = -1;
    std::vector<int32_t> hostDrives;
    int32_t controllerNumber = 0;

private:
    void CopyFields(const CMirrorDrive& source);
};

}  // namespace model
