// Configuration-change notices to the driver and (from firmware build 0x200001) to the
// firmware, loading all drives, and the release of the pool hot fix drives when the last
// redundant drive of a configuration is gone.
#include "model/controller/config_change.h"

#include <algorithm>
#include <array>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// What removing a logical drive's configuration sends, without the rescan: its host drive
// first where the firmware has them (a drive without one is no failure), then the drive,
// then the save.
ResultCode RemoveDriveConfiguration(uint16_t controller, uint16_t drive, uint8_t firmwareMinor) {
    if (firmwareMinor >= FIRMWARE_MINOR_HOST_DRIVES)
        (void)ctrlaccess::RemoveHostDrive(controller, drive, ADDRESS_CONTROLLER);
    const ResultCode rc = ctrlaccess::RemoveLogicalDrive(controller, drive, ADDRESS_CONTROLLER);
    if (rc != RESULT_OK) return rc;
    return ctrlaccess::SaveConfiguration(controller, 0, ADDRESS_CONTROLLER);
}

}  // namespace

std::vector<uint8_t> BuildPoolReleaseList(std::span<const uint16_t> drives) {
    const size_t listed = std::min(drives.size(), POOL_LIST_MAX_ENTRIES);
    const size_t entries = listed < POOL_LIST_MAX_ENTRIES ? listed + 1 : listed;
    std::vector<uint8_t> list(entries * POOL_ENTRY_SIZE, 0);
    for (size_t i = 0; i < listed; ++i) ctrlaccess::PutU32(list, i * POOL_ENTRY_SIZE + POOL_ENTRY_DRIVE_AT, drives[i]);
    if (entries > listed) ctrlaccess::PutU32(list, listed * POOL_ENTRY_SIZE + POOL_ENTRY_DRIVE_AT, POOL_LIST_END);
    return list;
}

bool CController::NotifyConfigChange(int32_t drive, bool flag) {
    const ResultCode rc =
        drive == -1 ? ctrlaccess::NotifyDriverConfigChange(WireNumber(number), 0, 0)
                    : ctrlaccess::NotifyDriverConfigChange(WireNumber(number), WireNumber(drive), flag ? 2 : 1);
    status = rc;
    return rc == RESULT_OK;
}

bool CController::BeginConfigChange() {
    if (FirmwareBuild(*this) < FIRMWARE_BUILD_CONFIG_NOTICE) {
        status = AbsResult(ABS_BAD_FIRMWARE_VERSION);
        return false;
    }
    std::array<uint8_t, 1> data{};
    status = ctrlaccess::WriteEnclosureOp26(WireNumber(number), data);
    return status == RESULT_OK;
}

bool CController::EndConfigChange() {
    if (FirmwareBuild(*this) < FIRMWARE_BUILD_CONFIG_NOTICE) {
        status = AbsResult(ABS_BAD_FIRMWARE_VERSION);
        return false;
    }
    std::array<uint8_t, 1> data{};
    status = ctrlaccess::WriteEnclosureOp27(WireNumber(number), data);
    return status == RESULT_OK;
}

// The save is sent whatever the load answered; a failed load stays the result.
bool CController::LoadAllDrives(bool rescan) {
    const uint16_t controller = WireNumber(number);
    std::array<uint8_t, 1> data{};
    const ResultCode loaded = ctrlaccess::ReadDriveOp0B(controller, 0, ADDRESS_CONTROLLER, data);
    const ResultCode saved = ctrlaccess::SaveConfiguration(controller, 0, ADDRESS_CONTROLLER);
    status = loaded != RESULT_OK ? loaded : saved;
    bool ok = status == RESULT_OK;
    if (rescan) {
        const ResultCode before = status;
        ok = Rescan() && ok;
        if (before != RESULT_OK) status = before;
    }
    return ok;
}

bool CController::ReleasePoolHotFixDrives(bool remove) {
    std::vector<uint16_t> pool;
    for (const CLogicalDrive& drive : logicalDrives)
        if (drive.IsPoolHotFix()) pool.push_back(drive.number);

    // Only the drives the list could hold were released, so only those are removed.
    if (pool.size() > POOL_LIST_MAX_ENTRIES) pool.resize(POOL_LIST_MAX_ENTRIES);
    std::vector<uint8_t> list = BuildPoolReleaseList(pool);
    status = ctrlaccess::RemovePoolHotFix(WireNumber(number), list);
    if (status != RESULT_OK) return false;
    if (!remove) return true;

    for (const uint16_t drive : pool) {
        const ResultCode rc = RemoveDriveConfiguration(WireNumber(number), drive, FirmwareMinor(*this));
        if (rc != RESULT_OK) {
            status = rc;
            return false;
        }
    }
    return true;
}

}  // namespace model
