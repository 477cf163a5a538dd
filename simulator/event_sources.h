#pragma once
// What puts events into the driver's buffer: builders of the records a controller or the
// driver writes, and the firmware's reaction to a failing disk.
//
// Event data (record offset 18 on): u16 adapter at 0, u16 service at 2, u16 status index
// at 4, then values at the offsets each kind of event has (drive numbers at 6 and 8, a
// 32-bit value at 6, bus, id and lun bytes at 10 to 12). An event with its own text has
// descriptor flag 0, a u32 severity at data offset 16 and the text at record offset 38.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/event_buffer.h"

namespace sim {

// Asynchronous status indexes of firmware service 9 that the simulator raises.
inline constexpr uint16_t SERVICE_FIRMWARE = 9;
inline constexpr uint16_t SERVICE_OWN_TEXT = 0xFFFF;  // service word of events with their own text
namespace async9 {
inline constexpr uint16_t RAID1_DRIVE_FAILED = 5;          // d6 the logical drive
inline constexpr uint16_t HOST_DRIVE_OFFLINE = 9;          // d6 the host drive
inline constexpr uint16_t ARRAY_LOGICAL_FAILED = 13;       // w6 array, w8 logical drive
inline constexpr uint16_t ARRAY_FAIL_STATE = 14;           // w6 array
inline constexpr uint16_t ARRAY_ERROR_STATE = 15;          // w6 array
inline constexpr uint16_t ARRAY_REPLACED = 16;             // w6 array, w8 logical drive
inline constexpr uint16_t ARRAY_PARITY_BUILD_FAILED = 17;  // w6 array
inline constexpr uint16_t ARRAY_REBUILD_FAILED = 18;       // w6 array
inline constexpr uint16_t HOT_FIX_TEST_FAILED = 19;        // w8 hot fix drive
inline constexpr uint16_t ARRAY_BUILD_FINISHED = 20;       // w6 array
inline constexpr uint16_t ARRAY_REBUILD_FINISHED = 21;     // w6 array
inline constexpr uint16_t ARRAY_HOT_FIX_ACTIVATED = 22;    // w6 array, w8 hot fix drive
inline constexpr uint16_t RAID1_BUILD_FINISHED = 24;       // w8 RAID-1 drive
inline constexpr uint16_t RAID1_BUILD_FAILED = 25;         // w8 RAID-1 drive
inline constexpr uint16_t ARRAY_REBUILD_STARTED = 26;      // w6 array
inline constexpr uint16_t ARRAY_BUILD_STARTED = 42;        // w6 array
inline constexpr uint16_t RAID1_BUILD_STARTED = 44;        // w6 RAID-1 drive
inline constexpr uint16_t RAID1_HOT_FIX_ACTIVATED = 45;    // w6 RAID-1 drive, w8 hot fix drive
inline constexpr uint16_t ARRAY_NO_POOL_HOT_FIX = 46;      // w6 array
inline constexpr uint16_t RAID1_NO_POOL_HOT_FIX = 48;      // w6 RAID-1 drive
inline constexpr uint16_t ARRAY_EXPAND_STARTED = 51;       // w6 array
inline constexpr uint16_t ARRAY_EXPAND_FINISHED = 52;      // w6 array
inline constexpr uint16_t ARRAY_EXPAND_FAILED = 53;        // w6 array
inline constexpr uint16_t HOST_DRIVE_CREATED = 56;         // d6 host drive
inline constexpr uint16_t PARITY_VERIFY_STARTED = 62;      // w6 array
inline constexpr uint16_t PARITY_VERIFY_FINISHED = 63;     // w6 array
inline constexpr uint16_t PARITY_VERIFY_FAILED = 64;       // w6 array
inline constexpr uint16_t PARITY_ERROR_DETECTED = 65;      // w6 array
inline constexpr uint16_t PARITY_VERIFY_ABORTED = 66;      // w6 array
}  // namespace async9

// Severities of an event with its own text.
inline constexpr uint32_t SEVERITY_ERROR = 0;
inline constexpr uint32_t SEVERITY_WARNING = 1;
inline constexpr uint32_t SEVERITY_INFORMATION = 2;
inline constexpr size_t MaxOwnTextBytes = EventRecordBytes - EventTextOffset - 1;  // 255, its zero after it

// Records (count 1, both time words 0: the buffer keeps the times).
EventBytes AsyncEvent(uint16_t adapter, uint16_t service, uint16_t index);
EventBytes SyncEvent(uint16_t adapter, uint16_t service, uint16_t index);
EventBytes DriverEvent(uint16_t adapter, uint16_t code);
EventBytes TestEvent(uint16_t adapter, uint16_t code);
// An asynchronous event of service 0xFFFF that carries its text (cut to 255 bytes).
EventBytes OwnTextEvent(uint16_t adapter, uint32_t severity, uint16_t index, std::string_view text);
// A service 9 drive event: `first` at data offset 6, `second` at 8 (a 32-bit value at 6
// is `first` when `second` is 0).
EventBytes DriveEvent(uint16_t adapter, uint16_t index, uint16_t first, uint16_t second = 0);

// Values at event-data offsets; false when the value would not fit in the data.
bool PutEventValue(EventBytes& record, size_t dataOffset, uint32_t value, size_t size);

// A service 9 drive event raised on the controller now. What the firmware calls when a
// build, rebuild, verify, expansion or hot fix changes state.
std::optional<uint32_t> RaiseDriveEvent(Machine& m, Controller& c, uint16_t index, uint16_t first, uint16_t second = 0);

// The disk at `disk` fails: its logical drive faults, and the RAID-1 drive, array drive and
// host drives above it degrade or fail, each change raising the events a controller raises.
// Hot fix drives are not activated here (that starts a rebuild). Returns the handles of the
// events raised, or an error when there is no disk there.
struct DiskFailure {
    bool ok = false;
    std::string error;
    std::vector<uint32_t> events;
};
DiskFailure FailDisk(Machine& m, Controller& c, DiskRef disk);

}  // namespace sim
