#pragma once
// CLogicalDrive: one drive number of the firmware configuration: a single disk, a chain of
// disks, a stripe set, or the placeholder of a drive an array names but the firmware no
// longer reports. The controller owns these in its logical drive array.

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "access/composite_requests.h"
#include "access/result_code.h"
#include "model/byte_record.h"
#include "model/drives/drive_table.h"
#include "model/events/drive_statistics.h"
#include "model/fixed_text.h"
#include "model/thread_pool.h"

namespace model {

class CController;

inline constexpr uint32_t LOGICAL_KIND_DISK = 0;
inline constexpr uint32_t LOGICAL_KIND_STRIPE = 1;
inline constexpr uint32_t LOGICAL_KIND_CHAIN = 2;
inline constexpr uint32_t LOGICAL_KIND_MISSING = 3;
inline constexpr uint32_t LOGICAL_KIND_POOL_HOT_FIX = 0x04;  // bit added to the kind

inline constexpr uint16_t LOGICAL_NO_NEXT_MEMBER = 0xFFFF;
// The bit of the drive number that marks a RAID-1 drive's slave member.
inline constexpr uint16_t LOGICAL_SLAVE_BIT = 0x8000;
inline constexpr uint8_t LOGICAL_STATE_FAULT = 0x01;
inline constexpr uint8_t LOGICAL_STATE_BUILDING = 0x02;  // being built as a RAID-1 member

// The first 48 bytes of the logical drive record.
struct LogicalDriveRecord : ByteRecord<48> {
    using Layout = ctrlaccess::LogicalDriveRecordLayout;
    // The RAID-1 drive's name, in its master.
    std::string_view chainName() const { return Text(Layout::kChainNameAt, Layout::kNameSize); }
    uint32_t memberCount() const { return U32(Layout::kMemberCountAt); }  // members of the RAID-1 chain
    uint8_t validity() const { return U8(Layout::kValidityAt); }          // nonzero for a usable drive
    uint8_t removable() const { return U8(Layout::kRemovableAt); }
    uint8_t readOnly() const { return U8(Layout::kReadOnlyAt); }
    uint8_t driveState() const { return U8(Layout::kDriveStateAt); }
    uint32_t capacity() const { return U32(Layout::kCapacityAt); }
    uint32_t blockSize() const { return U32(Layout::kBlockSizeAt); }
    uint16_t kindWord() const { return U16(Layout::kKindWordAt); }
    uint16_t nextMember() const { return U16(Layout::kNextMemberAt); }
    uint16_t diskCount() const { return U16(Layout::kDiskCountAt); }
    std::string_view name() const { return Text(Layout::kNameAt, Layout::kNameSize); }
    uint32_t lastStatus() const { return U32(Layout::kLastStatusAt); }
    // The low half of the drive's status as a RAID-1 component; the state's recordWord (byte 48)
    // is its high half.
    uint16_t componentStatusLow() const { return U16(Layout::kComponentStatusAt); }
};

// Fields of the whole record the drive reads, past the 48 bytes it keeps.
inline constexpr size_t LOGICAL_RECORD_WORD_AT = ctrlaccess::LogicalDriveRecordLayout::kComponentStatusAt + 2;  // u16
inline constexpr size_t LOGICAL_DRIVE_FLAGS_AT =
    ctrlaccess::LogicalDriveRecordLayout::kDriveFlagsAt;  // bit 0: pool hot fix drive

// The device state patch PatchDevices writes to each member disk, the data of a
// WriteDeviceOp27 record: u32 the driver word, u32 0, u32 1 (one patch), byte 12 the
// configuration format.
struct DeviceStatePatch {
    static constexpr size_t kSize = 529;
    static constexpr size_t kDriverWordAt = 0;
    static constexpr size_t kPatchesAt = 8;
    static constexpr size_t kFormatAt = 12;
    static constexpr uint8_t kFormatOld = 1;   // below x.30
    static constexpr uint8_t kFormatNew = 14;  // from x.30
};

// What one refresh reads.
struct LogicalDriveState {
    ctrlaccess::ResultCode status = 0;
    uint32_t kind = LOGICAL_KIND_MISSING;
    LogicalDriveRecord record;
    uint16_t recordWord = 0;
    uint8_t driveFlags = 0;  // bit 0: pool hot fix drive
    FixedText<16> stateText{};
    FixedText<16> accessText{};
    FixedText<16> kindText{};
};

// Fills the kind and the texts from the record (a placeholder when the kind word is none of
// the known ones).
void DecodeLogicalDrive(LogicalDriveState& s);

// What removing drive `drive`'s configuration sends, without the rescan: its host drives first
// where the firmware has them, then the drive, then the save. The first refusal, else 0.
[[nodiscard]] ctrlaccess::ResultCode RemoveLogicalDriveConfiguration(const CController& c, uint16_t drive);

class CLogicalDrive : public CThreadPool, public LogicalDriveState {
public:
    static constexpr int32_t kSlotCount = 1;

    CLogicalDrive();
    // Without `refresh` the drive is a placeholder for a missing drive.
    CLogicalDrive(int32_t controllerNumber, uint16_t number, const DriveTableEntry& entry, CController* controller,
                  bool refresh);
    CLogicalDrive(const CLogicalDrive& source);
    CLogicalDrive& operator=(const CLogicalDrive& source);
    ~CLogicalDrive() override { StopThreads(); }

    [[nodiscard]] bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }
    [[nodiscard]] bool SetRefreshInterval(int32_t seconds);  // as CController::SetRefreshInterval1

    // Appends to `selected`, returns the position.
    int32_t SelectDrive(int32_t logicalIndex);

    // ---- Operations (logical_drive_ops.cpp, logical_drive_raid.cpp) ----
    [[nodiscard]] bool SetName(std::string_view name);
    // Removes the drive's configuration (its host drive first from x.19) and saves.
    [[nodiscard]] bool Remove(bool rescan);
    // Lets the member disks show where they are.
    [[nodiscard]] bool Identify();
    // Gives the drive one host drive over its whole capacity (less the reserve).
    [[nodiscard]] bool CreateHostDrive(uint16_t hostNumber);
    // Gives the drive one host drive over every sector, as a drive that leaves an array or
    // stops being a hot fix drive gets it back: no room left at its start, no cluster type.
    [[nodiscard]] bool CreateWholeHostDrive(uint16_t hostNumber);
    // Makes the selected drives RAID-1 members of this one.
    [[nodiscard]] bool AddMirrorComponents(bool rescan);
    // Pairs this drive and the selected single drives into RAID-1 drives for a RAID-10
    // array; `channelRedundant` tells whether every pair spans two channels. Afterwards
    // `selected` holds the logical indices of the RAID-1 masters the array is to take.
    [[nodiscard]] bool Create(bool& channelRedundant);
    // Builds an array drive of `level` (bit 7: progress through the second progress
    // request) from this drive and the selected ones, striped by `stripe` sectors;
    // `arrayNumber` gets its number.
    [[nodiscard]] bool BuildArray(uint8_t level, bool& channelRedundant, uint16_t& arrayNumber, uint32_t stripe);
    [[nodiscard]] bool CreateArray(uint8_t level, bool& channelRedundant, uint16_t& arrayNumber, uint32_t stripe,
                                   bool rescan);
    [[nodiscard]] bool CreateArrayHostDrive(bool rescan);
    [[nodiscard]] bool GetArrayCapacity(uint32_t& reachable, uint32_t& current);
    [[nodiscard]] bool SetArrayCapacity(uint32_t sectors);
    // Restores the device records of the member disks after a forced array state.
    [[nodiscard]] bool PatchDevices();
    bool HasOldDiskFormat() const;
    // ---- end of operations ----

    bool IsMissing() const { return (kind & ~LOGICAL_KIND_POOL_HOT_FIX) == LOGICAL_KIND_MISSING; }
    bool IsPoolHotFix() const { return (kind & LOGICAL_KIND_POOL_HOT_FIX) != 0; }
    // The drive table's flags of an array's component.
    bool IsMaster() const { return tableFlags[kTableMaster] != 0; }
    bool IsParity() const { return tableFlags[kTableParity] != 0; }
    bool IsPrivateHotFix() const { return tableFlags[kTablePrivateHotFix] != 0; }
    bool IsAnyHotFix() const { return IsPoolHotFix() || IsPrivateHotFix(); }
    // The first member of a RAID-1 chain: it names a next member or counts more than one.
    bool HeadsChain() const { return record.nextMember() != LOGICAL_NO_NEXT_MEMBER || record.memberCount() > 1; }

    uint16_t number = 0;
    // Drive table bytes 6, 7 and 8: nonzero for the master, the parity drive and a private hot
    // fix drive of an array.
    static constexpr size_t kTableMaster = 0;
    static constexpr size_t kTableParity = 1;
    static constexpr size_t kTablePrivateHotFix = 2;
    std::array<uint8_t, 3> tableFlags{};
    std::vector<int32_t> selected;
    DriveStatistics stats{};
    DriveStatistics prevStats{};
    DriveStatistics baseStats{};
    std::atomic<int32_t> refreshInterval{0};
    CController* controller = nullptr;  // set by the owning controller
    std::vector<int32_t> members;       // device indices of its disks
    int32_t mirrorIndex = -1;
    int32_t arrayIndex = -1;
    std::vector<int32_t> hostDriveIndices;
    int32_t controllerNumber = 0;

private:
    void CopyFields(const CLogicalDrive& source);
    // The host drive of array drive `arrayNumber` (this drive's number, or the first RAID-1
    // master of a RAID-10 array built from it).
    [[nodiscard]] bool CreateArrayHostDriveFor(uint16_t arrayNumber, bool rescan);
    int32_t OwnIndex() const;
};

}  // namespace model
