/*
 * Decides which disk commands a device offers and turns the settings dialog's choices into a
 * transfer parameter record. DiskCommandEnabled combines IsUsableDisk, raw device bytes and, for
 * Progress and Format, a live poll through SurfaceCheckRuns. ParameterInputOf builds the record
 * and takes its rate from SyncRateOf. No answer is kept here, so each one holds only for the
 * moment of the call.
 */
#include "guiconsole/physical/phys_disk_rules.h"

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "model/controller/firmware_builds.h"

namespace guiconsole {
namespace {

using namespace devfield;

constexpr uint8_t kRemovable = 0x01;
constexpr uint8_t kLockable = 0x04;
constexpr uint8_t kKindUltra = 0x11;
constexpr uint8_t kKindUltra160 = 0x31;
constexpr uint8_t kReadCache = 0x10;
constexpr uint8_t kWriteCache = 0x04;
constexpr uint32_t kDomainValidation = 0x0C;
constexpr uint8_t kTransferMode = 2;

// A removable medium whose lock is open (bits 0 and 2 of the removable byte).
bool Unlocked(const model::CDevice& d) {
    return (Byte(d, kRemovableAt) & (kRemovable | kLockable)) == (kRemovable | kLockable);
}

bool FreeWritable(const model::CDevice& d) {
    return (d.params.logicalDrive() & 0xFFFF) == kNoLogicalDrive && Byte(d, kWriteProtectedAt) == 0;
}

}  // namespace

bool IsUsableDisk(const model::CController& c, model::CDevice& d) {
    if (d.params.deviceType() != 0) return false;
    // Firmware below this minor version is not asked for a usage record. From it on, a failed
    // ReadUsage leaves the disk usable: only a record that was read and has both fields set
    // excludes it.
    if ((c.firmwareVersion & 0xFF) < model::FIRMWARE_MINOR_CLUSTER) return true;
    return !(d.ReadUsage() && d.usage.inUse() != 0 && d.usage.mountedElsewhere() != 0);
}

bool SurfaceCheckRuns(model::CDevice& d) {
    model::SurfaceCheckProgress query;
    query.mode = model::SURFACE_POLL;
    // The poll also answers for a disk never checked: only the running flag tells a check.
    return d.CheckSurface(query) && d.params.surfaceRunning() == 1;
}

bool DiskCommandEnabled(DiskCommand command, const model::CController& c, model::CDevice& d) {
    // Answered before the usability test, so a running check stays reachable on a disk that the
    // other commands refuse.
    if (command == DiskCommand::Progress) return SurfaceCheckRuns(d);
    if (!IsUsableDisk(c, d)) return false;
    const uint8_t removable = Byte(d, kRemovableAt);
    switch (command) {
        case DiskCommand::ScsiParameters: return !Unlocked(d) && d.params.ready() != 0;
        // The poll stands last, so it is made only when the other tests have passed.
        case DiskCommand::Format: return AdminSwitch == 1 && !Unlocked(d) && FreeWritable(d) && !SurfaceCheckRuns(d);
        case DiskCommand::CheckSurface: return !Unlocked(d) && d.params.ready() != 0 && FreeWritable(d);
        case DiskCommand::Deinitialize:
            return !Unlocked(d) && d.params.ready() != 0 && FreeWritable(d) && Byte(d, kInitializedAt) != 0;
        case DiskCommand::Lock: return Unlocked(d);
        // A removable byte of 0x05 offers Lock, 0x01 offers Unlock, and a byte with bit 0 clear
        // offers neither.
        case DiskCommand::Unlock: return (removable & kRemovable) && !(removable & kLockable);
        case DiskCommand::Progress: break;
    }
    return false;
}

uint32_t SyncRateOf(uint8_t chip, int index) {
    static constexpr uint32_t kOld[] = {10000, 8000, 5000, 4000};
    static constexpr uint32_t kUltra[] = {20000, 10000, 5000, 2500};
    if (chip >= 10) return 160000;
    // An index outside 0 to 2, such as -1, takes the last column. Chip 7 with index 1 gives 10000
    // << 2 = 40000, which matches the second entry of RateListOf(7).
    const size_t column = index >= 0 && index <= 2 ? size_t(index) : 3;
    if (chip < 4) return kOld[column];
    const int doublings = chip <= 5 ? 0 : chip == 6 ? 1 : chip == 7 ? 2 : 3;
    return kUltra[column] << doublings;
}

model::DeviceParameterInput ParameterInputOf(const model::CController& c, const model::CDevice& d,
                                             const DriveSettingsChoice& choice) {
    model::DeviceParameterInput in;
    const uint8_t chip = ChipCode(c, d.channel);
    in.SetU8(model::DeviceParameterInput::kScsiLevelAt, chip == 8 || chip == 9 ? kKindUltra160 : kKindUltra);
    in.SetU8(model::DeviceParameterInput::kDisconnectAt, choice.disconnect ? 1 : 0);
    in.SetU8(model::DeviceParameterInput::kSyncTransferAt, choice.syncTransfer ? 1 : 0);
    uint8_t caches = choice.readCache ? 1 : 0;
    // With split caches each choice has its own bit, so both together give 0x14. Otherwise the
    // byte is 0 or 1 and follows readCache alone.
    if (SplitCaches(c)) caches = uint8_t((choice.readCache ? kReadCache : 0) | (choice.writeCache ? kWriteCache : 0));
    in.SetU8(model::DeviceParameterInput::kCachesAt, caches);
    in.SetU8(model::DeviceParameterInput::kTaggedQueuesAt, choice.taggedQueues ? 1 : 0);
    in.SetU32(model::DeviceParameterInput::kSyncRateAt, SyncRateOf(chip, choice.rateIndex));
    // The device's other transfer flags are carried over: 0x03 becomes 0x0F with domain validation
    // and stays 0x03 without it.
    const uint32_t flags = Word(d, kTransferFlagsAt);
    in.SetU32(model::DeviceParameterInput::kTransferFlagsAt,
              choice.domainValidation ? flags | kDomainValidation : flags & ~kDomainValidation);
    in.SetU8(model::DeviceParameterInput::kTransferModeAt, kTransferMode);
    return in;
}

}  // namespace guiconsole
