#pragma once
// What the drive operations share: the wire form of numbers and names, the save and rescan
// that end a change, the sectors a new host drive leaves free at the start of its base
// drive, and the one-entry host drive list a new host drive is written with. Array drive
// operations use the same helpers, so that every new host drive is laid out alike.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/controller/firmware_builds.h"
#include "model/wire_number.h"

namespace model {

class CController;

inline constexpr size_t DRIVE_NAME_SIZE = 8;

// A name as the firmware's 8-byte name field: cut at 8, zero-padded.
std::array<uint8_t, DRIVE_NAME_SIZE> NameField(std::string_view name);

// `value` in decimal with at least `width` digits (zeros in front); negative values as 0.
std::string ZeroPadded(int32_t value, size_t width);

// A 4-byte little-endian value block: one u32 at 0, sent and answered in place.
inline constexpr size_t VALUE_BLOCK_SIZE = 4;
inline constexpr size_t VALUE_BLOCK_WORD_AT = 0;
std::array<uint8_t, VALUE_BLOCK_SIZE> ValueBlock(uint32_t value);

// Whether the controller's firmware has host drive lists, read under the controller's lock
// (the caller holds none of its locks).
bool HasHostDriveLists(const CController& c);

// `SaveConfiguration` for the controller.
[[nodiscard]] ctrlaccess::ResultCode SaveControllerConfiguration(const CController& c);

// Takes off the host drives the scan found on logical drive `drive`, by their own numbers,
// where the firmware has host drive lists. With none found and `unscanned` set, the host
// drive of the drive's own number goes, but only when the scan found that number on no drive
// at all: it is then one the firmware gave a drive built since the scan, never another
// drive's host drive. A found host drive the firmware no longer has is no failure; any other
// refusal is the result.
[[nodiscard]] ctrlaccess::ResultCode RemoveHostDrivesOn(const CController& c, uint16_t drive, bool unscanned = true);

// The rescan that ends a change: the whole rescan, or only the configuration part. The
// controller's failure when it fails, else 0. The rescan rebuilds the controller's child
// arrays, the calling drive object among them: callers touch nothing of themselves after
// it, and a failed rescan is found in the controller's status.
[[nodiscard]] ctrlaccess::ResultCode RescanAfterChange(CController& c, bool configurationOnly);

// Sectors a new host drive leaves before its start on its base drive.
uint32_t HostDriveReserve(const CController& c, bool oldDiskFormat);

// The cluster type byte of a new host drive list: private from x.30 on controllers whose
// features have bits 0, 2 and 3, else none.
uint8_t NewHostDriveClusterByte(const CController& c);

// The 36-byte list of one host drive: `size` sectors from `start` of base drive `base`, with
// the geometry of `geometrySectors` and cluster type byte `cluster`. The entry names its base
// drive too: the firmware takes no entry that names another.
std::vector<uint8_t> HostDriveListOf(std::string_view name, uint32_t geometrySectors, uint32_t start, uint32_t size,
                                     uint8_t hostNumber, uint8_t base, uint8_t cluster);

// The 36-byte list of one new host drive on base drive `base` of `capacity` sectors.
std::vector<uint8_t> NewHostDriveList(const CController& c, std::string_view name, uint32_t capacity, uint32_t reserve,
                                      uint8_t hostNumber, uint8_t base);

// Writes that list for `base`; the answer of the write.
[[nodiscard]] ctrlaccess::ResultCode WriteNewHostDrive(const CController& c, std::string_view name, uint32_t capacity,
                                                       uint32_t reserve, uint8_t hostNumber, uint16_t base);

}  // namespace model
