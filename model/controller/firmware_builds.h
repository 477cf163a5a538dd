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
// From this minor on a disk's read and write caches are two settings (cache byte bits 5 and 3);
// below it bit 0 stands for both.
inline constexpr uint8_t FIRMWARE_MINOR_SPLIT_CACHES = 19;
// From this minor on the board record carries a meaningful text.
inline constexpr uint8_t FIRMWARE_MINOR_BOARD_TEXT = 19;
// From this minor on an array drive can be expanded.
inline constexpr uint8_t FIRMWARE_MINOR_EXPAND = 19;
// From this minor on a device may be reserved for the raw service.
inline constexpr uint8_t FIRMWARE_MINOR_RAW_SERVICE = 19;
// From this minor on a fibre channel controller reports itself as one.
inline constexpr uint8_t FIRMWARE_MINOR_FIBRE = 21;
// From this minor on maintenance mode is per drive.
inline constexpr uint8_t FIRMWARE_MINOR_DRIVE_MAINTENANCE = 23;
// From this minor on the controller rescans a whole channel by itself and keeps a map of the
// ids in use.
inline constexpr uint8_t FIRMWARE_MINOR_CHANNEL_RESCAN = 23;
// From this minor on a host drive's write back can be switched.
inline constexpr uint8_t FIRMWARE_MINOR_HOST_WRITE_BACK = 23;
// From this minor on a new array's stripe is 256 blocks by default instead of 64.
inline constexpr uint8_t FIRMWARE_MINOR_LARGE_STRIPE = 24;
// From this minor on the firmware (as a file to load) needs at least 8 MB of controller memory.
inline constexpr uint8_t FIRMWARE_MINOR_BIG_MEMORY = 24;
// From this minor on the drive table holds drive numbers up to 254 (34 below) and is read in
// two parts.
inline constexpr uint8_t FIRMWARE_MINOR_TABLE_PARTS = 25;
// From this minor on disks may carry the newer disk format, and the firmware keeps cluster
// data (host drive cluster bytes, shared drives, offline arrays).
inline constexpr uint8_t FIRMWARE_MINOR_CLUSTER = 30;
// From this minor on the firmware is of the newer series: it runs only on processors from code
// 37 on, and a controller running it takes no older firmware.
inline constexpr uint8_t FIRMWARE_MINOR_NEW_SERIES = 31;

inline constexpr bool CanPollExpansion(uint8_t minor) { return minor > FIRMWARE_MINOR_EXPAND_POLL; }
inline constexpr bool HasHostDriveLists(uint8_t minor) { return minor >= FIRMWARE_MINOR_HOST_DRIVES; }
inline constexpr bool HasClusterData(uint8_t minor) { return minor >= FIRMWARE_MINOR_CLUSTER; }

// ---- firmware builds ----

// Up to this build the firmware is updated the old way: only with the system started from a
// floppy disk, the download running when the file is opened. From it on the flash areas are
// opened and the final header word is written; above it the writes name the area, not the
// file's flash handle.
inline constexpr uint32_t FIRMWARE_BUILD_FLASH_AREAS = 0x130000;
// Up to this build the firmware builds a parity array only non-destructively; above it a
// destructive (fast) build can be chosen.
inline constexpr uint32_t FIRMWARE_BUILD_SAFE_BUILD_ONLY = 0x180002;
// From this build on the firmware's log buffer can be cleared.
inline constexpr uint32_t FIRMWARE_BUILD_CLEAR_LOG = 0x1A0002;
// From this build on the settings carry a second BIOS option byte (halt on firmware messages).
inline constexpr uint32_t FIRMWARE_BUILD_SECOND_BIOS_OPTION = 0x1B0001;
// From this build on a stored enclosure configuration can be removed.
inline constexpr uint32_t FIRMWARE_BUILD_REMOVE_ENCLOSURE = 0x1B0003;
// From this build on the settings carry the second option list.
inline constexpr uint32_t FIRMWARE_BUILD_SECOND_OPTIONS = 0x1C0000;
// From this build on a host drive leaves room at its start.
inline constexpr uint32_t FIRMWARE_BUILD_HOST_RESERVE = 0x1F0000;
// The first build of the newer series (x.31, see FIRMWARE_MINOR_NEW_SERIES).
inline constexpr uint32_t FIRMWARE_BUILD_NEW_SERIES = 0x1F0000;
// From this build on a shared (cluster) drive may lie on a RAID-1 drive: it may be mirrored, its
// mirror removed, and a drive of level 1 or 10 may become a cluster drive.
inline constexpr uint32_t FIRMWARE_BUILD_CLUSTER_MIRROR = 0x1F0000;
// From this build on a host drive entry without attributes may take a cluster type.
inline constexpr uint32_t FIRMWARE_BUILD_CLUSTER_ENTRY = 0x1F0000;
// From this build on a shared drive's transaction tracking can be switched.
inline constexpr uint32_t FIRMWARE_BUILD_SHARED_TRACKING = 0x1F0000;
// From this build on the firmware verifies parity periodically and, when the second option list
// asks it, repairs what a verify finds.
inline constexpr uint32_t FIRMWARE_BUILD_PARITY_VERIFY = 0x1F0000;
// Below this build the host drives of array drives are unloaded before all drives are loaded.
inline constexpr uint32_t FIRMWARE_BUILD_LOAD_ARRAY_HOSTS = 0x1F0000;
// From this build on the firmware takes configuration-change notices.
inline constexpr uint32_t FIRMWARE_BUILD_CONFIG_NOTICE = 0x200001;
// From this build a new disk's format is chosen by the suite (the old or the new one), and the
// room a host drive leaves depends on it.
inline constexpr uint32_t FIRMWARE_BUILD_DISK_FORMAT = 0x210000;

}  // namespace model
