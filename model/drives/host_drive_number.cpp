// Changing a host drive's number: the host drive takes the new number (a host drive that had
// it takes the old one), and its base drive takes the new number as drive number (a drive
// that had it takes the base's). Below x.19 a host drive is its drive, so the drive exchange
// is all; from x.19 the host drive lists of the drives concerned move with the drives, their
// entries carrying the exchanged host drive numbers. The lists are taken off before the
// exchange; whatever fails on the way, the lists taken off are written back, so no host drive
// is lost.
#include <algorithm>
#include <vector>

#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/controller.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/host_drive.h"
#include "model/drives/host_drive_list_edit.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

struct SavedList {
    uint16_t drive = 0;
    RawHostDriveList list;
};

// The two exchanges of one number change: drive numbers and host drive numbers.
struct NumberExchange {
    uint8_t oldDrive = 0, newDrive = 0;
    uint8_t oldHost = 0, newHost = 0;
};

uint8_t Exchanged(uint8_t value, uint8_t a, uint8_t b) { return value == a ? b : value == b ? a : value; }

// Puts the saved lists back: as they were when `exchanged` is false, else under the
// exchanged numbers. The first failure is the result.
ResultCode WriteBack(uint16_t controller, std::vector<SavedList>& saved, bool exchanged, const NumberExchange& x) {
    ResultCode first = RESULT_OK;
    for (SavedList& s : saved) {
        const uint8_t drive = exchanged ? Exchanged(static_cast<uint8_t>(s.drive), x.oldDrive, x.newDrive)
                                        : static_cast<uint8_t>(s.drive);
        RawHostDriveList list = s.list;
        if (exchanged) {
            for (size_t i = 0; i < list.Count(); ++i) {
                HostDriveEntry e = list.Entry(i);
                e.setBaseNumber(drive);
                e.setHostNumber(Exchanged(e.hostNumber(), x.oldHost, x.newHost));
                list.SetEntry(i, e);
            }
        }
        const ResultCode rc = WriteRawHostDriveList(controller, drive, list);
        if (rc != RESULT_OK && first == RESULT_OK) first = rc;
    }
    return first;
}

// Whether an array drive is among the drives whose numbers are exchanged: then the array's
// request makes the exchange.
bool ExchangeTouchesArray(const CController& c, const CHostDrive& h, int32_t other, uint8_t newDrive) {
    bool array = h.baseKind == HOST_BASE_ARRAY || c.logicalDrives[static_cast<size_t>(h.logicalIndex)].arrayIndex >= 0;
    if (other >= 0 && c.logicalDrives[static_cast<size_t>(other)].arrayIndex >= 0) array = true;
    if (c.FindArrayDrive(newDrive) >= 0) array = true;
    return array;
}

// The lists that move: this drive's, the other drive's, and the list of the drive that
// carries a host drive of the new number (that host drive takes the old number).
std::vector<uint16_t> ListsConcerned(const CController& c, const NumberExchange& x, int32_t other) {
    std::vector<uint16_t> concerned = {x.oldDrive};
    auto concern = [&](uint16_t drive) {
        if (std::find(concerned.begin(), concerned.end(), drive) == concerned.end()) concerned.push_back(drive);
    };
    if (other >= 0) concern(x.newDrive);
    const int32_t holder = c.FindHostDrive(x.newHost);
    if (holder >= 0) {
        // Another controller's host drive names a base of that controller: no list of ours.
        const CHostDrive& h = c.hostDrives[static_cast<size_t>(holder)];
        const bool foreign = h.ownerWord == -1 && h.clusterType == CLUSTER_SHARED;
        if (!foreign) concern(h.entry.baseNumber());
    }
    return concerned;
}

// Takes the host drives of the concerned lists off, each list kept in `saved` before anything
// of it goes; a failure writes back what was taken off and is the result.
ResultCode TakeOffLists(uint16_t controller, const std::vector<uint16_t>& concerned, std::vector<SavedList>& saved,
                        const NumberExchange& x) {
    for (const uint16_t drive : concerned) {
        SavedList s{drive, {}};
        // A drive without host drives has no list to move.
        if (ReadRawHostDriveList(controller, drive, s.list) != RESULT_OK || s.list.Count() == 0) continue;
        // Kept before anything of it is taken off: a list half removed is written back whole.
        saved.push_back(s);
        for (size_t i = 0; i < s.list.Count(); ++i) {
            const uint8_t host = s.list.Entry(i).hostNumber();
            const ResultCode rc = ctrlaccess::RemoveHostDrive(controller, host, ADDRESS_CONTROLLER);
            if (rc != RESULT_OK) {
                (void)WriteBack(controller, saved, false, x);
                return rc;
            }
        }
    }
    return RESULT_OK;
}

// Exchanges the two drive numbers and puts the lists back: as they were when the exchange is
// refused, else under the exchanged numbers. The exchange has taken effect even when the
// save fails: the lists follow it, and the save's refusal is the result. A base drive that
// has the new number already has no drive exchange: only the host drive numbers change.
ResultCode ExchangeNumbers(CController& c, uint16_t controller, bool array, const NumberExchange& x,
                           std::vector<SavedList>& saved) {
    ResultCode save = RESULT_OK;
    if (x.oldDrive != x.newDrive) {
        auto value = ValueBlock(x.newDrive);
        const ResultCode rc = array ? ctrlaccess::WriteArrayOp19(controller, x.oldDrive, ADDRESS_CONTROLLER, value)
                                    : ctrlaccess::WriteDriveOp06(controller, x.oldDrive, ADDRESS_CONTROLLER, value);
        if (rc != RESULT_OK) {
            (void)WriteBack(controller, saved, false, x);
            return rc;
        }
        if (!array) save = SaveControllerConfiguration(c);
    }
    const ResultCode back = WriteBack(controller, saved, true, x);
    return save != RESULT_OK ? save : back;
}

}  // namespace

bool CHostDrive::ChangeNumber(int32_t newNumber, bool rescan) {
    if (controller == nullptr || !HoldsIndex(controller->logicalDrives, logicalIndex)) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    if (newNumber == number) {
        status = RESULT_OK;
        return true;
    }
    if (newNumber < 0 || newNumber > 0xFF) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& c = *controller;
    const auto to = static_cast<uint8_t>(newNumber);
    const NumberExchange x{entry.baseNumber(), to, static_cast<uint8_t>(number), to};
    const uint16_t controllerNo = WireNumber(controllerNumber);
    const int32_t other = x.oldDrive == x.newDrive ? -1 : c.FindLogicalDrive(x.newDrive);
    const bool array = ExchangeTouchesArray(c, *this, other, x.newDrive);

    std::vector<SavedList> saved;
    if (HasHostDriveLists(c)) {
        status = TakeOffLists(controllerNo, ListsConcerned(c, x, other), saved, x);
        if (status != RESULT_OK) return false;
    }
    status = ExchangeNumbers(c, controllerNo, array, x, saved);
    if (status != RESULT_OK) return false;
    if (rescan) return RescanAfterChange(c, false) == RESULT_OK;
    return true;
}

}  // namespace model
