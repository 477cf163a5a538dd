#pragma once
// CArrayDrive: a RAID-0, RAID-4, RAID-5 or RAID-10 drive over logical or RAID-1 drives (its
// components). The controller owns these in its array drive array.

#include <atomic>
#include <cstdint>
#include <vector>

#include "access/result_code.h"
#include "model/array_record.h"
#include "model/fixed_text.h"
#include "model/thread_pool.h"

namespace model {

class CController;

// What one refresh reads. `progress` is the parity verify: 0 to 99 percent, -2 finished,
// -3 not available, -4 aborted, -1 after construction.
struct ArrayDriveState {
    ctrlaccess::ResultCode status = 0;
    uint8_t poolAccess = 0;
    ArrayRecord record;
    FixedText<16> stateText{};
    FixedText<16> accessText{};
    FixedText<16> levelText{};
    int32_t progress = -1;
};

// The texts of a record: access ("offline" only from firmware x.30), level and state.
void DecodeArrayTexts(ArrayDriveState& s, uint8_t firmwareMinor);

class CArrayDrive : public CThreadPool, public ArrayDriveState {
public:
    static constexpr int32_t kSlotCount = 1;

    CArrayDrive() : CThreadPool(kSlotCount) {}
    CArrayDrive(int32_t controllerNumber, uint16_t number, CController* controller, bool refresh);
    CArrayDrive(const CArrayDrive& source);
    CArrayDrive& operator=(const CArrayDrive& source);
    ~CArrayDrive() override { StopThreads(); }

    bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }

    int32_t SelectDrive(int32_t logicalIndex);

    uint16_t number = 0;
    std::vector<int32_t> selected;
    std::atomic<int32_t> refreshInterval{0};
    CController* controller = nullptr;  // set by the owning controller
    std::vector<int32_t> logicalIndices;  // components, master first
    std::vector<int32_t> hostDrives;
    int32_t controllerNumber = 0;

private:
    void CopyFields(const CArrayDrive& source);
};

}  // namespace model
