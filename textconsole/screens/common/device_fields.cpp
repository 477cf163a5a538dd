/*
 * Reads the parameter record of a disk and the record of its channel, and turns them into the
 * answers the disk screens work with: settings for a write, fitness for a new drive, who holds the
 * disk, and its list row. Channel lookups go through ChannelOf, so a channel out of range arrives
 * as null and the callers here test for it. HolderOfDisk builds on ReportedInUse and then follows
 * the links from disk to logical drive to host drive. The settings run from NewDriveDefaults to
 * EncodeSettings, which lays them out for the controller.
 */
#include "textconsole/screens/common/device_fields.h"

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
namespace {

// Blocks taken off a disk's capacity before it is compared with the size a drive needs;
// DiskHasCapacity picks one by firmware build, disk format and initialised state.
constexpr uint32_t kReserveUninitialised = 1200;
constexpr uint32_t kReserveOldFormat = 1200;
constexpr uint32_t kReserveNewFormat = 66736;

bool FastBus(uint8_t busType) { return busType == 8 || busType == 9; }

// Cuts or pads to exactly `width`, so the columns behind it stay in line whatever the length of
// the text.
std::string Field(std::string_view text, size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

}  // namespace

const model::ChannelRecord* ChannelOf(const model::CController& c, const model::CDevice& d) {
    return model::ChannelAt(c, d.channel);
}

bool OnFibreChannel(const model::CController& c, const model::CDevice& d) {
    const model::ChannelRecord* ch = ChannelOf(c, d);
    return ch != nullptr && ch->kind == model::CHANNEL_KIND_FIBRE;
}

std::string ChannelLabel(const model::CController& c, int channel) {
    const model::ChannelRecord* record = model::ChannelAt(c, channel);
    return record ? std::string(model::FixedTextView(record->label)) : "???";
}

// The disk rate menus go by the channel's I/O chip: the code the channel information record
// carries first.
uint8_t ChannelBusType(const model::ChannelRecord& channel) { return channel.chipCode(); }

model::DeviceParameterInput EncodeSettings(const DeviceSettings& s) {
    model::DeviceParameterInput in;
    // In the order the settings are entered, as the controller takes a parameter write.
    in.SetU8(model::DeviceParameterInput::kScsiLevelAt, s.mode);
    in.SetU8(model::DeviceParameterInput::kDisconnectAt, s.disconnect);
    in.SetU8(model::DeviceParameterInput::kSyncTransferAt, s.syncTransfer);
    in.SetU8(model::DeviceParameterInput::kCachesAt, s.caches);
    in.SetU8(model::DeviceParameterInput::kTaggedQueuesAt, s.taggedQueues);
    in.SetU32(model::DeviceParameterInput::kSyncRateAt, s.rate);
    in.SetU32(model::DeviceParameterInput::kTransferFlagsAt, s.flags);
    // Any format other than 1 is written as 2.
    in.SetU8(model::DeviceParameterInput::kTransferModeAt, s.format == 1 ? 1 : 2);
    return in;
}

// Fields not set here keep the defaults of DeviceSettings. A channel out of range counts as slow
// and gets mode 17 and rate 80000.
DeviceSettings NewDriveDefaults(const model::CController& c, const model::CDevice& d, uint8_t format) {
    const model::ChannelRecord* ch = ChannelOf(c, d);
    const bool fast = ch != nullptr && FastBus(ChannelBusType(*ch));
    DeviceSettings s;
    s.mode = fast ? 49 : 17;
    // With split caches the byte is 16 | 4 = 20; older firmware has one bit for both caches, hence
    // 1.
    s.caches = FirmwareMinor(c) >= model::FIRMWARE_MINOR_SPLIT_CACHES ? kReadCacheOn | kWriteCacheOn : 1;
    s.rate = fast ? 160000 : 80000;
    s.format = format;
    return s;
}

bool IsUsableDisk(const model::CController& c, const model::CDevice& d) {
    const model::ChannelRecord* ch = ChannelOf(c, d);
    return ch != nullptr && ch->channelFlag != 0 && d.IsDisk() && IsPresent(d) && !InDrive(d) && !IsWriteProtected(d) &&
           d.params.blockSize() == 512;
}

// The use word is looked at after a successful read; a failed read counts as not in use.
bool ReportedInUse(model::CDevice& d) { return d.ReadUsage() && d.usage.useWord() != 0; }

namespace {

// The host drives that lie on the drive disk `d` belongs to: those of its array, of its
// RAID-1 drive's master, or its own.
const std::vector<int32_t>* HostDrivesOfDisk(const model::CController& c, const model::CDevice& d) {
    const int index = c.FindLogicalDrive(static_cast<uint16_t>(DriveOf(d)));
    const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, index);
    if (!ld) return nullptr;
    // The array is asked before the mirror, so a disk whose logical drive links to both gets the
    // host drives of the array.
    if (const model::CArrayDrive* a = model::ChildAt(c.arrayDrives, ld->arrayIndex)) return &a->hostDrives;
    if (const model::CMirrorDrive* m = model::ChildAt(c.mirrorDrives, ld->mirrorIndex)) {
        const auto& members = m->logicalIndices;
        const model::CLogicalDrive* master =
            members.empty() ? nullptr : model::ChildAt(c.logicalDrives, members.front());
        if (master) return &master->hostDriveIndices;
    }
    // Also reached when the mirror has no members or its first one can't be found.
    return &ld->hostDriveIndices;
}

}  // namespace

// Reads the usage first, so a disk not reported in use is Free whatever the drive lists say. After
// that the first host drive on the disk's drive decides for the whole disk.
DiskHolder HolderOfDisk(model::CController& c, model::CDevice& d) {
    if (!ReportedInUse(d)) return DiskHolder::Free;
    const std::vector<int32_t>* hosts = HostDrivesOfDisk(c, d);
    const model::CHostDrive* first =
        hosts == nullptr || hosts->empty() ? nullptr : model::ChildAt(c.hostDrives, hosts->front());
    // In use but with no host drive to name an owner: counted as held by this controller.
    if (!first) return DiskHolder::ThisController;
    const model::CHostDrive& h = *first;
    if (h.clusterType == model::CLUSTER_SHARED && h.mountedHere == 0) return DiskHolder::MountedElsewhere;
    const uint32_t own = c.info.serialNumber();
    // An owner word of 0 stands for this controller, so its own serial number is put in and the
    // comparison below comes out equal.
    const uint32_t owner = h.ownerWord != 0 ? static_cast<uint32_t>(h.ownerWord) : own;
    return owner == own ? DiskHolder::ThisController : DiskHolder::OtherOwner;
}

// The sum is signed 64-bit, so a disk smaller than the reserve goes negative and fails instead of
// wrapping to a huge size. With 100000 blocks, older firmware leaves 98800 on an uninitialised
// disk and the full 100000 on an initialised one; from the disk format build on, the new format
// leaves 33264.
bool DiskHasCapacity(const model::CController& c, const model::CDevice& d, uint32_t minimumSectors, int format) {
    const int64_t blocks = d.params.capacityBlocks();
    int64_t usable = blocks;
    if (FirmwareBuild(c) < model::FIRMWARE_BUILD_DISK_FORMAT) {
        if (!IsInitialised(d)) usable -= kReserveUninitialised;
    } else {
        usable -= format == 1 ? kReserveOldFormat : kReserveNewFormat;
    }
    return usable >= static_cast<int64_t>(minimumSectors);
}

std::string FormatDeviceRow(const model::CController& c, const model::CDevice& d) {
    std::string row = twin::FormatString("%-6s %-3d %d", ChannelLabel(c, d.channel), d.targetId, d.lun);
    // Remembered because a lun of two digits moves the blanks, and the 'i' below has to land among
    // them.
    const size_t lunEnd = row.size();
    row += "   ";
    // Index 5 is the last column of the six-wide label, so the star replaces the character there
    // and the row keeps its length.
    if (OnFibreChannel(c, d) && !d.IsIoProcessor() && d.params.fcPortValid() != 0 && row.size() > 5) row[5] = '*';
    row += Field(d.params.vendor(), 8) + Field(d.params.product(), 16);
    if (d.IsDisk() && IsPresent(d)) {
        row += IsWriteProtected(d) ? " RO" : " RW";
        row += IsRemovable(d) ? "RM" : "  ";
        // 2048 blocks of 512 bytes make one MB: 4096000 blocks show as 2000.
        row += twin::FormatString(" %7ld ", d.params.capacityBlocks() / 2048);
        if (IsInitialised(d)) {
            // The middle one of the three blanks after the lun.
            row[lunEnd + 1] = 'i';
        }
        if (InDrive(d)) row += twin::FormatString("Drive %ld", DriveOf(d) & 0xFFFF);
        else if (d.params.U8(kFragmentAt) != 0) row += "Fragment";
    }
    return row;
}

}  // namespace textconsole::screens
