#pragma once
// Where the simulated firmware puts the fields of the statistics records: the controller,
// drive and device records and the older combined record. The counters inside them are
// cache_counters.h's.

#include <cstddef>
#include <cstdint>

namespace sim {

namespace statistics_record {
// Every record starts with the time stamp; the controller record's counters follow it.
inline constexpr size_t TimeStampAt = 0, ControllerCountersAt = 4;
// Drive statistics: a 16-byte head (u32 entry count, u32 time stamp), then 20 bytes an
// entry, the drive number and its counters.
inline constexpr size_t DriveCountAt = 0, DriveTimeStampAt = 4;
inline constexpr size_t DriveHeadBytes = 16, DriveEntryBytes = 20, DriveEntryCountersAt = 4;
// Device statistics: a 20-byte head (bytes 0 to 2 the channel index, 0 and the device count;
// u32 at 8 the device count again and u32 at 12 the time stamp), then 32 bytes a device.
inline constexpr size_t DeviceChannelIndexAt = 0, DeviceCountByteAt = 2, DeviceCountAt = 8, DeviceTimeStampAt = 12;
inline constexpr size_t DeviceHeadBytes = 20, DeviceEntryBytes = 32;
// The combined record of 1584 + 256 x channels bytes: time stamp; 23 controller counters
// (bytes 4 to 95); 35 logical drive entries of 20 bytes from byte 96; 35 host drive entries
// from byte 796; 22 controller counters from byte 1496; then 256 bytes a channel, the device
// with target id t (0 to 7) at 32 x t.
inline constexpr size_t CombinedLogicalAt = 96, CombinedHostAt = 796, CombinedMoreCountersAt = 1496;
inline constexpr size_t CombinedChannelsAt = 1584, CombinedChannelBytes = 256;
inline constexpr size_t CombinedDrives = 35;
}  // namespace statistics_record

}  // namespace sim
