// The drive builder's operations: a new logical drive from the collected devices, its
// capacity, and the name and host drive of a new single-disk drive.
#include "model/drives/drive_builder.h"

#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/drives/drive_change_support.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// The pointer goes straight into the controller's device array, so it must not be kept across a
// rescan, which rebuilds the child arrays.
const CDevice* DeviceAt(const CController* controller, int32_t index) {
    if (controller == nullptr || index < 0 || static_cast<size_t>(index) >= controller->devices.size()) return nullptr;
    return &controller->devices[static_cast<size_t>(index)];
}

}  // namespace

std::string NewDiskName(const CDevice& disk) {
    // The prefix, the channel letter and three digits make 7 characters, which fit the 8-byte name
    // field; channel 0 gives 'A'.
    return std::string("PD_") + static_cast<char>('A' + disk.channel) + ZeroPadded(disk.targetId, 3);
}

bool CDriveBuilder::Create(uint16_t kindWord) {
    std::vector<ctrlaccess::BuildDevice> list;
    list.reserve(devices.size());
    // Each index is resolved before the request goes out, so one bad index fails the call with
    // nothing built.
    for (const int32_t index : devices) {
        const CDevice* device = DeviceAt(controller, index);
        if (device == nullptr) {
            status = AbsResult(ABS_INVALID_PARAMETER);
            return false;
        }
        // The request carries the device's own index field, not its position in the controller's
        // array.
        list.push_back({0, static_cast<uint8_t>(device->channel), static_cast<uint16_t>(device->index)});
    }
    status = ctrlaccess::BuildLogicalDrive(WireNumber(controllerNumber), WireNumber(number), kindWord, list);
    return status == RESULT_OK;
}

bool CDriveBuilder::GetCapacity(uint32_t& sectors, uint32_t& copy) {
    std::array<uint8_t, VALUE_BLOCK_SIZE> value{};
    status = ctrlaccess::ReadDriveOp1E(WireNumber(controllerNumber), WireNumber(number), ADDRESS_CONTROLLER, value);
    // The outputs are set before the status is looked at, so they mean a capacity only when the
    // call returns true.
    sectors = ctrlaccess::GetU32(value, VALUE_BLOCK_WORD_AT);
    copy = sectors;
    return status == RESULT_OK;
}

bool CDriveBuilder::SetCapacity(uint32_t sectors) {
    auto value = ValueBlock(sectors);
    status = ctrlaccess::WriteDriveOp1F(WireNumber(controllerNumber), WireNumber(number), ADDRESS_CONTROLLER, value);
    return status == RESULT_OK;
}

bool CDriveBuilder::NameNewDisk(bool rescan) {
    // The name comes from the first device: a builder without one has nothing to name by.
    const CDevice* disk = devices.empty() ? nullptr : DeviceAt(controller, devices.front());
    if (disk == nullptr || controller == nullptr) {
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    const std::string name = NewDiskName(*disk);
    const uint16_t controllerNo = WireNumber(controllerNumber);
    auto field = NameField(name);
    // Name, save and host drive follow in this order, each only when the step before succeeded; a
    // later failure does not undo the earlier steps.
    status = ctrlaccess::WriteLogicalDriveOp0F(controllerNo, WireNumber(number), ADDRESS_CONTROLLER, field);
    if (status != RESULT_OK) return false;
    status = SaveControllerConfiguration(*controller);
    if (status != RESULT_OK) return false;
    if (HasHostDriveLists(*controller)) {
        // The object is made here from the number and an empty table entry, so the controller's
        // arrays need not list the new drive yet. Its status is copied out because it ends with
        // this block.
        CLogicalDrive drive(controllerNumber, WireNumber(number), DriveTableEntry{}, controller, true);
        if (drive.status != RESULT_OK || !drive.CreateHostDrive(WireNumber(number))) {
            status = drive.status;
            return false;
        }
    }
    // The rescan rebuilds the controller's child arrays, and this builder may be in one of them,
    // so the result is returned without touching `status`.
    if (rescan) return RescanAfterChange(*controller, false) == RESULT_OK;
    return true;
}

bool CDriveBuilder::CreateAndName(uint16_t kindWord, bool rescan) {
    // Nothing is named, saved or given a host drive when the drive was not made.
    if (!Create(kindWord)) return false;
    return NameNewDisk(rescan);
}

}  // namespace model
