// The RAID-1 drive's operations: name, hot fix pool access, members added and removed, pool
// hot fix drives, build progress, identification and the error record.
#include <algorithm>
#include <set>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/array_record.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/drive_geometry.h"
#include "model/drives/host_drive.h"
#include "model/drives/mirror_drive.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

constexpr int32_t kProgressMode = 2;
constexpr uint32_t kProgressQuery = 3;
// From x.30 the host drives carry cluster mount bits and disks may have the new format.

// A free drive number not yet handed out in this operation: the builders' numbers less
// those already given, picked by the controller's rule.
uint16_t PickUnused(const CController& c, const std::set<int32_t>& given, uint16_t start) {
    // Works from the controller's builder list minus `given`, because a number handed out earlier
    // in the same operation may still be listed there. With builders 4, 5 and 7 and 4 already
    // given, the candidates are 5 and 7.
    std::vector<int32_t> free;
    for (const CDriveBuilder& b : c.builders)
        if (given.count(b.number) == 0) free.push_back(b.number);
    std::sort(free.begin(), free.end());
    return PickFreeNumber(free, start);
}

// Takes each member out of its mirror under a free number of its own (two members never
// share one), then removes the freed drive or gives it a host drive of its own. False, with
// the failure in `status`, at the first step that fails.
bool TakeOutMembers(CController& c, int32_t controllerNumber, const std::vector<uint16_t>& members, bool remove,
                    ResultCode& status) {
    const uint16_t controllerNo = WireNumber(controllerNumber);
    std::set<int32_t> given;
    // There is no previous pick yet. Later rounds start one above the last number, so after 5 the
    // search starts at 6.
    uint16_t start = NO_DRIVE_NUMBER;
    for (const uint16_t member : members) {
        const uint16_t freed = PickUnused(c, given, start);
        // The operation stops here, and what was done for earlier members stands.
        if (freed == NO_DRIVE_NUMBER) {
            status = AbsResult(ABS_NO_FREE_SPACE);
            return false;
        }
        given.insert(freed);
        start = static_cast<uint16_t>(freed + 1);
        // The request is addressed to the member's present number, and the block carries the
        // number it gets once it is out of the mirror.
        auto data = ValueBlock(freed);
        status = ctrlaccess::RemoveMirrorComponent(controllerNo, member, ADDRESS_CONTROLLER, data);
        if (status != RESULT_OK) return false;
        if (remove) {
            // From this point the drive goes by its new number, so the removal must name `freed`
            // and not `member`.
            status = ctrlaccess::RemoveLogicalDrive(controllerNo, freed, ADDRESS_CONTROLLER);
            if (status != RESULT_OK) return false;
        } else if (HasHostDriveLists(c)) {
            // A local object built for the new number makes the host drive request. Its
            // constructor cannot return a failure, so `status` is tested before CreateHostDrive is
            // called.
            CLogicalDrive single(controllerNumber, freed, DriveTableEntry{}, &c, true);
            if (single.status != RESULT_OK || !single.CreateHostDrive(freed)) {
                status = single.status;
                return false;
            }
        }
    }
    return true;
}

// After every member went: the master goes too when removing, and the last redundant
// drive gives back the pool's hot fix drives.
bool EndWholeMirror(CController& c, int32_t masterNumber, bool remove, bool lastRedundant, ResultCode& status) {
    if (remove) {
        // The master is looked up by number at this late point, after the other members have left.
        // If it is not in the array the step is skipped and does not count as a failure.
        const int32_t master = c.FindLogicalDrive(masterNumber);
        if (master >= 0) {
            CLogicalDrive& drive = c.logicalDrives[static_cast<size_t>(master)];
            if (!drive.Remove(false)) {
                status = drive.status;
                return false;
            }
        }
    }
    // The release changes the controller, so its place behind `lastRedundant` matters: swapping
    // the operands would release the pool drives even while another redundant drive could use
    // them.
    if (lastRedundant && !c.ReleasePoolHotFixDrives(remove)) {
        status = c.status;
        return false;
    }
    return true;
}

}  // namespace

// Turns a logical index into a drive of the controller's array. No controller, a negative index
// and an index past the end all give null, so callers need one test. The pointer refers into that
// array and holds only while the array is not rebuilt.
const CLogicalDrive* CMirrorDrive::Member(int32_t logicalIndex) const {
    if (controller == nullptr || logicalIndex < 0 ||
        static_cast<size_t>(logicalIndex) >= controller->logicalDrives.size())
        return nullptr;
    return &controller->logicalDrives[static_cast<size_t>(logicalIndex)];
}

bool CMirrorDrive::IsLastRedundantDrive() const {
    // The size of 1 counts this drive itself, so the answer reflects the controller's lists as
    // they stand, not the firmware's state after a change.
    return controller != nullptr && controller->mirrorDrives.size() == 1 && controller->arrayDrives.empty();
}

std::string_view CMirrorDrive::GetName() const {
    if (controller == nullptr) return {};
    const CLogicalDrive* master = Member(controller->FindLogicalDrive(number));
    // The result is a view and not a copy; a caller that needs the name for longer should copy it.
    return master == nullptr ? std::string_view{} : master->record.name();
}

bool CMirrorDrive::SetName(std::string_view name) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    auto field = NameField(name);
    // The request is addressed by the master's drive number, so the name is written to the master
    // logical drive.
    status = ctrlaccess::WriteLogicalDriveName(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, field);
    if (status != RESULT_OK) return false;
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    // GetName reads the master's record, so that record is refreshed for the new name to show. If
    // the refresh fails the result is false although the name has been written and saved.
    const int32_t master = controller->FindLogicalDrive(number);
    if (master >= 0) {
        CLogicalDrive& drive = controller->logicalDrives[static_cast<size_t>(master)];
        if (!drive.Refresh()) {
            status = drive.status;
            return false;
        }
    }
    return true;
}

bool CMirrorDrive::SetHotFixPoolAccess(bool on) {
    const uint16_t controllerNo = WireNumber(controllerNumber);
    // The same drive number addresses both request forms. When the first form fails its code is
    // overwritten, so `status` ends up with the result of the last form tried.
    status = on ? ctrlaccess::EnableMirrorHotFixAccess(controllerNo, number, ADDRESS_CONTROLLER)
                : ctrlaccess::DisableMirrorHotFixAccess(controllerNo, number, ADDRESS_CONTROLLER);
    if (status != RESULT_OK) {
        // Firmware without the RAID-1 form takes the array form.
        status = on ? ctrlaccess::EnableArrayHotFixAccess(controllerNo, number, ADDRESS_CONTROLLER)
                    : ctrlaccess::DisableArrayHotFixAccess(controllerNo, number, ADDRESS_CONTROLLER);
    }
    if (status != RESULT_OK) return false;
    // Reads the setting back, so `poolAccess` shows what the firmware answers and not what was
    // asked for. A false result can therefore also mean that the switch worked and the reading
    // failed.
    return Refresh();
}

bool CMirrorDrive::AddComponents(bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const uint16_t controllerNo = WireNumber(controllerNumber);
    // An empty selection skips the loop and still saves the configuration.
    for (const int32_t index : selected) {
        const CLogicalDrive* drive = Member(index);
        if (drive == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        // The drive's own host drives go before it joins, since as a member it is reached through
        // the mirror.
        status = RemoveHostDrivesOn(*controller, drive->number);
        if (status != RESULT_OK) return false;
        // The request is addressed to the joining drive, and the block names the mirror by its
        // master's number. RemoveMirrorComponent is addressed the same way, but its block carries
        // a new number for the member.
        auto master = ValueBlock(number);
        status = ctrlaccess::AddMirrorComponent(controllerNo, drive->number, ADDRESS_CONTROLLER, master);
        if (status != RESULT_OK) return false;
    }
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    // The rescan's code goes straight into the return value, and no field of this object is
    // touched after it.
    if (rescan) return RescanAfterChange(*controller, true) == RESULT_OK;
    return true;
}

bool CMirrorDrive::RemoveComponent(bool remove, bool rescan, int32_t position) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& c = *controller;

    // The members to take out, by drive number.
    std::vector<uint16_t> members;
    // Members are gathered as drive numbers before the first change, because the firmware requests
    // take numbers and not indices. With `logicalIndices` 0, 3, 5 and the master at 0, position -1
    // gathers the drives at 3 and 5, while position 1 gathers the one at 3.
    if (position < 0) {
        for (const int32_t index : logicalIndices) {
            const CLogicalDrive* drive = Member(index);
            // The master is left out here because its number addresses the mirror; EndWholeMirror
            // deals with it after the others have gone. An index that does not resolve is passed
            // over.
            if (drive != nullptr && drive->number != number) members.push_back(drive->number);
        }
    } else {
        const CLogicalDrive* drive = static_cast<size_t>(position) < logicalIndices.size()
                                         ? Member(logicalIndices[static_cast<size_t>(position)])
                                         : nullptr;
        // Covers a position past the end of the list as well as a listed index that has no logical
        // drive.
        if (drive == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        members.push_back(drive->number);
    }
    // This and the next value are taken before the first request, so they describe the mirror as
    // it was. One ready and one building member also make two; missing members are not counted.
    const bool twoMembers = readyCount + buildingCount == 2;
    const bool lastRedundant = IsLastRedundantDrive();

    // Failed members are cleared first, and the rescan is held back so that the gathered numbers
    // are used before the controller's lists are read anew.
    if (missingCount != 0 && !RemoveFailedComponents(false)) return false;

    if (!TakeOutMembers(c, controllerNumber, members, remove, status)) return false;
    if (position < 0) {
        if (!EndWholeMirror(c, number, remove, lastRedundant, status)) return false;
    } else if (twoMembers && lastRedundant && !c.ReleasePoolHotFixDrives(false)) {
        status = c.status;
        return false;
    }
    status = SaveControllerConfiguration(c);
    if (status != RESULT_OK) return false;
    if (rescan) return RescanAfterChange(c, true) == RESULT_OK;
    return true;
}

bool CMirrorDrive::RemoveFailedComponents(bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // The request names just the mirror's number; which members count as failed is left to the
    // firmware.
    status = ctrlaccess::RunDriveOp09(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER);
    if (status != RESULT_OK) return false;
    if (IsLastRedundantDrive() && !controller->ReleasePoolHotFixDrives(false)) {
        status = controller->status;
        return false;
    }
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    if (rescan) return RescanAfterChange(*controller, true) == RESULT_OK;
    return true;
}

bool CMirrorDrive::AddHotFix(bool rescan) {
    // The size limit is tested up front because the whole selection goes out in one pool list.
    if (controller == nullptr || selected.size() > POOL_LIST_MAX_ENTRIES) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // The selected indices are all resolved before the first host drive is removed, so a bad index
    // ends the call with nothing changed.
    std::vector<uint16_t> pool;
    for (const int32_t index : selected) {
        const CLogicalDrive* drive = Member(index);
        if (drive == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        pool.push_back(drive->number);
    }
    for (const uint16_t drive : pool) {
        status = RemoveHostDrivesOn(*controller, drive);
        if (status != RESULT_OK) return false;
    }
    std::vector<uint8_t> list = BuildPoolReleaseList(pool);
    const uint16_t controllerNo = WireNumber(controllerNumber);
    // A single request adds the whole list, unlike AddComponents, which sends one for each drive.
    status = ctrlaccess::AddPoolHotFix(controllerNo, list);
    if (status != RESULT_OK) return false;
    status = ctrlaccess::EnableMirrorHotFixAccess(controllerNo, number, ADDRESS_CONTROLLER);
    // The same fallback as in SetHotFixPoolAccess, but without a Refresh after it, so `poolAccess`
    // keeps its earlier value here.
    if (status != RESULT_OK) status = ctrlaccess::EnableArrayHotFixAccess(controllerNo, number, ADDRESS_CONTROLLER);
    if (status != RESULT_OK) return false;
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    if (rescan) return RescanAfterChange(*controller, false) == RESULT_OK;
    return true;
}

bool CMirrorDrive::RemoveHotFix(int32_t logicalIndex, bool remove, bool rescan) {
    const CLogicalDrive* found = Member(logicalIndex);
    // Member also returns null without a controller, which is what makes the dereference of
    // `controller` below valid.
    if (found == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CLogicalDrive& drive = controller->logicalDrives[static_cast<size_t>(logicalIndex)];
    const uint16_t controllerNo = WireNumber(controllerNumber);
    // Room for two entries: the first holds the drive to remove, the second the end mark that
    // closes the list. The remaining bytes stay zero.
    std::array<uint8_t, 2 * POOL_ENTRY_SIZE> list{};
    ctrlaccess::PutU32(list, POOL_ENTRY_DRIVE_AT, drive.number);
    ctrlaccess::PutU32(list, POOL_ENTRY_SIZE + POOL_ENTRY_DRIVE_AT, POOL_LIST_END);
    status = ctrlaccess::RemovePoolHotFix(controllerNo, list);
    if (status != RESULT_OK) return false;
    if (remove) {
        if (!drive.Remove(false)) {
            status = drive.status;
            return false;
        }
    } else if (HasHostDriveLists(*controller)) {
        // Back to a drive of its own, visible to the host when numbers are free for it.
        drive.arrayIndex = -1;
        // An empty builder list is not a failure: the drive then leaves the pool without a host
        // drive and the call goes on.
        if (!controller->builders.empty() && !drive.CreateHostDrive(drive.number)) {
            status = drive.status;
            return false;
        }
    }
    if (rescan) return RescanAfterChange(*controller, false) == RESULT_OK;
    return true;
}

bool CMirrorDrive::BuildProgress(int32_t mode, int32_t& percent, int32_t& state, int32_t& reserved) {
    // `reserved` and `state` are cleared on every path, but `percent` is written only after a
    // successful read, so callers must not use it when `status` shows a failure.
    reserved = 0;
    state = 0;
    if (mode != kProgressMode) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // Decided from the count held in this object, without asking the firmware.
    if (buildingCount == 0) {
        status = AbsResult(ABS_ALREADY_ACTIVE);
        return false;
    }
    // The block carries the query in and the percent out.
    auto value = ValueBlock(kProgressQuery);
    status = ctrlaccess::ReadArrayProgressOp09(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, value);
    if (status != RESULT_OK) return false;
    percent = static_cast<int32_t>(ctrlaccess::GetU32(value, VALUE_BLOCK_WORD_AT));
    // False has two meanings that `status` tells apart: 40 percent gives true, 100 percent gives
    // false with RESULT_OK, and a failed request gives false with its code.
    return percent < 100;
}

bool CMirrorDrive::Identify() {
    if (controller == nullptr || logicalIndices.empty()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    bool all = true;
    // Set before the loop because the loop writes only failures. One bad member does not stop the
    // others from being identified; if two fail, `status` keeps the code of the later one.
    status = RESULT_OK;
    for (const int32_t index : logicalIndices) {
        if (Member(index) == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            all = false;
            continue;
        }
        CLogicalDrive& drive = controller->logicalDrives[static_cast<size_t>(index)];
        if (!drive.Identify()) {
            status = drive.status;
            all = false;
        }
    }
    return all;
}

bool CMirrorDrive::ReadErrorInfo(std::span<uint8_t> record) {
    // Room for the head alone is enough. By the layout given in the header, space for three
    // entries takes 24 + 3 * 12 = 60 bytes.
    if (record.size() < ErrorInfoLayout::kHeadSize) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    status = ctrlaccess::ReadControllerOp6F(WireNumber(controllerNumber), number, record);
    return status == RESULT_OK;
}

// The first host drive on the RAID-1 drive, or null.
static const CHostDrive* FirstHostDrive(const CMirrorDrive& m) {
    // Null covers a missing controller, a mirror without host drives and an index outside the
    // controller's list. Both cluster queries below treat null as a drive that is not shared.
    if (m.controller == nullptr || m.hostDrives.empty()) return nullptr;
    const int32_t hi = m.hostDrives.front();
    if (hi < 0 || static_cast<size_t>(hi) >= m.controller->hostDrives.size()) return nullptr;
    return &m.controller->hostDrives[static_cast<size_t>(hi)];
}

bool CMirrorDrive::IsConfigAllowed() const {
    if (!HasClusterData(FirmwareMinorOf(controller))) return true;
    // A shared cluster drive may only be changed from the node that has it mounted.
    const CHostDrive* h = FirstHostDrive(*this);
    // Refuses just one case: a shared drive that is not mounted here. A mirror with no host drive
    // may be changed.
    return !(h != nullptr && h->clusterType == CLUSTER_SHARED && h->mountedHere == 0);
}

bool CMirrorDrive::IsForeignUnmounted() const {
    if (!HasClusterData(FirmwareMinorOf(controller))) return false;
    const CHostDrive* h = FirstHostDrive(*this);
    // Looks at the owner's mount flag, where IsConfigAllowed looks at this node's, so the two
    // answers can differ for the same drive.
    return h != nullptr && h->clusterType == CLUSTER_SHARED && h->mountedByOwner == 0;
}

bool CMirrorDrive::HasOldDiskFormat() const {
    // Older firmware knows only the old format; builds before the new format never wrote it.
    if (!HasClusterData(FirmwareMinorOf(controller))) return true;
    if (FirmwareBuild(*controller) < FIRMWARE_BUILD_DISK_FORMAT) return false;
    // One member with the old format is enough. Indices that do not resolve are ignored, and an
    // empty list gives false.
    return std::any_of(logicalIndices.begin(), logicalIndices.end(), [&](int32_t index) {
        const CLogicalDrive* member = Member(index);
        return member != nullptr && member->HasOldDiskFormat();
    });
}

}  // namespace model
