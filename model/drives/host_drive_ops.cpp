// The host drive's operations on its base drive's host drive list (name, cluster type,
// attributes, size, growth, split and merge), removal, unloading and the cluster channel
// query.
#include <array>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/drive_geometry.h"
#include "model/drives/host_drive.h"
#include "model/drives/host_drive_list_edit.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// Turns megabytes into 512-byte sectors: 3 becomes 3 << 11 = 6144.
constexpr uint32_t kMegabyteShift = 11;

}  // namespace

// The common path of the list edits: reads the base drive's whole list, finds this drive's
// position in it, lets `edit` change the copy in memory, and writes the list back. `edit` gets the
// list and that position and answers a result code; anything but RESULT_OK ends the call before
// the write, so a refused edit leaves the controller's list as it was, even if the copy is half
// changed.
template <class Edit>
bool CHostDrive::EditList(bool rescan, Edit edit) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const uint16_t controllerNo = WireNumber(controllerNumber);
    const uint16_t base = entry.baseNumber();
    RawHostDriveList list;
    status = ReadRawHostDriveList(controllerNo, base, list);
    if (status != RESULT_OK) return false;
    // The position is looked up in the list just read, so it fits this copy only. An edit that
    // inserts or erases entries moves the later ones.
    const int32_t self = list.Find(static_cast<uint8_t>(number));
    if (self < 0) {
        // Not listed: nothing of the list is ours to write.
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    status = edit(list, static_cast<size_t>(self));
    if (status != RESULT_OK) return false;
    status = WriteRawHostDriveList(controllerNo, base, list);
    if (status != RESULT_OK) return false;
    // The rescan comes last because this object may no longer be the controller's afterwards;
    // `status` is settled before it and no member is used after it.
    if (rescan) return RescanAfterChange(*controller, true) == RESULT_OK;
    return true;
}

// Capacity of the array or logical drive that carries the base number. A base that is not found
// counts as 0, which makes Grow refuse any amount, since nothing fits into 0 sectors.
uint64_t CHostDrive::BaseCapacity() const {
    if (controller == nullptr) return 0;
    if (baseKind == HOST_BASE_ARRAY) {
        const int32_t array = controller->FindArrayDrive(entry.baseNumber());
        return array < 0 ? 0 : controller->arrayDrives[static_cast<size_t>(array)].record.capacity();
    }
    const int32_t logical = controller->FindLogicalDrive(entry.baseNumber());
    return logical < 0 ? 0 : controller->logicalDrives[static_cast<size_t>(logical)].record.capacity();
}

bool CHostDrive::SetName(std::string_view name, bool rescan) {
    // Without host drive lists there is no entry to change: the call succeeds, sends nothing and
    // leaves `status` alone. A null controller passes this test and is refused in EditList.
    if (controller != nullptr && !HasHostDriveLists(*controller)) return true;
    return EditList(rescan, [&](RawHostDriveList& list, size_t self) {
        HostDriveEntry e = list.Entry(self);
        e.setName(name);
        list.SetEntry(self, e);
        return RESULT_OK;
    });
}

bool CHostDrive::SetClusterType(uint8_t type, bool rescan) {
    if (controller != nullptr && !HasHostDriveLists(*controller)) return true;
    // The cluster type is the list's: it applies to every host drive of the base drive.
    return EditList(rescan, [&](RawHostDriveList& list, size_t) {
        // The byte lies in the head of the list, not in an entry, so the position is not needed.
        // EditList still demands that this drive is listed.
        list.buffer[HOST_LIST_CLUSTER_TYPE_AT] = type;
        return RESULT_OK;
    });
}

bool CHostDrive::SetAttribute(uint8_t mask, uint8_t value, bool rescan) {
    if (controller != nullptr && !HasHostDriveLists(*controller)) return true;
    return EditList(rescan, [&](RawHostDriveList& list, size_t self) {
        HostDriveEntry e = list.Entry(self);
        // Only the bits in `mask` change. Attributes 0x0A with mask 0x03 and value 0x01 give 0x08
        // | 0x01 = 0x09.
        e.setAttributes(static_cast<uint8_t>((e.attributes() & ~mask) | (value & mask)));
        list.SetEntry(self, e);
        return RESULT_OK;
    });
}

bool CHostDrive::SetSize(uint32_t sizeInSectors, bool rescan) {
    return EditList(rescan, [&](RawHostDriveList& list, size_t self) {
        HostDriveEntry e = list.Entry(self);
        e.setSize(sizeInSectors);
        list.SetEntry(self, e);
        return RESULT_OK;
    });
}

// Adds a second host drive on the same base drive, in one of two ways. With `keepSize` this drive
// stays as it is and `amount` is the size of the new one, placed right behind it. Without it
// `amount` becomes this drive's own size and the new drive takes the rest up to the end of the
// base drive.
bool CHostDrive::Grow(uint32_t amount, bool rescan, bool inSectors, bool keepSize) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    if (controller->builders.empty()) {
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    // Widened to 64 bits before the shift: 2097152 megabytes are 2^32 sectors, which 32 bits would
    // turn into 0.
    const uint64_t sectorsWanted = inSectors ? uint64_t{amount} : uint64_t{amount} << kMegabyteShift;
    const uint64_t baseSize = BaseCapacity();
    // The new host drive's number is settled before the list is read, so running out of numbers
    // costs no list request.
    const uint16_t newNumber = controller->PickDriveGroup(NO_DRIVE_NUMBER);
    if (newNumber == NO_DRIVE_NUMBER) {
        status = AbsResult(ABS_NO_FREE_SPACE);
        return false;
    }
    return EditList(rescan, [&](RawHostDriveList& list, size_t self) -> ResultCode {
        // A full list takes no entry, and no drive takes more than the base drive has left.
        if (list.Count() >= list.Room()) return AbsResult(ABS_NO_FREE_SPACE);
        HostDriveEntry mine = list.Entry(self);
        const uint64_t start = mine.start();
        HostDriveEntry added;
        added.setHostNumber(static_cast<uint8_t>(newNumber));
        added.setBaseNumber(mine.baseNumber());
        if (keepSize) {
            const uint64_t from = start + mine.size();
            // The new drive may end exactly at the end of the base. Base 10000, this drive at 1000
            // with 2000 sectors, 3000 wanted: the new one starts at 3000 and ends at 6000, which
            // fits.
            if (sectorsWanted == 0 || from + sectorsWanted > baseSize) return AbsResult(ABS_NO_FREE_SPACE);
            added.setStart(static_cast<uint32_t>(from));
            added.setSize(static_cast<uint32_t>(sectorsWanted));
        } else {
            // Here equality is refused too, as it would leave the new drive no sectors. With base
            // 10000, start 1000 and 3000 wanted, this drive shrinks or grows to 3000 and the new
            // one gets start 4000 and size 6000.
            if (sectorsWanted == 0 || start + sectorsWanted >= baseSize) return AbsResult(ABS_NO_FREE_SPACE);
            mine.setSize(static_cast<uint32_t>(sectorsWanted));
            added.setStart(static_cast<uint32_t>(start + sectorsWanted));
            added.setSize(static_cast<uint32_t>(baseSize - start - sectorsWanted));
            list.SetEntry(self, mine);
        }
        if (!list.InsertAfter(self, added)) return AbsResult(ABS_NO_FREE_SPACE);
        return RESULT_OK;
    });
}

// Merges this drive with a neighbour on the same base drive. A neighbour behind it is preferred,
// even when one before it is nearer. The entry with the lower start survives with its own number
// and name, so when only an earlier neighbour exists it is this drive's entry that goes.
bool CHostDrive::SplitMerge(bool rescan) {
    return EditList(rescan, [&](RawHostDriveList& list, size_t self) -> ResultCode {
        const HostDriveEntry mine = list.Entry(self);
        // Summed in 64 bits so that an end beyond the 32-bit range does not wrap and make a later
        // entry look like an earlier one.
        const uint64_t myEnd = uint64_t{mine.start()} + mine.size();
        // The nearest entry after this drive, else the nearest before it.
        int32_t after = -1;
        int32_t before = -1;
        for (size_t i = 0; i < list.Count(); ++i) {
            if (i == self) continue;
            const HostDriveEntry e = list.Entry(i);
            if (e.start() >= myEnd && (after < 0 || e.start() < list.Entry(static_cast<size_t>(after)).start()))
                after = static_cast<int32_t>(i);
            if (uint64_t{e.start()} + e.size() <= mine.start() &&
                (before < 0 || e.start() > list.Entry(static_cast<size_t>(before)).start()))
                before = static_cast<int32_t>(i);
        }
        const size_t earlier = after >= 0 ? self : static_cast<size_t>(before);
        const size_t later = after >= 0 ? static_cast<size_t>(after) : self;
        // Must come before the entries are read: with no neighbour at all, `earlier` holds a
        // converted -1, which is no position.
        if (after < 0 && before < 0) return AbsResult(ABS_NOT_SUPPORTED);
        // The earlier drive absorbs the later one and the gap between them.
        HostDriveEntry first = list.Entry(earlier);
        const HostDriveEntry second = list.Entry(later);
        // The size runs from the first start to the second end. Entries at 0 with 1000 sectors and
        // at 1500 with 500 give 1500 + 500 - 0 = 2000, the gap of 500 included.
        first.setSize(second.start() + second.size() - first.start());
        list.SetEntry(earlier, first);
        list.Erase(later);
        return RESULT_OK;
    });
}

// The array drive the host drive lies on: the array of its base number, else the array
// its base logical drive is a component of; null when it lies on none.
static CArrayDrive* BaseArray(CController& c, const CHostDrive& h, const CLogicalDrive& logical) {
    // The base number decides first; the component link counts only when no array has that number.
    // The result points into the controller's own vector, so it must not be kept across a rescan.
    const int32_t byNumber = c.FindArrayDrive(h.entry.baseNumber());
    if (byNumber >= 0) return &c.arrayDrives[static_cast<size_t>(byNumber)];
    if (logical.arrayIndex >= 0 && static_cast<size_t>(logical.arrayIndex) < c.arrayDrives.size())
        return &c.arrayDrives[static_cast<size_t>(logical.arrayIndex)];
    return nullptr;
}

bool CHostDrive::Remove(bool rescan, bool clearEnclosure) {
    if (controller == nullptr || logicalIndex < 0 ||
        static_cast<size_t>(logicalIndex) >= controller->logicalDrives.size()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CController& c = *controller;
    CLogicalDrive& logical = c.logicalDrives[static_cast<size_t>(logicalIndex)];
    // The base drive goes down to its disks, whatever kind it is. Each removal rescans
    // itself when asked, after which this object is no longer the controller's: nothing of
    // it is touched then.
    if (logical.arrayIndex >= 0 || baseKind == HOST_BASE_ARRAY) {
        CArrayDrive* array = BaseArray(c, *this, logical);
        // A base marked as an array without an array to match ends here; it must not fall through
        // to the removal of a single drive.
        if (array == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        // Slots are freed while the disks still belong to the drive; a refusal stops here,
        // before anything is removed.
        if (clearEnclosure && !array->ClearEnclosureSlots()) {
            status = array->status;
            return false;
        }
        if (!array->Remove(true, false)) {
            status = array->status;
            return false;
        }
        status = array->status;
    } else if (logical.mirrorIndex >= 0 && static_cast<size_t>(logical.mirrorIndex) < c.mirrorDrives.size()) {
        CMirrorDrive& mirror = c.mirrorDrives[static_cast<size_t>(logical.mirrorIndex)];
        if (clearEnclosure && !mirror.ClearEnclosureSlots()) {
            status = mirror.status;
            return false;
        }
        const bool ok = mirror.RemoveComponent(true, false, -1);
        // Copied before the outcome is tested, so `status` tells the mirror's result in both
        // cases, and before the rescan, after which the reference must not be used.
        status = mirror.status;
        if (!ok) return false;
    } else {
        const bool ok = logical.Remove(false);
        status = logical.status;
        if (!ok) return false;
    }
    if (rescan) return RescanAfterChange(c, false) == RESULT_OK;
    return true;
}

bool CHostDrive::Unload(bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    status = ctrlaccess::RunDriveOp0A(WireNumber(controllerNumber), static_cast<uint16_t>(number), ADDRESS_CONTROLLER);
    if (status != RESULT_OK) return false;
    // The unload has already been accepted at this point, so a false from here on does not mean
    // that the drive is still loaded.
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    if (rescan) return RescanAfterChange(*controller, false) == RESULT_OK;
    return true;
}

bool CHostDrive::IsOnClusterChannel(uint8_t& onCluster) {
    // Cleared first, so that each failing path, and a controller without drive maintenance, leaves
    // 0 behind. Only the return value tells a failure from a plain no.
    onCluster = 0;
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    if (!UsesDriveMaintenance(*controller)) {
        status = RESULT_OK;
        return true;
    }
    std::array<uint8_t, ClusterChannelAnswer::kSize> answer{};
    status = ctrlaccess::WriteHostDriveOp05(WireNumber(controllerNumber), static_cast<uint32_t>(number), answer);
    if (status != RESULT_OK) return false;
    onCluster = answer[ClusterChannelAnswer::kOnClusterAt];
    return true;
}

// Passes the request to whatever the host drive lies on, chosen in the same order as in Remove:
// array, then RAID-1 drive, then the single logical drive. The status of the object that did the
// work becomes this drive's.
bool CHostDrive::Identify() {
    if (controller == nullptr || logicalIndex < 0 ||
        static_cast<size_t>(logicalIndex) >= controller->logicalDrives.size()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    CLogicalDrive& logical = controller->logicalDrives[static_cast<size_t>(logicalIndex)];
    if (logical.arrayIndex >= 0 || baseKind == HOST_BASE_ARRAY) {
        CArrayDrive* array = BaseArray(*controller, *this, logical);
        if (array == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        const bool ok = array->Identify();
        status = array->status;
        return ok;
    }
    if (logical.mirrorIndex >= 0 && static_cast<size_t>(logical.mirrorIndex) < controller->mirrorDrives.size()) {
        CMirrorDrive& mirror = controller->mirrorDrives[static_cast<size_t>(logical.mirrorIndex)];
        const bool ok = mirror.Identify();
        status = mirror.status;
        return ok;
    }
    const bool ok = logical.Identify();
    status = logical.status;
    return ok;
}

}  // namespace model
