#pragma once
// CMirrorDrive: a RAID-1 drive, a chain of logical drives the firmware keeps identical,
// named after its first (master) member. The controller owns these in its RAID-1 array.

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/fixed_text.h"
#include "model/thread_pool.h"

namespace model {

class CController;
class CLogicalDrive;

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

    [[nodiscard]] bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }
    [[nodiscard]] bool SetRefreshInterval(int32_t seconds);  // as CController::SetRefreshInterval1

    int32_t SelectDrive(int32_t logicalIndex);

    // ---- Operations (mirror_drive_ops.cpp) ----
    // The master logical drive's name (empty when it is not in the controller's array).
    std::string_view GetName() const;
    [[nodiscard]] bool SetName(std::string_view name);
    [[nodiscard]] bool SetHotFixPoolAccess(bool on);
    // Makes the selected logical drives members (they are built over time).
    [[nodiscard]] bool AddComponents(bool rescan);
    // Takes member `position` of `logicalIndices` (-1: every member after the master) out of
    // the drive. Each freed member gets a free drive number of its own; with `remove` it is
    // deleted (and, for all members, the master too), else it becomes a single drive with its
    // own host drive.
    [[nodiscard]] bool RemoveComponent(bool remove, bool rescan, int32_t position);
    [[nodiscard]] bool RemoveFailedComponents(bool rescan);
    // Makes the selected logical drives pool hot fix drives and opens the pool to this drive.
    [[nodiscard]] bool AddHotFix(bool rescan);
    [[nodiscard]] bool RemoveHotFix(int32_t logicalIndex, bool remove, bool rescan);
    // Mode 2 only: the build's percent; true while below 100.
    [[nodiscard]] bool BuildProgress(int32_t mode, int32_t& percent, int32_t& state, int32_t& reserved);
    [[nodiscard]] bool Identify();
    // The error record: a 24-byte head with the entry count at byte 22, 12 bytes an entry.
    [[nodiscard]] bool ReadErrorInfo(std::span<uint8_t> record);
    // Frees the enclosure slots of the members' disks, as the array drive does
    // (enclosure_slot_clearing.cpp).
    [[nodiscard]] bool ClearEnclosureSlots();
    // The array drive's cluster and disk format queries, on this drive's first host drive
    // and its members.
    bool IsConfigAllowed() const;
    bool IsForeignUnmounted() const;
    bool HasOldDiskFormat() const;
    // ---- end of operations ----

    uint16_t number = 0;  // drive number of the master logical drive
    int32_t readyCount = 0;
    int32_t buildingCount = 0;
    int32_t missingCount = 0;
    std::vector<int32_t> selected;
    std::atomic<int32_t> refreshInterval{0};
    CController* controller = nullptr;    // set by the owning controller
    std::vector<int32_t> logicalIndices;  // ready members first, then building ones
    int32_t arrayIndex = -1;
    std::vector<int32_t> hostDrives;
    int32_t controllerNumber = 0;

private:
    void CopyFields(const CMirrorDrive& source);
    // The only RAID-1 drive of a controller without array drives: losing it loses the
    // last redundant drive.
    bool IsLastRedundantDrive() const;
    const CLogicalDrive* Member(int32_t logicalIndex) const;
};

}  // namespace model
