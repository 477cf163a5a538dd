#pragma once
// The fields of a device and of its channel the screens read beyond the library's named
// ones: the bytes of the 112-byte parameter record, the bus type code of the channel and
// the settings record a disk is written with.

#include <cstdint>

#include "model/controller/controller.h"
#include "model/devices/device.h"

namespace textconsole::screens {

// Bytes of the parameter record.
using Params = model::DeviceParameters;
inline constexpr size_t kRateAt = Params::kSyncRateAt;
inline constexpr size_t kPresentAt = Params::kReadyAt;
inline constexpr size_t kInitialisedAt = Params::kInitializedAt;
inline constexpr size_t kRemovableAt = Params::kRemovableAt;
inline constexpr size_t kWriteProtectedAt = Params::kWriteProtectedAt;
inline constexpr size_t kCacheAbleAt = Params::kTagCapableAt;
inline constexpr size_t kWidthAt = Params::kScsiLevelAt;  // the transfer mode the disk runs at
inline constexpr size_t kSyncTransferAt = Params::kSyncTransferAt;
inline constexpr size_t kDisconnectAt = Params::kDisconnectAt;
inline constexpr size_t kTaggedQueuesAt = Params::kTaggedQueuesAt;
inline constexpr size_t kCacheAt = Params::kCacheFlagsAt;
inline constexpr size_t kFragmentAt = Params::kFragmentAt;
inline constexpr size_t kLastStatusAt = Params::kLastStatusAt;
inline constexpr size_t kFlagsAt = Params::kTransferFlagsAt;  // bit 0 raw service, bit 1 write cache fixed, bits 2-3 DV
inline constexpr uint16_t kNoDrive = 0xFFFF;

inline constexpr uint32_t kFlagRawService = 0x01;
inline constexpr uint32_t kFlagWriteCacheFixed = 0x02;
inline constexpr uint32_t kFlagDomainValidation = 0x0C;

// Cache byte bits from firmware x.19 on; below it bit 0 stands for both caches.
inline constexpr uint8_t kReadCacheBit = 0x20;
inline constexpr uint8_t kWriteCacheBit = 0x08;
inline constexpr uint8_t kReadCacheOn = 16;
inline constexpr uint8_t kWriteCacheOn = 4;

inline bool IsPresent(const model::CDevice& d) { return d.params.U8(kPresentAt) != 0; }
inline bool IsInitialised(const model::CDevice& d) { return d.params.U8(kInitialisedAt) != 0; }
inline bool IsRemovable(const model::CDevice& d) { return (d.params.U8(kRemovableAt) & 1) != 0; }
inline bool IsMediumLocked(const model::CDevice& d) { return (d.params.U8(kRemovableAt) & 4) != 0; }
inline bool IsWriteProtected(const model::CDevice& d) { return d.params.U8(kWriteProtectedAt) != 0; }
inline bool HasOldFormat(const model::CDevice& d) { return d.params.oldDiskFormat() == 1; }
inline uint32_t DriveOf(const model::CDevice& d) { return d.params.logicalDrive(); }
inline bool InDrive(const model::CDevice& d) { return (DriveOf(d) & 0xFFFF) != kNoDrive; }
inline uint32_t DeviceFlags(const model::CDevice& d) { return d.params.U32(kFlagsAt); }

// The channel record of a device, null when its channel is out of range.
const model::ChannelRecord* ChannelOf(const model::CController& c, const model::CDevice& d);
bool OnFibreChannel(const model::CController& c, const model::CDevice& d);
// The channel's label ("SCSI-A"), "???" for a channel out of range.
std::string ChannelLabel(const model::CController& c, int channel);
// The bus type code of a channel's disk rate menus: its I/O chip code.
uint8_t ChannelBusType(const model::ChannelRecord& channel);

// The device record a disk is written with.
struct DeviceSettings {
    uint8_t mode = 17;
    uint8_t disconnect = 1;
    uint8_t syncTransfer = 1;
    uint8_t caches = 20;
    uint8_t taggedQueues = 1;
    uint32_t rate = 80000;
    uint32_t flags = 0;
    uint8_t format = 2;  // 1 old disk format, 2 new
};
// In the library's input layout.
model::DeviceParameterInput EncodeSettings(const DeviceSettings& s);

// What a disk gets when it is prepared for a new drive.
DeviceSettings NewDriveDefaults(const model::CController& c, const model::CDevice& d, uint8_t format = 2);

// A disk a new drive may be built of: usable channel, present disk in no drive, writable,
// 512-byte blocks.
bool IsUsableDisk(const model::CController& c, const model::CDevice& d);
// The firmware's own use of a disk from x.30 on: whether ReadUsage reports it used.
bool ReportedInUse(model::CDevice& d);

// Who holds a disk the firmware reports in use. The usage record names no owner: the owner
// is that of the host drives on the disk's drive (a cluster drive another node holds the
// configuration of, or a private drive whose owner word names another controller).
enum class DiskHolder { Free, ThisController, OtherOwner, MountedElsewhere };
DiskHolder HolderOfDisk(model::CController& c, model::CDevice& d);

// Whether the disk is large enough for a drive of `minimumSectors` in `format`.
bool DiskHasCapacity(const model::CController& c, const model::CDevice& d, uint32_t minimumSectors, int format);

// The device row text of the lists.
std::string FormatDeviceRow(const model::CController& c, const model::CDevice& d);

}  // namespace textconsole::screens
