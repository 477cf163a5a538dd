// The logical drive's operations on its own configuration: name, removal, identification,
// host drive, RAID-1 members, array capacity and the device record patch.
#include <algorithm>
#include <span>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/drives/array_drive.h"
#include "model/drives/array_drive_host_drives.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/logical_drive.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::PutU16;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

// Each change to the logical drive goes out as a firmware request that names the controller and
// the drive, and the outcome is left in `status`. The steps of a method run in a fixed order and
// stop at the first failure; steps already done are not undone here. Renaming, removal and RAID-1
// joining save the controller configuration once their requests have succeeded. `members` and
// `selected` hold indices into the controller's device and logical drive lists, not drive numbers,
// so they are range-checked before use. The rescan is the caller's choice and comes last.
bool CLogicalDrive::SetName(std::string_view name) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    auto field = NameField(name);
    status = ctrlaccess::WriteLogicalDriveOp0F(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, field);
    if (status != RESULT_OK) return false;
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    // The name is written and saved by now, so a false from here concerns the refresh alone.
    return Refresh();
}

// The host drives on the drive go first, then the drive, then the configuration is saved. If the
// removal of the drive is refused, its host drives are already gone and this function does not
// save.
ResultCode RemoveLogicalDriveConfiguration(const CController& c, uint16_t drive) {
    ResultCode rc = RemoveHostDrivesOn(c, drive);
    if (rc != RESULT_OK) return rc;
    rc = ctrlaccess::RemoveLogicalDrive(WireNumber(c.number), drive, ADDRESS_CONTROLLER);
    if (rc != RESULT_OK) return rc;
    return SaveControllerConfiguration(c);
}

bool CLogicalDrive::Remove(bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    status = RemoveLogicalDriveConfiguration(*controller, number);
    if (status != RESULT_OK) return false;
    // The rescan's outcome reaches the caller only as the return value; it is not stored in
    // `status`.
    if (rescan) return RescanAfterChange(*controller, false) == RESULT_OK;
    return true;
}

bool CLogicalDrive::Identify() {
    // The request names its channel by the first entry: a drive without disks has none.
    if (controller == nullptr || members.empty()) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // One head and one entry per member: three disks need kHeadSize plus three times kEntrySize.
    // The zero fill defines the bytes that the Put helpers leave alone.
    std::vector<uint8_t> request(IdentifyRequest::kHeadSize + IdentifyRequest::kEntrySize * members.size(), 0);
    PutIdentifyHead(request, static_cast<uint32_t>(members.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        const int32_t index = members[i];
        // A single index out of range refuses the whole request before it is sent, so no part of
        // the drive is identified alone.
        if (index < 0 || static_cast<size_t>(index) >= controller->devices.size()) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        const CDevice& disk = controller->devices[static_cast<size_t>(index)];
        PutIdentifyEntry(request, i, disk.channel, disk.targetId, disk.lun);
    }
    status = ctrlaccess::ReadDeviceOp54(WireNumber(controllerNumber), request);
    return status == RESULT_OK;
}

bool CLogicalDrive::CreateHostDrive(uint16_t hostNumber) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // The reserve depends on the disk format, so it is worked out for this drive's own members at
    // each call.
    const uint32_t reserve = HostDriveReserve(*controller, HasOldDiskFormat());
    // A RAID-1 member's host drive carries the RAID-1 drive's name.
    const std::string_view name = mirrorIndex < 0 ? record.name() : record.chainName();
    // The request takes the host number as one byte: callers must keep it below 256, as 256 would
    // arrive as 0.
    status = WriteNewHostDrive(*controller, name, record.capacity(), reserve, static_cast<uint8_t>(hostNumber), number);
    return status == RESULT_OK;
}

// Unlike CreateHostDrive, this takes the full capacity without asking HostDriveReserve, and writes
// a list it builds itself.
bool CLogicalDrive::CreateWholeHostDrive(uint16_t hostNumber) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // The list holds the drive number as a byte, while the request below carries it in full.
    const auto base = static_cast<uint8_t>(number);
    std::vector<uint8_t> list = HostDriveListOf(record.name(), record.capacity(), 0, record.capacity(),
                                                static_cast<uint8_t>(hostNumber), base, CLUSTER_NONE);
    status = ctrlaccess::WriteHostDriveList(WireNumber(controller->number), number, ADDRESS_CONTROLLER, list);
    return status == RESULT_OK;
}

// Joins the selected drives to this one, which becomes their master. The configuration is saved
// once after the last join, so a failure midway leaves earlier components joined and returns
// before that save.
bool CLogicalDrive::AddMirrorComponents(bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const uint16_t controllerNo = WireNumber(controllerNumber);
    bool first = true;
    for (const int32_t index : selected) {
        if (index < 0 || static_cast<size_t>(index) >= controller->logicalDrives.size()) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        const uint16_t component = controller->logicalDrives[static_cast<size_t>(index)].number;
        // The component's host drives must be gone before it becomes part of the RAID-1 drive.
        status = RemoveHostDrivesOn(*controller, component);
        if (status != RESULT_OK) return false;
        // The request is addressed to the component and carries the master as its value: with this
        // drive 2 and component 5, it goes to 5 with 2 in the block.
        auto master = ValueBlock(number);
        status = ctrlaccess::AddMirrorComponent(controllerNo, component, ADDRESS_CONTROLLER, master);
        if (status != RESULT_OK) return false;
        // The name is written once, after the first join has succeeded. An empty selection writes
        // no name but still reaches the save.
        if (first) {
            // The RAID-1 drive is named after its master.
            auto field = NameField(record.name());
            status = ctrlaccess::WriteLogicalDriveName(controllerNo, number, ADDRESS_CONTROLLER, field);
            if (status != RESULT_OK) return false;
            first = false;
        }
    }
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    if (rescan) return RescanAfterChange(*controller, true) == RESULT_OK;
    return true;
}

// Fits only when this drive's number is also the array's. BuildArray returns the number to use,
// which CreateArray passes on instead.
bool CLogicalDrive::CreateArrayHostDrive(bool rescan) { return CreateArrayHostDriveFor(number, rescan); }

bool CLogicalDrive::CreateArrayHostDriveFor(uint16_t arrayNumber, bool rescan) {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    // Without host drive lists nothing is created: the method goes straight to the optional rescan
    // and leaves `status` as it was.
    if (HasHostDriveLists(*controller)) {
        // A local array object supplies the name, capacity and component numbers; its own `status`
        // must be good before its record is used.
        CArrayDrive array(controllerNumber, arrayNumber, controller, true);
        if (array.status != RESULT_OK) {
            status = array.status;
            return false;
        }
        // The array's components: this drive and those it was built from.
        bool oldFormat = HasOldDiskFormat();
        // One drive of the old format is enough to set the reserve for the whole array. Indices
        // out of range are passed over here, not refused.
        for (const int32_t index : selected)
            if (index >= 0 && static_cast<size_t>(index) < controller->logicalDrives.size())
                oldFormat = oldFormat || controller->logicalDrives[static_cast<size_t>(index)].HasOldDiskFormat();
        const uint32_t reserve = HostDriveReserve(*controller, oldFormat);
        // The array's own number, unless the scan found it on a drive outside the array.
        std::vector<uint16_t> components;
        for (size_t i = 0; i < array.record.Components(); ++i) components.push_back(array.record.ComponentNumber(i));
        const uint16_t hostNumber = NewArrayHostNumber(*controller, arrayNumber, components);
        // No usable host number is reported as lack of space, before any host drive is written.
        if (hostNumber == NO_DRIVE_NUMBER) {
            status = AbsResult(ABS_NO_FREE_SPACE);
            return false;
        }
        status = WriteNewHostDrive(*controller, array.record.name(), array.record.capacity(), reserve,
                                   static_cast<uint8_t>(hostNumber), arrayNumber);
        if (status != RESULT_OK) return false;
    }
    if (rescan) return RescanAfterChange(*controller, true) == RESULT_OK;
    return true;
}

// The two results have different sources: `current` comes from the array record, `reachable` from
// a request of its own. If the record cannot be had, neither is set; if the second request fails,
// `current` is still valid and `reachable` must be ignored.
bool CLogicalDrive::GetArrayCapacity(uint32_t& reachable, uint32_t& current) {
    CArrayDrive array(controllerNumber, number, controller, true);
    if (array.status != RESULT_OK) {
        status = array.status;
        return false;
    }
    current = array.record.capacity();
    std::array<uint8_t, VALUE_BLOCK_SIZE> value{};
    status = ctrlaccess::ReadArrayOp2C(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, value);
    reachable = ctrlaccess::GetU32(value, VALUE_BLOCK_WORD_AT);
    return status == RESULT_OK;
}

bool CLogicalDrive::SetArrayCapacity(uint32_t sectors) {
    // No capacity asks for no change.
    if (sectors == 0) {
        status = RESULT_OK;
        return true;
    }
    auto value = ValueBlock(sectors);
    status = ctrlaccess::WriteArrayOp2D(WireNumber(controllerNumber), number, ADDRESS_CONTROLLER, value);
    return status == RESULT_OK;
}

// Sends one patch request per member disk, in member order. A refusal ends the loop, and the disks
// before it keep their patch.
bool CLogicalDrive::PatchDevices() {
    if (controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const uint16_t controllerNo = WireNumber(controllerNumber);
    using Patch = DeviceStatePatch;
    const uint8_t format = HasClusterData(FirmwareMinor(*controller)) ? Patch::kFormatNew : Patch::kFormatOld;
    // A drive without members sends nothing and must report success, not the status of an earlier
    // call.
    status = RESULT_OK;
    for (const int32_t index : members) {
        if (index < 0 || static_cast<size_t>(index) >= controller->devices.size()) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        const CDevice& disk = controller->devices[static_cast<size_t>(index)];
        // The buffer is built anew for each disk, so no field of the previous disk can remain in
        // it.
        std::vector<uint8_t> request(ctrlaccess::DEVICE_OP27_DATA_AT + Patch::kSize, 0);
        PutU16(request, ctrlaccess::DEVICE_OP27_CONTROLLER_AT, controllerNo);
        PutU16(request, ctrlaccess::DEVICE_OP27_CHANNEL_AT, static_cast<uint16_t>(disk.channel));
        PutU16(request, ctrlaccess::DEVICE_OP27_POSITION_AT, static_cast<uint16_t>(disk.index));
        PutU16(request, ctrlaccess::DEVICE_OP27_LENGTH_AT, static_cast<uint16_t>(Patch::kSize));
        // The span is a view into `request`: what is written to it lands behind the request
        // header. `request` must not be resized while it is in use.
        const std::span<uint8_t> patch = std::span(request).subspan(ctrlaccess::DEVICE_OP27_DATA_AT);
        PutU32(patch, Patch::kDriverWordAt, controller->driverWord);
        PutU32(patch, Patch::kPatchesAt, 1);
        patch[Patch::kFormatAt] = format;
        const ctrlaccess::DeviceLocation location{controllerNo, 0, static_cast<uint8_t>(disk.channel),
                                                  static_cast<uint16_t>(disk.index)};
        // The refusal is the result: a caller must see which patch failed and why.
        status = ctrlaccess::WriteDeviceOp27(location, request);
        if (status != RESULT_OK) return false;
    }
    return true;
}

// The firmware decides first. Without cluster data every disk counts as old; with it, but below
// build FIRMWARE_BUILD_DISK_FORMAT, none does. Only from that build on are the disks' own
// parameters asked, and one old disk makes the whole drive old.
bool CLogicalDrive::HasOldDiskFormat() const {
    if (controller == nullptr) return false;
    if (!HasClusterData(FirmwareMinor(*controller))) return true;
    if (FirmwareBuild(*controller) < FIRMWARE_BUILD_DISK_FORMAT) return false;
    return std::any_of(members.begin(), members.end(), [&](int32_t index) {
        // An index out of range counts as a disk that is not old.
        return index >= 0 && static_cast<size_t>(index) < controller->devices.size() &&
               controller->devices[static_cast<size_t>(index)].params.oldDiskFormat() == 1;
    });
}

}  // namespace model
