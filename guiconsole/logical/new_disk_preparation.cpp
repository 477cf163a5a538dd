/*
 * Turns free disks into single-disk logical drives in two passes: the first brings the disks to
 * the wanted format, the second builds a drive from each through the builder at the same position.
 * The number of builders is tested before either pass, so a request for too many disks ends with
 * nothing sent. The result carries the numbers of the drives made so far and, after a failure, the
 * status of the device or builder that failed.
 */
#include "guiconsole/logical/new_disk_preparation.h"

#include "guiconsole/logical/disk_initialisation.h"
#include "model/abs_codes.h"
#include "model/controller/child_index.h"
#include "model/controller/config_change.h"
#include "model/controller/firmware_builds.h"

namespace guiconsole {
namespace {

constexpr uint16_t kSingleDiskKind = 0;

}  // namespace

uint8_t WantedDiskFormat(const model::CController& controller, bool driveHasOldFormat) {
    return model::FirmwareBuild(controller) >= model::FIRMWARE_BUILD_DISK_FORMAT && !driveHasOldFormat ? kNewDiskFormat
                                                                                                       : kOldDiskFormat;
}

ctrlaccess::ResultCode CheckDriveBuilders(const model::CController& controller, size_t diskCount) {
    return diskCount > controller.builders.size() ? model::AbsResult(model::ABS_NO_FREE_SPACE) : 0;
}

NewDiskPreparation PrepareNewDisks(model::CController& controller, std::span<const int32_t> devices, uint8_t format,
                                   bool refresh) {
    NewDiskPreparation out;
    // Tested here as well as by the callers, because the second pass indexes builders[i] with no
    // range test of its own.
    if (const ctrlaccess::ResultCode refused = CheckDriveBuilders(controller, devices.size())) {
        out.failure = NewDiskPreparation::Failure::Builder;
        out.status = refused;
        return out;
    }
    for (const int32_t index : devices) {
        model::CDevice* found = model::ChildAt(controller.devices, index);
        if (!found) {
            out.failure = NewDiskPreparation::Failure::Disk;
            out.status = model::AbsResult(model::ABS_INVALID_PARAMETER);
            return out;
        }
        model::CDevice& disk = *found;
        // A failure at the second of three disks returns with no drive built: the second pass
        // starts only once the whole span is initialised.
        if (!InitialiseDiskForDrive(controller, disk, format)) {
            out.failure = NewDiskPreparation::Failure::Disk;
            out.status = disk.status;
            return out;
        }
    }
    // Set before the first builder runs, so a failure half-way through the drives still leaves the
    // change marked.
    controller.flags |= model::CONTROLLER_CONFIG_CHANGED;
    for (size_t i = 0; i < devices.size(); ++i) {
        model::CDriveBuilder& builder = controller.builders[i];
        const uint16_t number = static_cast<uint16_t>(builder.number);
        builder.devices.clear();  // a builder left over from an earlier attempt holds its disks
        builder.AddDevice(devices[i]);
        if (!builder.CreateAndName(kSingleDiskKind, false)) {
            out.failure = NewDiskPreparation::Failure::Builder;
            out.status = builder.status;
            return out;
        }
        controller.AppendLogicalDrive(number, refresh);
        out.driveNumbers.push_back(number);
    }
    return out;
}

}  // namespace guiconsole
