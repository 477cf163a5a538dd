/*
 * Turns chosen disks into the drive that will carry new host drives. Build initialises the disks
 * and then takes one of two ways: a single builder joins them all into a chain or stripe, or each
 * disk becomes a drive of its own, from which ChooseMaster prepares a mirror or array. The steps
 * hand each other drive numbers, not pointers, because a rescan in between rebuilds the
 * controller's objects. EnoughBuilders has to be true beforehand, since the builders are indexed
 * without a check. Use an object for one build, as the list of single drives is only appended to.
 */
#include "guiconsole/logical/host_drive_create.h"

#include <algorithm>

#include "guiconsole/logical/disk_initialisation.h"
#include "guiconsole/logical/host_drive_dlgs.h"
#include "guiconsole/shared/library_error.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/controller_description.h"
#include "model/controller/firmware_builds.h"

namespace guiconsole {
namespace {

constexpr uint16_t kKindDisk = 0;
constexpr uint16_t kKindStripe = 16;
constexpr uint16_t kKindChain = 32;
constexpr uint32_t kSmallStripe = 64;
constexpr uint32_t kLargeStripe = 256;
constexpr uint8_t kCodeRaid0 = 0, kCodeRaid4 = 4, kCodeRaid5 = 5, kCodeRaid10 = 10;

using model::FirmwareMinor;

// A hot fix level has the same code as its plain level, because the hot fix drive is added after
// the array exists. Levels not listed fall to RAID-10, so the single, chained and mirrored levels
// must be handled before this is called.
uint8_t ArrayCode(int level) {
    switch (level) {
        case LEVEL_RAID0: return kCodeRaid0;
        case LEVEL_RAID4:
        case LEVEL_RAID4_HOT_FIX: return kCodeRaid4;
        case LEVEL_RAID5:
        case LEVEL_RAID5_HOT_FIX: return kCodeRaid5;
        default: return kCodeRaid10;
    }
}

// A failure with no status of its own (an object the rescan should have brought is missing).
void ReportMissing(const model::CController& c) {
    ReportLibraryError(c.status ? c.status : model::AbsResult(model::ABS_COMPONENT_MISSING));
}

}  // namespace

bool HostDriveCreation::PerDiskDrives() const {
    // RAID-0 can go either way: with the RAID-0 flag it is an array of single-disk drives, without
    // it one stripe made by a single builder.
    return !(level_ == LEVEL_CHAINING || (level_ == LEVEL_RAID0 && (c_.raidFlags & model::RAID_FLAG_RAID0) == 0));
}

bool HostDriveCreation::EnoughBuilders() const {
    // Three disks need three builders for RAID-5 but only one for a chain.
    return !c_.builders.empty() && (!PerDiskDrives() || c_.builders.size() >= devices_.size());
}

model::CLogicalDrive* HostDriveCreation::Logical(uint16_t number) {
    const int32_t i = c_.FindLogicalDrive(number);
    return i >= 0 ? &c_.logicalDrives[size_t(i)] : nullptr;
}

bool HostDriveCreation::RescanOrReport() {
    if (c_.Rescan()) return true;
    ReportLibraryError(c_.status);
    return false;
}

bool HostDriveCreation::Build() {
    if (!InitialiseDisks()) return false;
    // Set before the first drive is made, so it stays set even if a later step fails.
    c_.flags |= model::CONTROLLER_CONFIG_CHANGED;
    if (!PerDiskDrives()) return BuildCombined(level_ == LEVEL_CHAINING ? kKindChain : kKindStripe);
    if (!BuildSingles()) return false;
    if (level_ == LEVEL_SINGLE) {
        newNumbers_ = singles_;
        return true;
    }
    if (!ChooseMaster()) return false;
    if (level_ == LEVEL_RAID1 || level_ == LEVEL_RAID1_HOT_FIX) return BuildMirror();
    return BuildArrayDrive();
}

bool HostDriveCreation::InitialiseDisks() {
    // Indices are checked one at a time, so the disks before a bad index have already been
    // initialised.
    for (int index : devices_) {
        if (index < 0 || size_t(index) >= c_.devices.size()) {
            ReportLibraryError(model::AbsResult(model::ABS_INVALID_PARAMETER));
            return false;
        }
        model::CDevice& disk = c_.devices[size_t(index)];
        if (!InitialiseDiskForDrive(c_, disk, kNewDiskFormat)) {
            ReportLibraryError(disk.status);
            return false;
        }
    }
    return true;
}

bool HostDriveCreation::BuildCombined(uint16_t kind) {
    model::CDriveBuilder& builder = c_.builders.front();
    builder.devices.clear();
    for (int index : devices_) builder.AddDevice(index);
    if (!builder.CreateAndName(kind, false)) {
        ReportLibraryError(builder.status);
        return false;
    }
    newNumbers_ = {uint16_t(builder.number)};
    return true;
}

// Disk i through drive builder i. The last one rescans; it is made without and the rescan
// follows, so that no status is read from a builder the rescan freed.
bool HostDriveCreation::BuildSingles() {
    for (size_t i = 0; i < devices_.size(); ++i) {
        model::CDriveBuilder& builder = c_.builders[i];
        // The number is noted before the drive is created, so after a failure the list can name a
        // drive that does not exist. The new numbers stay empty in that case.
        singles_.push_back(uint16_t(builder.number));
        builder.devices.clear();
        builder.AddDevice(devices_[i]);
        if (!builder.CreateAndName(kKindDisk, false)) {
            ReportLibraryError(builder.status);
            return false;
        }
    }
    // Brings the new drives into the controller's array, where ChooseMaster looks them up.
    return RescanOrReport();
}

// Makes the smallest drive the master, sets one aside as hot fix if the level has one, and selects
// the rest on the master. Capacities 500, 300, 400 with a hot fix give the second as master, the
// third as hot fix and components_ = 2.
bool HostDriveCreation::ChooseMaster() {
    size_t masterAt = 0;
    uint32_t smallest = 0;
    for (size_t i = 0; i < singles_.size(); ++i) {
        const model::CLogicalDrive* l = Logical(singles_[i]);
        if (!l) {
            ReportMissing(c_);
            return false;
        }
        // The strict comparison keeps the first of several equally small drives.
        if (i == 0 || l->record.capacity() < smallest) {
            smallest = l->record.capacity();
            masterAt = i;
        }
    }
    master_ = singles_[masterAt];
    // An index equal to the size means no hot fix. Otherwise it is the last drive, or the one
    // before it when the last is the master.
    size_t hotFixAt = singles_.size();
    if (LevelHasHotFix(level_)) hotFixAt = masterAt == singles_.size() - 1 ? singles_.size() - 2 : singles_.size() - 1;
    if (hotFixAt < singles_.size()) hotFix_ = singles_[hotFixAt];
    model::CLogicalDrive* master = Logical(master_);
    master->selected.clear();
    for (size_t i = 0; i < singles_.size(); ++i)
        if (i != masterAt && i != hotFixAt) master->SelectDrive(c_.FindLogicalDrive(singles_[i]));
    components_ = 1 + master->selected.size();
    return true;
}

bool HostDriveCreation::BuildMirror() {
    // Not null here: ChooseMaster found this drive and nothing has rescanned since. Its selection
    // holds indices, which are good only until the next rescan.
    model::CLogicalDrive* master = Logical(master_);
    if (!master->AddMirrorComponents(false)) {
        ReportLibraryError(master->status);
        return false;
    }
    if (!RescanOrReport()) return false;
    // The mirror drive is known by its master's number, which is also how it is found below.
    newNumbers_ = {master_};
    if (hotFix_ < 0) return true;
    const int32_t m = c_.FindMirrorDrive(master_);
    if (m < 0) {
        ReportMissing(c_);
        return false;
    }
    model::CMirrorDrive& mirror = c_.mirrorDrives[size_t(m)];
    mirror.SelectDrive(c_.FindLogicalDrive(uint16_t(hotFix_)));
    if (!mirror.AddHotFix(false)) {
        ReportLibraryError(mirror.status);
        return false;
    }
    return true;
}

bool HostDriveCreation::BuildArrayDrive() {
    const uint8_t code = ArrayCode(level_);
    // Counted in 512-byte sectors, so the defaults are 32 KB and 128 KB. Cancelling the dialog
    // keeps the default.
    uint32_t stripe = FirmwareMinor(c_) < model::FIRMWARE_MINOR_LARGE_STRIPE ? kSmallStripe : kLargeStripe;
    if (code != kCodeRaid10) {
        CStripeSizeDlg dialog(stripe);
        if (dialog.DoModal() == IDOK) stripe = dialog.m_stripeSize;
    }
    model::CLogicalDrive* master = Logical(master_);
    uint16_t arrayNumber = master_;
    bool redundant = false;
    bool ok = false;
    // The capacity can be chosen only with firmware that has host drive lists, and not for
    // RAID-10; otherwise the array is created in one call.
    if (!model::HasHostDriveLists(FirmwareMinor(c_)) || code == kCodeRaid10)
        ok = master->CreateArray(code, redundant, arrayNumber, stripe, false);
    else ok = BuildThroughCapacity(*master, code, stripe, arrayNumber);
    if (!ok) {
        ReportLibraryError(master->status);
        return false;
    }
    if (!RescanOrReport()) return false;
    newNumbers_ = {arrayNumber};
    return hotFix_ < 0 || AddArrayHotFix(arrayNumber);
}

bool HostDriveCreation::BuildThroughCapacity(model::CLogicalDrive& master, uint8_t code, uint32_t stripe,
                                             uint16_t& arrayNumber) {
    bool redundant = false;
    uint32_t reachable = 0, current = 0;
    if (!master.BuildArray(code, redundant, arrayNumber, stripe) || !master.GetArrayCapacity(reachable, current))
        return false;
    // The controller may report fewer components than were chosen: at least one data drive.
    const uint32_t data = std::max<uint32_t>(1, uint32_t(code == kCodeRaid0 ? components_ : components_ - 1));
    // 2048 sectors make one MB: 6291456 reachable sectors are 3072 MB, or 1024 MB for each of
    // three data drives.
    const uint32_t perDrive = (reachable >> 11) / data;
    CCapacityDlg dialog(perDrive);
    // An unchanged value is not sent back, because both divisions round down and the array would
    // lose the remainder. The dialog's upper limit keeps the product within the reachable
    // capacity, so the shift cannot overflow.
    if (dialog.DoModal() == IDOK && dialog.m_capacity != perDrive &&
        !master.SetArrayCapacity((data * dialog.m_capacity) << 11))
        return false;
    return master.CreateArrayHostDrive(false);
}

bool HostDriveCreation::AddArrayHotFix(uint16_t arrayNumber) {
    const int32_t a = c_.FindArrayDrive(arrayNumber);
    if (a < 0) {
        ReportMissing(c_);
        return false;
    }
    model::CArrayDrive& array = c_.arrayDrives[size_t(a)];
    array.SelectDrive(c_.FindLogicalDrive(uint16_t(hotFix_)));
    if (!array.AddHotFix(false, false)) {
        ReportLibraryError(array.status);
        return false;
    }
    return true;
}

}  // namespace guiconsole
