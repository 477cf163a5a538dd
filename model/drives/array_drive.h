#pragma once
// CArrayDrive: a RAID-0, RAID-4, RAID-5 or RAID-10 drive over logical or RAID-1 drives (its
// components). The controller owns these in its array drive array.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/drives/array_record.h"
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

// The progress record of a background operation: the mode in; the percent and the state
// out. `Expand` takes the requested level in `percent` and the requested capacity in `word`
// on a start.
struct ProgressRecord {
    int32_t mode = 0;
    int32_t percent = 0;
    int32_t state = 0;
    int32_t word = 0;
};

// The answer of the progress reads (build, rebuild, expansion): 4 bytes, the percent in
// byte 0.
struct ProgressAnswer {
    static constexpr size_t kSize = 4;
    static constexpr size_t kPercentAt = 0;
};

// Progress modes.
inline constexpr int32_t PROGRESS_START = 1;
inline constexpr int32_t PROGRESS_POLL = 2;
inline constexpr int32_t PROGRESS_ABORT = 3;
inline constexpr int32_t PROGRESS_CHECK_ONLY = 0x80;  // Expand, PatchState: only check

// A state patch: mode 1 (with PROGRESS_CHECK_ONLY to only check) and the state to write.
struct PatchRequest {
    int32_t mode = 1;
    int32_t newState = 0;
};

// How the operations that start or stop a background operation wait for the firmware to
// show the change: at most `attempts` polls, `delay` apart. Tests shorten the delay.
struct ArrayPollPolicy {
    int32_t attempts = 40;
    std::chrono::milliseconds delay{250};
};
ArrayPollPolicy& ArrayPolling();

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

    [[nodiscard]] bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }
    [[nodiscard]] bool SetRefreshInterval(int32_t seconds);  // as CController::SetRefreshInterval1

    int32_t SelectDrive(int32_t logicalIndex);

    // ---- Array operations (array_drive_ops.cpp, array_drive_changes.cpp) ----
    // Each sets `status` to the result of its last step and returns whether it succeeded.
    [[nodiscard]] bool SetName(std::string_view name);  // at most 8 characters
    [[nodiscard]] bool SetHotFixPoolAccess(bool on);
    // Start (1), poll (2) or abort (3) a parity verify. Waits, bounded, for the firmware to
    // show the change; `ABS_ALREADY_ACTIVE` when the array is in the wrong state for it or
    // the change does not show in time.
    [[nodiscard]] bool ParityVerify(ProgressRecord& progressRecord);
    [[nodiscard]] bool RecalculateParity(ProgressRecord& progressRecord);  // mode 1
    [[nodiscard]] bool BuildProgress(ProgressRecord& progressRecord);      // mode 2
    [[nodiscard]] bool RebuildProgress(ProgressRecord& progressRecord);    // mode 2
    // Online capacity growth and level migration: mode 1 start, 2 poll, with
    // PROGRESS_CHECK_ONLY only whether a start would change anything.
    [[nodiscard]] bool Expand(ProgressRecord& progressRecord);
    [[nodiscard]] bool PatchState(const PatchRequest& request);
    // Removes the selection entry at `position` and returns its logical index (-1 when none).
    int32_t UnselectDrive(int32_t position);
    // The selected drives become pool or private hot fix drives of the array.
    [[nodiscard]] bool AddHotFix(bool pool, bool rescan);
    [[nodiscard]] bool RemoveHotFix(int32_t logicalIndex, bool remove, bool rescan);
    // The component at `position` of the record is replaced by logical drive `logicalIndex`.
    [[nodiscard]] bool ReplaceComponent(int32_t position, int32_t logicalIndex, bool rescan);
    [[nodiscard]] bool Remove(bool removeComponents, bool rescan);
    [[nodiscard]] bool CreateHostDrive(int32_t hostNumber);
    // Frees the enclosure slots of the components' disks (RAID-1 components: of all their
    // members): first the enclosure processors' slots, then the controller's slot tables.
    // Stops at the first failing request (enclosure_slot_clearing.cpp).
    [[nodiscard]] bool ClearEnclosureSlots();
    // The error information record: a 24-byte head (entry count at byte 22), 12 bytes an
    // entry. The count is cut to the entries `record` holds.
    [[nodiscard]] bool ReadErrorInfo(std::span<uint8_t> record);
    [[nodiscard]] bool Identify();

    // The record's component entry for the component at `position` of `logicalIndices`, or -1.
    int32_t FindComponent(int32_t position) const;
    bool IsConfigAllowed() const;
    bool IsForeignUnmounted() const;
    bool IsClusterDrive() const;
    bool HasOldDiskFormat() const;
    // ---- end of the array operations ----

    uint16_t number = 0;
    std::vector<int32_t> selected;
    std::atomic<int32_t> refreshInterval{0};
    CController* controller = nullptr;    // set by the owning controller
    std::vector<int32_t> logicalIndices;  // components, master first
    std::vector<int32_t> hostDrives;
    int32_t controllerNumber = 0;

private:
    void CopyFields(const CArrayDrive& source);
    // The progress polls run on any thread beside the drive's monitor, which swaps the
    // record and status in under the drive's lock: they read and set them under it too.
    ArrayRecord LockedRecord() const {
        auto lock = ReadLock();
        return record;
    }
    void SetLockedStatus(ctrlaccess::ResultCode rc) {
        auto lock = WriteLock();
        status = rc;
    }

    // The steps of Expand: the progress poll, the check, and one helper per migration. Each
    // sets the status; the migrations leave the refresh to Expand.
    [[nodiscard]] bool PollExpansion(ProgressRecord& p);
    [[nodiscard]] bool CanExpand(int32_t target, ProgressRecord& p);
    bool SelectedDrivesExist() const;
    [[nodiscard]] bool MigrateToRaid10(ProgressRecord& p);
    [[nodiscard]] bool MigrateOntoNewComponent(ProgressRecord& p, uint8_t target);
    [[nodiscard]] bool MigrateToRaid0(ProgressRecord& p);
    [[nodiscard]] bool MigrateLevel(ProgressRecord& p, uint8_t target);
    [[nodiscard]] bool GrowCapacity(ProgressRecord& p);
    [[nodiscard]] bool AddGrowthHostDrive(uint32_t capacity);
};

}  // namespace model
