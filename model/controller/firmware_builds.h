#pragma once
// The firmware gates: the firmware minor versions (low byte of the version word) and builds
// (low 24 bits of the build word) from which the controller changes how a request is answered
// or used. Each gate is named once, here; code asks the rule, never the number.

#include <cstdint>

namespace model {

// ---- firmware minor versions ----

// Above this minor the progress of an online expansion can be polled.
inline constexpr uint8_t FIRMWARE_MINOR_EXPAND_POLL = 18;
// From this minor on host drive lists exist: a logical drive may carry a host drive of its own
// number, and the scan reads the lists.
inline constexpr uint8_t FIRMWARE_MINOR_HOST_DRIVES = 19;
// From this minor on a fibre channel controller reports itself as one.
inline constexpr uint8_t FIRMWARE_MINOR_FIBRE = 21;
// From this minor on maintenance mode is per drive.
inline constexpr uint8_t FIRMWARE_MINOR_DRIVE_MAINTENANCE = 23;
// From this minor on the controller rescans a whole channel by itself and keeps a map of the
// ids in use.
inline constexpr uint8_t FIRMWARE_MINOR_CHANNEL_RESCAN = 23;
// From this minor on the drive table is read in two parts.
inline constexpr uint8_t FIRMWARE_MINOR_TABLE_PARTS = 25;
// From this minor on disks may carry the newer disk format, and the firmware keeps cluster
// data (host drive cluster bytes, shared drives, offline arrays).
inline constexpr uint8_t FIRMWARE_MINOR_CLUSTER = 30;

inline constexpr bool CanPollExpansion(uint8_t minor) { return minor > FIRMWARE_MINOR_EXPAND_POLL; }
inline constexpr bool HasHostDriveLists(uint8_t minor) { return minor >= FIRMWARE_MINOR_HOST_DRIVES; }
inline constexpr bool HasClusterData(uint8_t minor) { return minor >= FIRMWARE_MINOR_CLUSTER; }

// ---- firmware builds ----

// From this build on the settings carry the second option list.
inline constexpr uint32_t FIRMWARE_BUILD_SECOND_OPTIONS = 0x1C0000;
// From this build on a host drive leaves room at its start.
inline constexpr uint32_t FIRMWARE_BUILD_HOST_RESERVE = 0x1F0000;
// From this build on the firmware takes configuration-change notices.
inline constexpr uint32_t FIRMWARE_BUILD_CONFIG_NOTICE = 0x200001;
// From this build a new disk's format is chosen by the suite (the old or the new one), and the
// room a host drive leaves depends on it.
inline constexpr uint32_t FIRMWARE_BUILD_DISK_FORMAT = 0x210000;

}  // namespace model
