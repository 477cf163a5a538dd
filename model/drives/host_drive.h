#pragma once
// CHostDrive: a drive the operating system sees, an entry of the controller's host drive
// list, lying on a logical drive, a RAID-1 drive or an array drive (its base drive). It keeps
// the list entry, the geometry, the cluster attributes, its statistics and the decoded
// partition tables. The controller owns these in its host drive array.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "access/direct_requests.h"
#include "access/result_code.h"
#include "model/drives/host_drive_list.h"
#include "model/drives/partition_table.h"
#include "model/events/drive_statistics.h"
#include "model/thread_pool.h"

namespace model {

class CController;

// Kinds of base drive.
inline constexpr int32_t HOST_BASE_LOGICAL = 0;
inline constexpr int32_t HOST_BASE_MIRROR = 1;
inline constexpr int32_t HOST_BASE_ARRAY = 16;

inline constexpr uint8_t CLUSTER_NONE = 0;
inline constexpr uint8_t CLUSTER_SHARED = 1;
inline constexpr uint8_t CLUSTER_PRIVATE = 2;

// What a host drive is built from.
struct HostDriveSetup {
    HostDriveEntry entry;
    uint32_t cylinders = 0;
    uint8_t heads = 0;
    uint8_t sectors = 0;
    uint8_t clusterType = CLUSTER_NONE;
    int32_t ownerWord = 0;
    uint8_t mountedHere = 0;
    uint8_t mountedByOwner = 0;
    int32_t clusterOwner = -1;
    int32_t baseKind = HOST_BASE_LOGICAL;
    uint32_t entryWord = HOST_LIST_ENTRY_WORD;
};

// What one refresh reads.
struct HostDriveState {
    ctrlaccess::ResultCode status = 0;
    PartitionTable partitions;                   // sector 0
    std::vector<PartitionTable> extendedTables;  // the chain of its first extended partition
    int32_t logicalPartitions = 0;
    FreeSpace freeSpace;
};

class CHostDrive : public CThreadPool, public HostDriveState {
public:
    static constexpr int32_t kSlotCount = 1;

    CHostDrive() : CThreadPool(kSlotCount) {}
    // Places the drive among the base drive's host drives, then refreshes.
    CHostDrive(int32_t controllerNumber, const HostDriveSetup& setup, CController* controller);
    CHostDrive(const CHostDrive& source);
    CHostDrive& operator=(const CHostDrive& source);
    ~CHostDrive() override { StopThreads(); }

    // Reads the partition tables; a cluster drive owned by another node is not read.
    [[nodiscard]] bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }
    [[nodiscard]] bool SetRefreshInterval(int32_t seconds);  // as CController::SetRefreshInterval1

    // The base logical drive carries more than one host drive.
    bool IsSplit() const;

    // ---- Operations (host_drive_ops.cpp, host_drive_number.cpp, master_boot_code.cpp) ----
    // Edits of the base drive's host drive list. Below x.19 the firmware has no lists: the
    // name, cluster type and attributes then change nothing and succeed.
    [[nodiscard]] bool SetName(std::string_view name, bool rescan);
    [[nodiscard]] bool SetClusterType(uint8_t type, bool rescan);
    [[nodiscard]] bool SetAttribute(uint8_t mask, uint8_t value, bool rescan);
    [[nodiscard]] bool SetWriteProtected(bool on, bool rescan) {
        return SetAttribute(HOST_ATTR_WRITE_PROTECTED, on ? 2 : 0, rescan);
    }
    [[nodiscard]] bool SetWriteBack(bool on, bool rescan) {
        return SetAttribute(HOST_ATTR_WRITE_THROUGH, on ? 0 : 1, rescan);
    }
    [[nodiscard]] bool SetTransactionTracking(bool on, bool rescan) {
        return SetAttribute(HOST_ATTR_NO_TRANSACTION_TRACKING, on ? 0 : 4, rescan);
    }
    [[nodiscard]] bool SetSize(uint32_t sectors, bool rescan);
    // A new host drive after this one: without `keepSize` this drive shrinks to `amount`
    // and the new one takes the rest of the base drive; with it the new one is `amount`
    // long. `amount` is in MB unless `inSectors`.
    [[nodiscard]] bool Grow(uint32_t amount, bool rescan, bool inSectors, bool keepSize);
    // Merges this drive with the host drive next to it on the base drive.
    [[nodiscard]] bool SplitMerge(bool rescan);
    // Exchanges the drive numbers of this drive's base drive and `newNumber`.
    [[nodiscard]] bool ChangeNumber(int32_t newNumber, bool rescan);
    [[nodiscard]] bool Remove(bool rescan, bool clearEnclosure);
    [[nodiscard]] bool Unload(bool rescan);
    [[nodiscard]] bool IsOnClusterChannel(uint8_t& onCluster);
    [[nodiscard]] bool Identify();
    // Replaces the boot program of sector 0, keeping the partition table and signature.
    [[nodiscard]] bool WriteMasterBootCode();
    // ---- end of operations ----
    uint8_t baseNumber() const { return entry.baseNumber(); }
    uint64_t TotalSectors() const { return uint64_t{heads} * sectors * cylinders; }

    int32_t number = 0;  // host drive number
    int32_t baseKind = HOST_BASE_LOGICAL;
    HostDriveEntry entry;
    uint32_t cylinders = 0;
    uint8_t heads = 0;
    uint8_t sectors = 0;
    uint8_t clusterType = CLUSTER_NONE;
    int32_t ownerWord = 0;
    uint8_t mountedHere = 0;
    uint8_t mountedByOwner = 0;
    int32_t clusterOwner = -1;
    uint32_t entryWord = HOST_LIST_ENTRY_WORD;  // head word 1 of the list it was read from
    DriveStatistics stats{};
    DriveStatistics prevStats{};
    DriveStatistics baseStats{};
    std::atomic<int32_t> refreshInterval{0};
    int32_t splitCount = 0;             // entries in the base drive's host drive list
    int32_t splitIndex = 0;             // position among them by start sector
    CController* controller = nullptr;  // set by the owning controller
    int32_t logicalIndex = -1;
    int32_t controllerNumber = 0;

private:
    void CopyFields(const CHostDrive& source);
    void PlaceAmongNeighbours();
    // Reads the base drive's list, lets `edit` change it (the index of this drive's entry
    // given), writes it back at the size it was read, and rescans on request.
    template <class Edit>
    [[nodiscard]] bool EditList(bool rescan, Edit edit);
    uint64_t BaseCapacity() const;
};

// Where host drive `hostNumber` stands among the entries by start sector (ties keep list
// order): the number of entries that start before it; 0 when it is not listed.
int32_t SplitPosition(const std::vector<HostDriveEntry>& entries, uint8_t hostNumber);

// One sector of a host drive as the block requests carry it: the block record's head, then
// the sector.
struct HostDriveSector {
    std::array<uint8_t, ctrlaccess::BLOCK_RECORD_HEAD_SIZE + SECTOR_SIZE> record{};

    std::span<uint8_t, SECTOR_SIZE> Sector() {
        return std::span(record).subspan<ctrlaccess::BLOCK_RECORD_HEAD_SIZE, SECTOR_SIZE>();
    }
};
// Reads sector `sector` of host drive `hostNumber` into `out`, whose head then names that
// sector for a write back.
[[nodiscard]] ctrlaccess::ResultCode ReadHostDriveSector(uint16_t controller, uint16_t hostNumber, uint32_t sector,
                                                         HostDriveSector& out);

// The answer of the cluster channel question: one byte, nonzero when the drive lies on a
// cluster channel.
struct ClusterChannelAnswer {
    static constexpr size_t kSize = 1;
    static constexpr size_t kOnClusterAt = 0;
};

// Sector 0 before its partition table: the boot code, then the u16 MASTER_BOOT_WORD.
inline constexpr size_t BOOT_CODE_SIZE = 444;
inline constexpr size_t BOOT_WORD_AT = BOOT_CODE_SIZE;
static_assert(BOOT_WORD_AT + sizeof(uint16_t) == PARTITION_ENTRIES_AT);
// The boot code words a checksum marker may take, searched from the highest down, and the
// word that takes the fallback value when none of them is free.
inline constexpr size_t BOOT_MARKER_HIGHEST_AT = 432;
inline constexpr size_t BOOT_MARKER_LOWEST_AT = 336;
inline constexpr size_t BOOT_FALLBACK_AT = 440;
static_assert(BOOT_MARKER_HIGHEST_AT < BOOT_FALLBACK_AT && BOOT_FALLBACK_AT + sizeof(uint32_t) <= BOOT_CODE_SIZE);

// The boot sector rule: the sum of the sector's 128 little-endian words, negated, is kept
// from falling below 0x10000000 by a marker word in the boot code area.
void ApplyBootChecksumRule(std::span<uint8_t, SECTOR_SIZE> sector);
// The built-in boot program (BOOT_CODE_SIZE bytes) and the word stored after it.
std::span<const uint8_t, BOOT_CODE_SIZE> MasterBootCode();
inline constexpr uint16_t MASTER_BOOT_WORD = 0;

}  // namespace model
