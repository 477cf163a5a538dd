/*
 * Builds and copies the object for one RAID-1 drive and refreshes what the firmware reports about
 * it. Refresh fills the MirrorDriveState part through RefreshAndSwap: two texts worked out from
 * the member counts and a pool access flag asked of the firmware. Copying goes through
 * CThreadPool's helpers, which are handed CopyFields for the fields of this class. SelectDrive
 * gathers the logical indices that AddComponents and AddHotFix later read from `selected`.
 */
#include "model/drives/mirror_drive.h"

#include <array>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/drives/hot_fix_access.h"

namespace model {

namespace {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

}  // namespace

CMirrorDrive::CMirrorDrive(int32_t ownerNumber, uint16_t masterNumber, int32_t ready, int32_t building, int32_t missing,
                           CController* owner)
    : CThreadPool(kSlotCount),
      number(masterNumber),
      readyCount(ready),
      buildingCount(building),
      missingCount(missing),
      controller(owner),
      controllerNumber(ownerNumber) {
    // Refresh reads the drive number, the counts and the controller number, so it has to come
    // after the initialisers.
    static_cast<void>(Refresh());  // a constructor cannot answer: a failure stays in `status`
}

CMirrorDrive::CMirrorDrive(const CMirrorDrive& source) : CThreadPool(source) {
    CopyConstructed(source, [&] { CopyFields(source); });
}

CMirrorDrive& CMirrorDrive::operator=(const CMirrorDrive& source) {
    Assigned(source, [&] { CopyFields(source); });
    return *this;
}

void CMirrorDrive::CopyFields(const CMirrorDrive& source) {
    static_cast<MirrorDriveState&>(*this) = static_cast<const MirrorDriveState&>(source);
    number = source.number;
    readyCount = source.readyCount;
    buildingCount = source.buildingCount;
    missingCount = source.missingCount;
    selected = source.selected;
    // std::atomic cannot be copy-assigned, so the value crosses by load and store.
    refreshInterval.store(source.refreshInterval.load());
    controller = source.controller;
    logicalIndices = source.logicalIndices;
    arrayIndex = source.arrayIndex;
    hostDrives = source.hostDrives;
    controllerNumber = source.controllerNumber;
}

bool CMirrorDrive::Refresh() {
    const auto controllerNo = static_cast<uint16_t>(controllerNumber);
    const uint16_t drive = number;
    const bool missing = missingCount != 0;
    const bool building = buildingCount != 0;
    return RefreshAndSwap(static_cast<MirrorDriveState&>(*this), [&](MirrorDriveState& s) {
        SetFixedText(s.levelText, "RAID-1");
        // A missing member outranks a building one: with one of each the text is "fail".
        SetFixedText(s.stateText, missing ? "fail" : building ? "build" : "ok");
        std::array<uint8_t, kHotFixAccessSize> value{};
        ctrlaccess::PutU32(value, kHotFixAccessAt, kHotFixAccessQuery);
        s.status = ctrlaccess::ReadMirrorHotFixAccess(controllerNo, drive, ctrlaccess::ADDRESS_CONTROLLER, value);
        if (s.status != RESULT_OK) {
            // Firmware without the RAID-1 form answers the array form.
            ctrlaccess::PutU32(value, kHotFixAccessAt, kHotFixAccessQuery);
            // One buffer takes the query in and brings the answer out, hence the query word
            // written again before this second request.
            s.status = ctrlaccess::ReadArrayHotFixAccess(controllerNo, drive, ctrlaccess::ADDRESS_CONTROLLER, value);
        }
        if (s.status != RESULT_OK) return false;
        s.poolAccess = ctrlaccess::GetU32(value, kHotFixAccessAt) != 0 ? 1 : 0;
        return true;
    });
}

int32_t CMirrorDrive::SelectDrive(int32_t logicalIndex) {
    // The index is not checked here; the operations look it up through Member and refuse one that
    // does not resolve. The first call returns 0, the second 1.
    selected.push_back(logicalIndex);
    return static_cast<int32_t>(selected.size()) - 1;
}

}  // namespace model
