/*
 * Reads a logical drive's record from the firmware and turns it into a kind and short display
 * texts. A drive starts as the missing placeholder, and Refresh replaces that by filling a state
 * and decoding it. The copy constructor and the assignment share one field-by-field copy, run
 * under the thread pool's own copy helpers.
 */
#include "model/drives/logical_drive.h"

#include "access/byte_order.h"
#include "access/composite_requests.h"

namespace model {

namespace {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

constexpr uint8_t kDriveFlagPoolHotFix = 0x01;

void SetPlaceholder(LogicalDriveState& s) {
    s.kind = LOGICAL_KIND_MISSING;
    SetFixedText(s.kindText, "???");
    SetFixedText(s.stateText, "missing");
    SetFixedText(s.accessText, "");
}

}  // namespace

// Needs `record` and `driveFlags` filled in beforehand. An unknown kind word yields the
// placeholder and returns early, so such a drive never gets the pool hot fix bit.
void DecodeLogicalDrive(LogicalDriveState& s) {
    switch (s.record.kindWord()) {
        case 0:
            s.kind = LOGICAL_KIND_DISK;
            SetFixedText(s.kindText, "Disk");
            break;
        case 16:
            s.kind = LOGICAL_KIND_STRIPE;
            SetFixedText(s.kindText, "raid-0");
            break;
        case 32:
            s.kind = LOGICAL_KIND_CHAIN;
            SetFixedText(s.kindText, "Chain");
            break;
        default: SetPlaceholder(s); return;
    }
    SetFixedText(s.stateText, (s.record.driveState() & LOGICAL_STATE_FAULT) != 0 ? "fault" : "ok");
    std::string access = s.record.readOnly() != 0 ? "RO " : "RW ";
    if (s.record.removable() != 0) access += "RM";
    SetFixedText(s.accessText, access);
    // Added last, since the switch assigns the kind outright. A stripe set with the flag becomes 1
    // | 4 = 5, so comparing with a plain kind fails for it.
    if ((s.driveFlags & kDriveFlagPoolHotFix) != 0) s.kind |= LOGICAL_KIND_POOL_HOT_FIX;
}

CLogicalDrive::CLogicalDrive() : CThreadPool(kSlotCount) { SetPlaceholder(*this); }

CLogicalDrive::CLogicalDrive(int32_t ownerNumber, uint16_t driveNumber, const DriveTableEntry& entry,
                             CController* owner, bool refresh)
    : CThreadPool(kSlotCount), number(driveNumber), controller(owner), controllerNumber(ownerNumber) {
    tableFlags = {entry[DRIVE_ENTRY_MASTER], entry[DRIVE_ENTRY_PARITY], entry[DRIVE_ENTRY_PRIVATE_HOT_FIX]};
    SetPlaceholder(*this);
    if (refresh) static_cast<void>(Refresh());  // a constructor cannot answer: a failure stays in `status`
}

CLogicalDrive::CLogicalDrive(const CLogicalDrive& source) : CThreadPool(source) {
    CopyConstructed(source, [&] { CopyFields(source); });
}

CLogicalDrive& CLogicalDrive::operator=(const CLogicalDrive& source) {
    Assigned(source, [&] { CopyFields(source); });
    return *this;
}

// A field added to the class must be added here as well, or copies lose it; fields of
// LogicalDriveState come along with the base assignment.
void CLogicalDrive::CopyFields(const CLogicalDrive& source) {
    static_cast<LogicalDriveState&>(*this) = static_cast<const LogicalDriveState&>(source);
    number = source.number;
    tableFlags = source.tableFlags;
    selected = source.selected;
    stats = source.stats;
    prevStats = source.prevStats;
    baseStats = source.baseStats;
    // An atomic cannot be copied, so its value is loaded and stored.
    refreshInterval.store(source.refreshInterval.load());
    controller = source.controller;
    members = source.members;
    mirrorIndex = source.mirrorIndex;
    arrayIndex = source.arrayIndex;
    hostDriveIndices = source.hostDriveIndices;
    controllerNumber = source.controllerNumber;
}

bool CLogicalDrive::Refresh() {
    const auto controllerNo = static_cast<uint16_t>(controllerNumber);
    const uint16_t drive = number;
    return RefreshAndSwap(static_cast<LogicalDriveState&>(*this), [&](LogicalDriveState& s) {
        std::array<uint8_t, ctrlaccess::LOGICAL_DRIVE_RECORD_SIZE> rawRecord{};
        s.status = ctrlaccess::ReadLogicalDriveRecord(controllerNo, drive, rawRecord);
        // A failed read leaves before the record is touched, with the reason in `s.status`.
        if (s.status != RESULT_OK) return false;
        std::copy_n(rawRecord.begin(), s.record.bytes.size(), s.record.bytes.begin());
        s.recordWord = ctrlaccess::GetU16(rawRecord, LOGICAL_RECORD_WORD_AT);
        s.driveFlags = rawRecord[LOGICAL_DRIVE_FLAGS_AT];
        // Runs after the flags are set, because the kind depends on them.
        DecodeLogicalDrive(s);
        return true;
    });
}

int32_t CLogicalDrive::SelectDrive(int32_t logicalIndex) {
    selected.push_back(logicalIndex);
    return static_cast<int32_t>(selected.size()) - 1;
}

}  // namespace model
