/*
 * Reads one array drive's description from the firmware and turns it into the texts and progress
 * number that callers show. Refresh gathers the controller's number, the drive number and the
 * firmware minor, then has ReadArray fill an ArrayDriveState through up to three requests: the
 * record, the hot fix access and the parity verify poll. A failing request ends the sequence, and
 * its code becomes the status. Copying goes through CopyFields for both the constructor and the
 * assignment.
 */
#include "model/drives/array_drive.h"

#include <array>
#include <string>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/controller/controller.h"
#include "model/drives/drive_table.h"
#include "model/drives/hot_fix_access.h"
#include "model/drives/parity_verify.h"

namespace model {

namespace {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

const char* StateName(uint8_t state) {
    switch (state) {
        case ARRAY_STATE_IDLE: return "idle";
        case ARRAY_STATE_BUILD: return "build";
        case ARRAY_STATE_READY: return "ready";
        case ARRAY_STATE_FAIL: return "fail";
        case ARRAY_STATE_REBUILD:
        case ARRAY_STATE_REBUILD_2: return "rebuild";
        default: return "error";
    }
}

// The requests run in a fixed order, as the verify step needs the state and verify state of the
// record read first. `s.progress` is tested before it is written, so the caller must pass in the
// value of the previous refresh.
ResultCode ReadArray(uint16_t controllerNo, uint16_t drive, uint8_t minor, ArrayDriveState& s) {
    ArrayRecord record;
    ResultCode rc = ctrlaccess::ReadArrayDriveInfo(controllerNo, drive, ctrlaccess::ADDRESS_CONTROLLER, record.Span());
    if (rc != RESULT_OK) return rc;
    s.record = record;
    DecodeArrayTexts(s, minor);

    std::array<uint8_t, kHotFixAccessSize> value{};
    // The buffer serves both ways: the query word goes in at the offset where the answer is read
    // back.
    ctrlaccess::PutU32(value, kHotFixAccessAt, kHotFixAccessQuery);
    rc = ctrlaccess::ReadArrayHotFixAccess(controllerNo, drive, ctrlaccess::ADDRESS_CONTROLLER, value);
    if (rc != RESULT_OK) return rc;
    s.poolAccess = ctrlaccess::GetU32(value, kHotFixAccessAt) != 0 ? 1 : 0;

    // Parity verify progress: only a ready array verifies.
    const bool ready = s.record.state() == ARRAY_STATE_READY;
    if (parity_verify::Runs(s.record.verifyState()) && !ready) s.record.setVerifyState(parity_verify::kStale);
    // With no verify running, a negative progress is already final and stays. A progress of 0 or
    // more means the last refresh saw one running, so one more poll follows to settle it at -2 or
    // -3.
    if (!parity_verify::Runs(s.record.verifyState()) && s.progress < 0) return RESULT_OK;
    if (!ready) {
        s.record.setVerifyState(parity_verify::kStale);
        s.progress = -3;
        return RESULT_OK;
    }
    std::array<uint8_t, parity_verify::kRequestSize> poll{};
    ctrlaccess::PutU32(poll, parity_verify::kCommandAt, parity_verify::kPoll);
    rc = ctrlaccess::WriteArrayOp1C(controllerNo, drive, ctrlaccess::ADDRESS_CONTROLLER, poll);
    if (rc != RESULT_OK) return rc;
    const uint8_t percent = poll[parity_verify::kPercentAt];
    // A percent below the limit is stored as it is; from the limit on, the record's verify state
    // decides between finished (-2) and not available (-3).
    if (percent < parity_verify::kPercentDone) {
        s.progress = percent;
    } else {
        s.progress = s.record.verifyState() == parity_verify::kFinished ? -2 : -3;
    }
    return RESULT_OK;
}

}  // namespace

void DecodeArrayTexts(ArrayDriveState& s, uint8_t minor) {
    const ArrayRecord& r = s.record;
    // On older firmware the offline field is ignored and the drive shows as RO or RW.
    if (minor >= FIRMWARE_MINOR_CLUSTER && r.offline() != 0) {
        SetFixedText(s.accessText, "offline");
    } else {
        std::string access = r.readOnly() != 0 ? "RO " : "RW ";
        if (r.removable() != 0) access += "RM";
        SetFixedText(s.accessText, access);
    }
    switch (r.level()) {
        case 0: SetFixedText(s.levelText, "RAID-0"); break;
        case 4: SetFixedText(s.levelText, "RAID-4"); break;
        case 5: SetFixedText(s.levelText, "RAID-5"); break;
        default: SetFixedText(s.levelText, "RAID-10"); break;
    }
    std::string state = StateName(r.state());
    // One suffix at most, expansion first: a ready array with both the expanding and the parity
    // error flag reads "ready/expand".
    if ((r.arrayFlags() & ARRAY_FLAG_EXPANDING) != 0) {
        state += "/expand";
    } else if ((r.arrayFlags() & ARRAY_FLAG_PARITY_ERROR) != 0) {
        state += "/p.err";
    } else if ((r.arrayFlags() & ARRAY_FLAG_PATCHED) != 0) {
        state += "/patch";
    }
    SetFixedText(s.stateText, state);
}

CArrayDrive::CArrayDrive(int32_t ownerNumber, uint16_t driveNumber, CController* owner, bool refresh)
    : CThreadPool(kSlotCount), number(driveNumber), controller(owner), controllerNumber(ownerNumber) {
    if (refresh) static_cast<void>(Refresh());  // a constructor cannot answer: a failure stays in `status`
}

CArrayDrive::CArrayDrive(const CArrayDrive& source) : CThreadPool(source) {
    CopyConstructed(source, [&] { CopyFields(source); });
}

CArrayDrive& CArrayDrive::operator=(const CArrayDrive& source) {
    Assigned(source, [&] { CopyFields(source); });
    return *this;
}

// A member added to the class must be added here too, or copies lose it. The atomic interval needs
// load and store, and the copy points to the same controller.
void CArrayDrive::CopyFields(const CArrayDrive& source) {
    static_cast<ArrayDriveState&>(*this) = static_cast<const ArrayDriveState&>(source);
    number = source.number;
    selected = source.selected;
    refreshInterval.store(source.refreshInterval.load());
    controller = source.controller;
    logicalIndices = source.logicalIndices;
    hostDrives = source.hostDrives;
    controllerNumber = source.controllerNumber;
}

bool CArrayDrive::Refresh() {
    const auto controllerNo = static_cast<uint16_t>(controllerNumber);
    const uint16_t drive = number;
    // Under the controller's lock: its own monitor may be swapping its description in.
    const uint8_t minor = FirmwareMinorUnderLock(OwnerUnderLock(*this));
    // The lambda fills the state it is handed, not this object's members.
    return RefreshAndSwap(static_cast<ArrayDriveState&>(*this), [&](ArrayDriveState& s) {
        s.status = ReadArray(controllerNo, drive, minor, s);
        return s.status == RESULT_OK;
    });
}

// Returns the new entry's position, 0 for the first. The index is not checked here, and duplicates
// are kept.
int32_t CArrayDrive::SelectDrive(int32_t logicalIndex) {
    selected.push_back(logicalIndex);
    return static_cast<int32_t>(selected.size()) - 1;
}

}  // namespace model
