#pragma once
// CDevice: one device on a controller channel (a disk, another device, an enclosure
// processor, or the entry standing for the controller's own I/O processor on the channel).
// The controller owns these in its device array and points each at itself.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "access/composite_requests.h"
#include "access/result_code.h"
#include "model/byte_record.h"
#include "model/events/drive_statistics.h"
#include "model/thread_pool.h"

namespace model {

class CController;

inline constexpr uint8_t DEVICE_TYPE_DISK = 0;
inline constexpr uint8_t DEVICE_TYPE_PROCESSOR = 3;
inline constexpr uint8_t DEVICE_TYPE_IO_PROCESSOR = 0x83;

// Surface check progress values besides 0 to 99 percent.
inline constexpr int32_t PROGRESS_NONE = -1;
inline constexpr int32_t PROGRESS_FINISHED = -2;
inline constexpr int32_t PROGRESS_NOT_AVAILABLE = -3;
inline constexpr int32_t PROGRESS_STOPPED = -4;

// The controller's 112-byte device record; bytes not named are written back unchanged.
struct DeviceParameters : ByteRecord<112> {
    using Layout = ctrlaccess::DeviceParametersLayout;
    static constexpr size_t kSyncRateAt = 28;      // u32, kB/s
    static constexpr size_t kSyncRateWordAt = 32;  // u32 the current input carries on
    static constexpr size_t kReadyAt = 46;
    static constexpr size_t kInitializedAt = 47;
    static constexpr size_t kDeviceTypeAt = 48;
    static constexpr size_t kRemovableAt = 49;  // DEVICE_REMOVABLE_MEDIUM, DEVICE_MEDIUM_OPEN
    static constexpr size_t kWriteProtectedAt = 50;
    static constexpr size_t kTagCapableAt = 51;
    static constexpr size_t kScsiLevelAt = 52;  // the first of the five bytes a write sets
    static constexpr size_t kSyncTransferAt = 53;
    static constexpr size_t kDisconnectAt = 54;
    static constexpr size_t kTaggedQueuesAt = 55;
    static constexpr size_t kCacheFlagsAt = 56;
    static constexpr size_t kTargetIdAt = 57;
    static constexpr size_t kFragmentAt = 59;
    static constexpr size_t kLastStatusAt = Layout::kLastStatusAt;  // u32
    // u32: bits 2-3 domain validation, bit 1 write cache fixed.
    static constexpr size_t kTransferFlagsAt = Layout::kTransferFlagsAt;
    static constexpr size_t kTransferModeAt = Layout::kTransferModeAt;

    std::string_view vendor() const { return Text(0, 8); }
    std::string_view product() const { return Text(8, 16); }
    std::string_view revision() const { return Text(24, 4); }
    uint32_t logicalDrive() const { return U32(36); }
    uint32_t capacityBlocks() const { return U32(40); }
    uint16_t blockSize() const { return U16(44); }
    uint8_t ready() const { return U8(kReadyAt); }
    uint8_t deviceType() const { return U8(kDeviceTypeAt); }
    uint8_t removable() const { return U8(kRemovableAt); }
    uint8_t scsiLevel() const { return U8(kScsiLevelAt); }
    uint8_t syncTransfer() const { return U8(kSyncTransferAt); }
    uint8_t disconnect() const { return U8(kDisconnectAt); }
    uint8_t taggedQueues() const { return U8(kTaggedQueuesAt); }
    uint8_t cacheFlags() const { return U8(kCacheFlagsAt); }
    uint32_t syncRate() const { return U32(kSyncRateAt); }
    uint32_t lastStatus() const { return U32(kLastStatusAt); }
    uint32_t transferFlags() const { return U32(kTransferFlagsAt); }
    uint8_t targetId() const { return U8(kTargetIdAt); }
    uint8_t lun() const { return U8(58); }
    uint8_t surfaceCompletion() const { return U8(Layout::kSurfaceCompletionAt); }
    uint32_t surfaceWord() const { return U32(68); }
    uint8_t surfacePercent() const { return U8(Layout::kSurfacePercentAt); }
    uint8_t surfaceRunning() const { return U8(Layout::kSurfaceRunningAt); }
    uint8_t oldDiskFormat() const { return U8(103); }

    // Port data of a device on a Fibre Channel loop, in bytes the SCSI fields leave to the
    // firmware (zero elsewhere): port information valid, the states of ports A and B (1
    // available), the partner port (counted from the first loop channel), WWN information
    // valid, the frame size, a 4-character revision and the world wide name.
    uint8_t fcPortValid() const { return U8(81); }
    uint8_t fcPortA() const { return U8(82); }
    uint8_t fcPortB() const { return U8(83); }
    uint8_t fcPartnerPort() const { return U8(84); }
    uint8_t fcWwnValid() const { return U8(85); }
    uint16_t fcFrameSize() const { return U16(86); }
    std::string_view fcRevision() const { return Text(88, 4); }
    uint32_t fcWwnHigh() const { return U32(92); }
    uint32_t fcWwnLow() const { return U32(96); }
};

// The enclosure record of a device (`ReadEnclosureDeviceInfo`).
struct EnclosureInfo : ByteRecord<51> {
    static constexpr size_t kChannelAt = 0;  // channel, id and lun go in
    static constexpr size_t kTargetIdAt = 1;
    static constexpr size_t kLunAt = 2;
    static constexpr size_t kIdentityWordsAt = 12;  // seven u32 a slot link carries on
    static constexpr size_t kIdentityWordCount = 7;
    static constexpr size_t kLinkWordAt = 40;      // u32
    static constexpr size_t kLinkTailWordAt = 44;  // u32
    static constexpr size_t kLinkTailHalfAt = 48;  // u16
    static constexpr size_t kLinkTailByteAt = 50;
    uint8_t enclosureFlag() const { return U8(3); }
    uint32_t enclosureAddress() const { return U32(4); }
    uint32_t identityWord1() const { return U32(12); }
    uint32_t identityWord2() const { return U32(16); }
};

// The enclosure configuration (`ReadEnclosureOp01`).
struct EnclosureConfig : ByteRecord<10> {
    static constexpr size_t kAddressAt = 0;  // u32, the enclosure address goes in
    uint8_t slotCount() const { return U8(4); }
    uint8_t powerSupplyCount() const { return U8(5); }
    uint8_t fanCount() const { return U8(6); }
    uint8_t sensorCount() const { return U8(7); }
    uint8_t doorLock() const { return U8(8); }
    uint8_t alarm() const { return U8(9); }
};

// What one refresh reads; a refresh fills a copy and swaps it in whole.
struct DeviceState {
    ctrlaccess::ResultCode status = 0;
    int32_t targetId = -1;  // -1 before the first read
    int32_t lun = -1;
    DeviceParameters params;
    int32_t isEnclosure = 0;
    EnclosureInfo enclosureInfo;
    EnclosureConfig enclosureConfig;
    int32_t progress = PROGRESS_NONE;  // surface check
};

// Settles a surface check progress from a parameter record: a running check below 100
// percent gives its percent; otherwise a known progress becomes the percent while below
// 100, else finished or not available by the completion byte. An unknown one (below 0)
// stays.
int32_t SettleSurfaceProgress(int32_t progress, const DeviceParameters& params);

// ---- Device operations (device_ops.cpp) ----
// Modes of CDevice::CheckSurface.
inline constexpr int32_t SURFACE_START = 1;
inline constexpr int32_t SURFACE_POLL = 2;
inline constexpr int32_t SURFACE_STOP = 3;

// CDevice::CheckSurface: the mode in, the check's state out.
struct SurfaceCheckProgress {
    int32_t mode = SURFACE_POLL;
    int32_t percent = 0;
    int32_t completion = 0;
    uint32_t word = 0;
};

// CDevice::SetParameters: bytes 0 to 4 in the order the consoles enter them and the write
// carries them: the SCSI level, disconnect, synchronous transfer, caches, tagged queues; u32
// at 8 the synchronous rate; u32 at 12 the transfer flags; byte 16 the transfer mode (1 or 2).
struct DeviceParameterInput : ByteRecord<17> {
    static constexpr size_t kScsiLevelAt = 0;
    static constexpr size_t kDisconnectAt = 1;
    static constexpr size_t kSyncTransferAt = 2;
    static constexpr size_t kCachesAt = 3;
    static constexpr size_t kTaggedQueuesAt = 4;
    static constexpr size_t kByteCount = 5;  // bytes 0 to 4
    static constexpr size_t kSyncRateAt = 8;
    static constexpr size_t kTransferFlagsAt = 12;
    static constexpr size_t kTransferModeAt = 16;
};

// One slot of an enclosure processor.
struct SepSlot {
    int32_t inUse = 0;         // bit 0 of the slot status
    int32_t deviceIndex = -1;  // the disk in the slot
    uint8_t slotId = 0;        // the target id the enclosure reports for the slot
};

inline constexpr size_t SEP_LINK_RECORD_SIZE = 56;
inline constexpr size_t DEVICE_USAGE_SIZE = 16;
inline constexpr size_t DEVICE_IDENTIFY_SIZE = 32;

// Slot link record: ties an enclosure slot to the disk in it. Bytes 8 to 39 and 48 to 54
// carry the enclosure record's fields on.
struct SepLinkRecord {
    static constexpr size_t kTimeAt = 0;           // u32, seconds since 1970
    static constexpr size_t kDiskAddressAt = 4;    // u32, the disk's resolved address, -1 none
    static constexpr size_t kIdentityWordsAt = 8;  // the enclosure's first two are its identity
    static constexpr size_t kLinkWordAt = 36;
    static constexpr size_t kSlotAt = 40;
    static constexpr size_t kChannelAt = 41;  // of the enclosure, then its id and lun
    static constexpr size_t kTargetIdAt = 42;
    static constexpr size_t kLunAt = 43;
    static constexpr size_t kAddressHighAt = 44;  // the high half of the enclosure address
    static constexpr size_t kFixedAt = 45;        // 1 and 48
    static constexpr uint8_t kFixed[] = {1, 48};
    static constexpr size_t kTailWordAt = 48;
    static constexpr size_t kTailHalfAt = 52;
    static constexpr size_t kTailByteAt = 54;
};

// The usage record of a disk: its resolved address goes in at 0. Bytes 4 and 6 both set keep
// the disk from every disk command of the physical window but its progress.
struct DeviceUsageRecord : ByteRecord<DEVICE_USAGE_SIZE> {
    static constexpr size_t kAddressAt = 0;  // u32
    static constexpr size_t kInUseAt = 4;
    static constexpr size_t kMountedElsewhereAt = 6;
    static constexpr size_t kUseWordAt = 12;  // u32, nonzero: the disk is in use

    uint8_t inUse() const { return U8(kInUseAt); }
    uint8_t mountedElsewhere() const { return U8(kMountedElsewhereAt); }
    uint32_t useWord() const { return U32(kUseWordAt); }
};

// Presence record: channel, id and lun go in; byte 3 nonzero: a device answers there.
struct DevicePresenceRecord {
    static constexpr size_t kSize = 4;
    static constexpr size_t kChannelAt = 0;
    static constexpr size_t kTargetIdAt = 1;
    static constexpr size_t kLunAt = 2;
    static constexpr size_t kPresentAt = 3;
};

// Identify request: a head, then channel, id and lun of each disk that shows itself, in
// entries of 8 bytes. Bytes 0, 2 and 3 of the head are 1; u32 at 8 the disk count; u32 at
// 12 is 10.
struct IdentifyRequest {
    static constexpr size_t kHeadSize = 24;
    static constexpr size_t kEntrySize = 8;
    static constexpr size_t kFlagBytes[] = {0, 2, 3};
    static constexpr size_t kCountAt = 8;
    static constexpr size_t kWordAt = 12;
    static constexpr uint32_t kWord = 10;
    static constexpr size_t kChannelAt = 0;  // within an entry
    static constexpr size_t kTargetIdAt = 1;
    static constexpr size_t kLunAt = 2;
};
// Fills the head of an identify request for `count` disks; the entries are the caller's.
void PutIdentifyHead(std::span<uint8_t> request, uint32_t count);
// Entry `i` of an identify request.
void PutIdentifyEntry(std::span<uint8_t> request, size_t i, int32_t channel, int32_t targetId, int32_t lun);
inline constexpr uint8_t DEFECT_LIST_GROWN = 8;
inline constexpr uint8_t DEFECT_LIST_PRIMARY = 16;
// The answer of ReadDeviceOp15 with a defect list as its parameter: the list's defect count.
struct DefectCountAnswer {
    static constexpr size_t kSize = ctrlaccess::DEVICE_OP15_SIZE;
    static constexpr size_t kCountAt = 0;  // u32
};
inline constexpr uint8_t DEVICE_REMOVABLE_MEDIUM = 0x01;  // bits of the removable byte
inline constexpr uint8_t DEVICE_MEDIUM_OPEN = 0x04;       // clear while the medium is locked
// ---- end of device operation types ----

class CDevice : public CThreadPool, public DeviceState {
public:
    static constexpr int32_t kSlotCount = 1;

    CDevice() : CThreadPool(kSlotCount) {}
    // A device at `position` of the channel's list; with `ioProcessor` the entry of the
    // controller's own I/O processor with id `position`, which is never read.
    CDevice(int32_t controllerNumber, int32_t channel, int32_t position, bool ioProcessor, CController* controller,
            bool refresh);
    CDevice(const CDevice& source);
    CDevice& operator=(const CDevice& source);
    ~CDevice() override { StopThreads(); }

    [[nodiscard]] bool Refresh() override;
    void ThreadBody1(CThreadSlot& slot) override { MonitorBody(slot); }
    void MonitorBody(CThreadSlot& slot) { RunMonitor(slot, refreshInterval); }
    [[nodiscard]] bool SetRefreshInterval(int32_t seconds);  // as CController::SetRefreshInterval1
    // Transfer settings (device_sync_rate.cpp). The synchronous rate index: 0 off, 1 to 14 the
    // rates of DEVICE_SYNC_RATES; any other index sends nothing and fails.
    [[nodiscard]] bool SetSyncRateIndex(int32_t rateIndex);
    // 0 without synchronous transfer, else the index of the current rate rounded to 100 kB/s,
    // 255 when it is not listed.
    int32_t GetSyncRateIndex() const;
    [[nodiscard]] bool SetParameterByte0(uint8_t scsiLevel);
    [[nodiscard]] bool SetParameterByte1(bool disconnect);
    [[nodiscard]] bool SetParameterByte3(bool caches);
    [[nodiscard]] bool SetParameterByte4(bool taggedQueues);

    bool IsIoProcessor() const { return params.deviceType() == DEVICE_TYPE_IO_PROCESSOR; }
    bool IsDisk() const { return params.deviceType() == DEVICE_TYPE_DISK; }

    // ---- Device operations (device_ops.cpp): each sets `status` ----
    [[nodiscard]] bool SetParameters(const DeviceParameterInput& input);
    [[nodiscard]] bool CheckSurface(SurfaceCheckProgress& progress);
    // Defect counts; 0 for anything but a ready disk, and on failure.
    int32_t GetGrownDefects();
    int32_t GetPrimaryDefects();
    [[nodiscard]] bool IsPresent(bool& present);
    [[nodiscard]] bool Lock();
    [[nodiscard]] bool Unlock();
    [[nodiscard]] bool Deinitialize();
    // Low-level format (device_format.cpp); bit 0 of `flag` deletes the grown defect list.
    [[nodiscard]] bool FormatDisk(uint8_t flag);
    [[nodiscard]] bool Identify();
    [[nodiscard]] bool ReadUsage();
    // Enclosure processors only (ABS_NOT_SUPPORTED otherwise). Values and slots go into the
    // caller's array up to its size; `count` becomes the number written.
    [[nodiscard]] bool ReadEnclosureStatus(std::span<int32_t> out, size_t& count);
    [[nodiscard]] bool SetEnclosureControl(int32_t selector, uint8_t value);
    [[nodiscard]] bool ReadSepSlots(std::span<SepSlot> slots, size_t& count);
    [[nodiscard]] bool WriteSepSlots(std::span<const SepSlot> slots);
    // ---- end of device operations ----

    int32_t channel = 0;
    int32_t index = 0;  // position in the channel's device list (own id for an I/O processor)
    int32_t enclosureIndex = -1;
    int32_t enclosureSlot = -1;
    int32_t slotWord = -1;
    int32_t slotByte = -1;
    DeviceStatistics stats{};
    DeviceStatistics prevStats{};
    DeviceStatistics baseStats{};
    DeviceUsageRecord usage;
    std::atomic<int32_t> refreshInterval{0};
    CController* controller = nullptr;  // set by the owning controller
    int32_t controllerNumber = 0;
    int32_t logicalIndex = -1;  // logical drive that uses the disk

private:
    void CopyFields(const CDevice& source);
};

}  // namespace model
