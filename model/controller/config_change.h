#pragma once
// The brackets around configuration changes: maintenance mode (the whole controller below
// firmware x.23, one drive from x.23 on), the controller lock classes they take, the
// configuration-change notices to firmware and driver, and the pool hot fix release list.
// The operations themselves are members of CController (maintenance_mode.cpp,
// config_change.cpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "access/request_record.h"
#include "model/controller/controller_description.h"
#include "model/controller/firmware_builds.h"
#include "model/wire_number.h"

namespace model {

// Lock classes of SetControllerLock; bit 7 releases the class. Locks expire in the
// firmware after the timeout when no release comes.
inline constexpr uint8_t LOCK_MAINTENANCE = 1;  // whole controller, old protocol
inline constexpr uint8_t LOCK_HOT_PLUG = 2;
inline constexpr uint8_t LOCK_DRIVE_MAINTENANCE = 3;  // one drive, new protocol
inline constexpr uint8_t LOCK_RELEASE = ctrlaccess::LOCK_RELEASE;
inline constexpr uint16_t LOCK_TIMEOUT_SECONDS = 120;

// The data of the per-drive maintenance requests (EnterMaintenanceOp72, LeaveMaintenanceOp73).
struct DriveMaintenanceRequest {
    static constexpr size_t kSize = 4;
    static constexpr size_t kDriveAt = 0;  // u32 the drive number
};

// Pool hot fix lists: 8-byte entries {u32 0, u32 drive number}, at most 35, the last one
// {0, 0xFFFF} when there is room for it.
inline constexpr size_t POOL_ENTRY_SIZE = 8;
inline constexpr size_t POOL_LIST_MAX_ENTRIES = 35;
inline constexpr uint32_t POOL_LIST_END = 0xFFFF;
inline constexpr size_t POOL_ENTRY_DRIVE_AT = 4;  // u32 within an entry

// The x.NN of the firmware version and the build word's low 24 bits, on which the
// firmware-dependent behaviour is keyed.
inline uint8_t FirmwareMinor(const ControllerDescription& d) { return static_cast<uint8_t>(d.firmwareVersion & 0xFF); }
inline uint32_t FirmwareBuild(const ControllerDescription& d) { return d.info.firmwareBuild() & 0xFFFFFF; }
// The minor of a drive's controller; 0 for a drive without one.
inline uint8_t FirmwareMinorOf(const ControllerDescription* d) { return d != nullptr ? FirmwareMinor(*d) : 0; }
inline bool UsesDriveMaintenance(const ControllerDescription& d) {
    return FirmwareMinor(d) >= FIRMWARE_MINOR_DRIVE_MAINTENANCE;
}

// The pool release list for these drive numbers, in their order: one entry each (the
// numbers beyond the list's room are left out), then the end entry when at most 34 drives
// were listed.
std::vector<uint8_t> BuildPoolReleaseList(std::span<const uint16_t> drives);

}  // namespace model
