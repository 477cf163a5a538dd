#pragma once
// The bytes of a device's 112-byte parameter record and of its channel that the physical
// window reads beyond the library's named ones.

#include <cstdint>
#include <string>

#include "model/controller/controller.h"
#include "model/controller/firmware_builds.h"
#include "model/devices/device.h"

namespace guiconsole::devfield {

using Params = model::DeviceParameters;
inline constexpr size_t kSyncRateAt = Params::kSyncRateAt;
inline constexpr size_t kInitializedAt = Params::kInitializedAt;
inline constexpr size_t kRemovableAt = Params::kRemovableAt;
inline constexpr size_t kWriteProtectedAt = Params::kWriteProtectedAt;
inline constexpr size_t kTagCapableAt = Params::kTagCapableAt;
inline constexpr size_t kScsiLevelAt = Params::kScsiLevelAt;
inline constexpr size_t kSyncTransferAt = Params::kSyncTransferAt;
inline constexpr size_t kDisconnectAt = Params::kDisconnectAt;
inline constexpr size_t kTaggedQueuesAt = Params::kTaggedQueuesAt;
inline constexpr size_t kCacheFlagsAt = Params::kCacheFlagsAt;
inline constexpr size_t kFragmentAt = Params::kFragmentAt;
inline constexpr size_t kLastStatusAt = Params::kLastStatusAt;
inline constexpr size_t kTransferFlagsAt = Params::kTransferFlagsAt;
inline constexpr uint16_t kNoLogicalDrive = 0xFFFF;

inline uint8_t Byte(const model::CDevice& d, size_t at) { return d.params.U8(at); }
inline uint32_t Word(const model::CDevice& d, size_t at) { return d.params.U32(at); }

// A fixed-width text field cut at its first zero and without trailing blanks.
std::string TrimmedField(std::string_view field);

// A disk's entry in the icon lists that pick disks: "channel/id/lun", a line break, then the
// vendor (8 characters) and product (16) texts at their fixed widths.
std::string DiskEntryText(const model::CController& c, const model::CDevice& d);

// Vendor and product at their fixed widths (8 and 16 characters, blanks kept).
std::string FixedWidthIdentity(const model::CDevice& d);

// The channel record of the device, null when its channel lies outside the controller's.
const model::ChannelRecord* ChannelOf(const model::CController& c, int32_t channel);
// The channel's label, "???" outside the controller's channels.
std::string ChannelLabel(const model::CController& c, int32_t channel);
// The channel's I/O chip code, 255 outside the controller's channels.
uint8_t ChipCode(const model::CController& c, int32_t channel);
bool IsFibre(const model::CController& c, int32_t channel);
// Whether the firmware keeps a disk's read and write cache apart.
inline bool SplitCaches(const model::CController& c) {
    return (c.firmwareVersion & 0xFF) >= model::FIRMWARE_MINOR_SPLIT_CACHES;
}

}  // namespace guiconsole::devfield
