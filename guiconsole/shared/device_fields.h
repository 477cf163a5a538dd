#pragma once
// The bytes of a device's 112-byte parameter record and of its channel that the physical
// window reads beyond the library's named ones.

#include <cstdint>
#include <string>

#include "model/controller/controller.h"
#include "model/devices/device.h"

namespace guiconsole::devfield {

inline constexpr size_t kSyncRateAt = 28;  // u32, kB/s
inline constexpr size_t kInitializedAt = 47;
inline constexpr size_t kRemovableAt = 49;
inline constexpr size_t kWriteProtectedAt = 50;
inline constexpr size_t kTagCapableAt = 51;
inline constexpr size_t kScsiLevelAt = 52;
inline constexpr size_t kSyncTransferAt = 53;
inline constexpr size_t kDisconnectAt = 54;
inline constexpr size_t kTaggedQueuesAt = 55;
inline constexpr size_t kCacheFlagsAt = 56;
inline constexpr size_t kFragmentAt = 59;
inline constexpr size_t kLastStatusAt = 60;    // u32
inline constexpr size_t kTransferFlagsAt = 76; // u32: bits 2-3 domain validation, bit 1 write cache fixed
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
// Firmware x.NN from this minor on keeps read and write cache apart.
inline bool SplitCaches(const model::CController& c) { return (c.firmwareVersion & 0xFF) >= 19; }

}  // namespace guiconsole::devfield
