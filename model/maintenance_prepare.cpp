// Before the older maintenance mode every logical drive at the bottom of a host drive's drive
// tree gets the drive command that readies it. The walk goes on past a failure, so every
// drive is asked; the first failure is what the caller sees.
#include "access/firmware_requests.h"
#include "model/controller.h"

namespace model {
namespace {

template <class Deque>
auto* At(Deque& items, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < items.size() ? &items[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

bool CController::PrepareHostDriveForMaintenance(const CHostDrive& hostDrive) {
    const CLogicalDrive* logical = At(logicalDrives, hostDrive.logicalIndex);
    if (!logical) return false;
    if (const CArrayDrive* array = At(arrayDrives, logical->arrayIndex)) return PrepareArrayDriveForMaintenance(*array);
    if (const CMirrorDrive* mirror = At(mirrorDrives, logical->mirrorIndex))
        return PrepareMirrorDriveForMaintenance(*mirror);
    return PrepareLogicalDriveForMaintenance(*logical);
}

bool CController::PrepareArrayDriveForMaintenance(const CArrayDrive& arrayDrive) {
    bool ok = true;
    ctrlaccess::ResultCode first = ctrlaccess::RESULT_OK;
    for (int32_t index : arrayDrive.logicalIndices) {
        const CLogicalDrive* component = At(logicalDrives, index);
        if (!component) continue;
        const CMirrorDrive* mirror = At(mirrorDrives, component->mirrorIndex);
        const bool step = mirror ? PrepareMirrorDriveForMaintenance(*mirror) : PrepareLogicalDriveForMaintenance(*component);
        if (ok && !step) first = status;
        ok = ok && step;
    }
    if (!ok) status = first;
    return ok;
}

bool CController::PrepareMirrorDriveForMaintenance(const CMirrorDrive& mirrorDrive) {
    bool ok = true;
    ctrlaccess::ResultCode first = ctrlaccess::RESULT_OK;
    for (int32_t index : mirrorDrive.logicalIndices) {
        const CLogicalDrive* member = At(logicalDrives, index);
        if (!member) continue;
        const bool step = PrepareLogicalDriveForMaintenance(*member);
        if (ok && !step) first = status;
        ok = ok && step;
    }
    if (!ok) status = first;
    return ok;
}

bool CController::PrepareLogicalDriveForMaintenance(const CLogicalDrive& logicalDrive) {
    status = ctrlaccess::RunDriveOp12(static_cast<uint16_t>(number), 0, logicalDrive.number);
    return status == ctrlaccess::RESULT_OK;
}

}  // namespace model
