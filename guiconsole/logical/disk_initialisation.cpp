/*
 * Prepares a disk to join a drive, sending it requests only when its current state calls for them.
 * The disk's initialised flag and format decide whether it is first deinitialised; the flag is
 * then read again to decide whether a parameter record is sent. The controller supplies the
 * firmware build for the first decision and the cache layout for the record.
 */
#include "guiconsole/logical/disk_initialisation.h"

#include "guiconsole/shared/device_fields.h"
#include "model/controller/firmware_builds.h"
#include "model/devices/device_sync_rate.h"

namespace guiconsole {
namespace {

constexpr uint8_t kScsiLevel = 17;
constexpr uint8_t kCachesOnBeforeSplit = 1;
constexpr uint8_t kCachesOnSplit = model::DEVICE_INPUT_READ_CACHE | model::DEVICE_INPUT_WRITE_CACHE;
constexpr uint32_t kSyncRate = 80000;

bool Initialised(const model::CDevice& disk) { return devfield::Byte(disk, devfield::kInitializedAt) != 0; }
// The parameter record marks only the old format; any other value is the new one.
uint8_t FormatOf(const model::CDevice& disk) {
    return disk.params.oldDiskFormat() == 1 ? kOldDiskFormat : kNewDiskFormat;
}

}  // namespace

model::DeviceParameterInput DiskInitialisationRecord(const model::CController& controller, uint8_t format) {
    model::DeviceParameterInput record;
    record.SetU8(model::DeviceParameterInput::kScsiLevelAt, kScsiLevel);
    record.SetU8(model::DeviceParameterInput::kDisconnectAt, 1);
    record.SetU8(model::DeviceParameterInput::kSyncTransferAt, 1);
    record.SetU8(model::DeviceParameterInput::kCachesAt,
                 devfield::SplitCaches(controller) ? kCachesOnSplit : kCachesOnBeforeSplit);
    record.SetU8(model::DeviceParameterInput::kTaggedQueuesAt, 1);
    record.SetU32(model::DeviceParameterInput::kSyncRateAt, kSyncRate);
    record.SetU32(model::DeviceParameterInput::kTransferFlagsAt, 0);
    record.SetU8(model::DeviceParameterInput::kTransferModeAt, format);
    return record;
}

bool InitialiseDiskForDrive(const model::CController& controller, model::CDevice& disk, uint8_t format) {
    // The top byte is dropped so that it cannot sway the comparison below: 0x01210000 counts as
    // 0x210000.
    const uint32_t build = controller.info.firmwareBuild() & 0xFFFFFF;
    if (build >= model::FIRMWARE_BUILD_DISK_FORMAT && Initialised(disk) && FormatOf(disk) != format &&
        !disk.Deinitialize())
        return false;
    // Asked afresh because deinitialising may have changed the answer. On builds below the bound,
    // a disk initialised in the other format returns here and keeps that format.
    if (Initialised(disk)) return true;
    return disk.SetParameters(DiskInitialisationRecord(controller, format));
}

}  // namespace guiconsole
