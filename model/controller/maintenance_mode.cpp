// Maintenance mode: below firmware x.23 the whole controller is locked and put into
// maintenance mode, from x.23 only the drive concerned. A lock is only worth holding while
// maintenance mode is: a failed enter gives it back at once instead of leaving it to
// expire, and a leave reports what the controller answered.
//
// Before the older maintenance mode every logical drive at the bottom of a host drive's drive
// tree gets the drive command that readies it. That walk goes on past a failure, so every
// drive is asked; the first failure is what the caller sees.
#include <array>
#include <vector>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/controller/child_index.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// The drive number of the new protocol's requests.
std::array<uint8_t, DriveMaintenanceRequest::kSize> DriveWord(int32_t drive) {
    std::array<uint8_t, DriveMaintenanceRequest::kSize> data{};
    ctrlaccess::PutU32(data, DriveMaintenanceRequest::kDriveAt, static_cast<uint32_t>(drive));
    return data;
}

// Lock results are not checked: the firmware times a lock out by itself.
void Lock(uint16_t controller, uint8_t lockClass, uint16_t drive) {
    (void)ctrlaccess::SetControllerLock(controller, lockClass, LOCK_TIMEOUT_SECONDS, drive);
}
void Unlock(uint16_t controller, uint8_t lockClass, uint16_t drive) {
    (void)ctrlaccess::SetControllerLock(controller, static_cast<uint8_t>(lockClass | LOCK_RELEASE), 0, drive);
}

}  // namespace

bool CController::EnterMaintenanceMode(int32_t drive) {
    if (UsesDriveMaintenance(*this)) return EnterMaintenanceModeNew(drive);
    return EnterMaintenanceModeOld() && PrepareDrivesForMaintenance();
}

bool CController::LeaveMaintenanceMode(int32_t drive) {
    if (UsesDriveMaintenance(*this)) return LeaveMaintenanceModeNew(drive);
    return LeaveMaintenanceModeOld();
}

bool CController::EnterMaintenanceModeOld() {
    const uint16_t controller = WireNumber(number);
    Lock(controller, LOCK_MAINTENANCE, 0);
    const ResultCode rc = ctrlaccess::EnterMaintenanceOp0C(controller, 0, ADDRESS_CONTROLLER);
    status = rc;
    if (rc != RESULT_OK) {
        Unlock(controller, LOCK_MAINTENANCE, 0);
        maintenanceBusy = 0;
        return false;
    }
    maintenanceBusy = 1;
    return true;
}

bool CController::LeaveMaintenanceModeOld() {
    const uint16_t controller = WireNumber(number);
    Unlock(controller, LOCK_MAINTENANCE, 0);
    const ResultCode rc = ctrlaccess::LeaveMaintenanceOp0D(controller, 0, ADDRESS_CONTROLLER);
    maintenanceBusy = 0;
    status = rc;
    return rc == RESULT_OK;
}

bool CController::EnterMaintenanceModeNew(int32_t drive) {
    const uint16_t controller = WireNumber(number);
    Lock(controller, LOCK_DRIVE_MAINTENANCE, WireNumber(drive));
    auto data = DriveWord(drive);
    const ResultCode rc = ctrlaccess::EnterMaintenanceOp72(controller, ADDRESS_CONTROLLER, data);
    status = rc;
    if (rc != RESULT_OK) {
        Unlock(controller, LOCK_DRIVE_MAINTENANCE, WireNumber(drive));
        return false;
    }
    return true;
}

bool CController::LeaveMaintenanceModeNew(int32_t drive) {
    const uint16_t controller = WireNumber(number);
    Unlock(controller, LOCK_DRIVE_MAINTENANCE, WireNumber(drive));
    auto data = DriveWord(drive);
    const ResultCode rc = ctrlaccess::LeaveMaintenanceOp73(controller, ADDRESS_CONTROLLER, data);
    status = rc;
    return rc == RESULT_OK;
}

// Each logical drive that carries host drives settles its pending work. A drive that
// refuses does not stop the others; `status` keeps the last answer.
bool CController::PrepareDrivesForMaintenance() {
    for (const CLogicalDrive& drive : logicalDrives) {
        if (drive.hostDriveIndices.empty()) continue;
        status = ctrlaccess::RunDriveOp12(WireNumber(number), drive.number, ADDRESS_CONTROLLER);
    }
    return true;
}

bool CController::PrepareHostDriveForMaintenance(const CHostDrive& hostDrive) {
    const CLogicalDrive* logical = ChildAt(logicalDrives, hostDrive.logicalIndex);
    if (!logical) return false;
    if (const CArrayDrive* array = ChildAt(arrayDrives, logical->arrayIndex))
        return PrepareArrayDriveForMaintenance(*array);
    if (const CMirrorDrive* mirror = ChildAt(mirrorDrives, logical->mirrorIndex))
        return PrepareMirrorDriveForMaintenance(*mirror);
    return PrepareLogicalDriveForMaintenance(*logical);
}

namespace {

// Runs `step` for each logical drive of `indices`; the walk goes on past a failure, whose
// first is then the controller's status.
template <class Step>
bool PrepareEach(CController& c, const std::vector<int32_t>& indices, Step step) {
    bool ok = true;
    ResultCode first = RESULT_OK;
    for (const int32_t index : indices) {
        const CLogicalDrive* drive = ChildAt(c.logicalDrives, index);
        if (!drive) continue;
        const bool done = step(*drive);
        if (ok && !done) first = c.status;
        ok = ok && done;
    }
    if (!ok) c.status = first;
    return ok;
}

}  // namespace

bool CController::PrepareArrayDriveForMaintenance(const CArrayDrive& arrayDrive) {
    return PrepareEach(*this, arrayDrive.logicalIndices, [this](const CLogicalDrive& component) {
        const CMirrorDrive* mirror = ChildAt(mirrorDrives, component.mirrorIndex);
        return mirror ? PrepareMirrorDriveForMaintenance(*mirror) : PrepareLogicalDriveForMaintenance(component);
    });
}

bool CController::PrepareMirrorDriveForMaintenance(const CMirrorDrive& mirrorDrive) {
    return PrepareEach(*this, mirrorDrive.logicalIndices,
                       [this](const CLogicalDrive& member) { return PrepareLogicalDriveForMaintenance(member); });
}

bool CController::PrepareLogicalDriveForMaintenance(const CLogicalDrive& logicalDrive) {
    status = ctrlaccess::RunDriveOp12(static_cast<uint16_t>(number), 0, logicalDrive.number);
    return status == ctrlaccess::RESULT_OK;
}

}  // namespace model
