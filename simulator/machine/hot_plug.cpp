/*
 * Moves simulated disks from "on the bus" to "in the firmware's device list" and records which
 * host drives and channels have their I/O held. A disk starts in `hotPlug.plugged`; adoption
 * removes it from there and puts it into its channel's `devices`, unless its port is held out of
 * the loop. `TakeDiskAt` adopts first and then searches the list, so its callers need no separate
 * rescan. The suspend requests are checked completely before they touch the held lists, and they
 * report through `changed` whether the state differs.
 */
#include "simulator/machine/hot_plug.h"

#include <algorithm>

#include "simulator/le_bytes.h"
#include "simulator/machine/bus_rates.h"
#include "simulator/machine/machine.h"
#include "simulator/record_layouts_driver.h"
#include "simulator/sim_codes.h"

namespace sim {
namespace {

// There are six bitmaps, so the range check must come before the index; a channel outside 0 to 5
// counts as not held out.
bool HeldOut(const Controller& c, int channel, uint8_t id) {
    return channel >= 0 && channel < 6 && IdMapHas(c.hotPlug.bypassed[static_cast<size_t>(channel)], id);
}

// A new entry for an adopted disk: one above the channel's highest, so that no address
// word names two devices.
uint16_t NewEntry(const Channel& ch) {
    // An empty channel gives entry 1; entries 1, 2 and 5 give 6, so a gap is not refilled.
    uint16_t top = 0;
    for (const PhysicalDevice& d : ch.devices) top = std::max(top, d.entry);
    return static_cast<uint16_t>(top + 1);
}

// The disk negotiates its rate and width with the channel's chip.
PhysicalDevice FromPlugged(const PluggedDisk& p, const Channel& ch) {
    PhysicalDevice d;
    const DiskTransfer t = DiskTransferFor(ch.chip);
    d.syncRate = t.rateKBs;
    d.transfer[0] = t.widthByte;
    d.transfer[1] = t.synchronous ? 1 : 0;
    d.type = DeviceType::Disk;
    d.targetId = p.targetId;
    d.lun = p.lun;
    d.vendor = p.vendor;
    d.product = p.product;
    d.revision = p.revision;
    d.serial = p.serial;
    d.capacityBlocks = p.capacityBlocks;
    d.blockSize = p.blockSize;
    d.initialized = false;
    return d;
}

// Puts a plugged disk into the channel's list; returns its position.
int Adopt(Controller& c, const PluggedDisk& p) {
    Channel& ch = c.channels[p.channel];
    PhysicalDevice d = FromPlugged(p, ch);
    for (size_t i = 0; i < ch.devices.size(); ++i) {
        PhysicalDevice& old = ch.devices[i];
        // Only a pulled device gives up its slot. `LogicalDriveOf` finds disks by channel and list
        // position, so replacing in place keeps a logical drive's reference pointing at the new
        // disk, where appending would leave it on the pulled one.
        if (!old.state.present && old.targetId == p.targetId && old.lun == p.lun) {
            d.entry = old.entry;  // the pulled device's entry and position are the new disk's
            old = d;
            return static_cast<int>(i);
        }
    }
    // A full list returns -1, and the caller then leaves the disk in `plugged`, so a later call
    // can try again.
    if (ch.devices.size() >= static_cast<size_t>(MaxPositions)) return -1;
    d.entry = NewEntry(ch);
    ch.devices.push_back(d);
    return static_cast<int>(ch.devices.size() - 1);
}

}  // namespace

bool DeviceAnswersAt(const Controller& c, int channel, uint8_t id, uint8_t lun) {
    if (channel < 0 || static_cast<size_t>(channel) >= c.channels.size()) return false;
    for (const PhysicalDevice& d : c.channels[static_cast<size_t>(channel)].devices)
        if (d.targetId == id && d.lun == lun && d.state.present && !HeldOut(c, channel, id)) return true;
    for (const PluggedDisk& p : c.hotPlug.plugged)
        if (p.channel == channel && p.targetId == id && p.lun == lun && !HeldOut(c, channel, id)) return true;
    return false;
}

int AdoptPluggedDisks(Controller& c, int channel, uint8_t id, uint8_t lun) {
    int found = 0;
    auto& plugged = c.hotPlug.plugged;
    for (auto it = plugged.begin(); it != plugged.end();) {
        bool match = it->channel == channel && (id == 255 || it->targetId == id) && it->lun == lun &&
                     !HeldOut(c, channel, it->targetId);
        // `Adopt` indexes the channel list with the disk's own channel unchecked, so a plugged
        // disk must name an existing channel. It changes only the device list, never `plugged`,
        // which keeps `it` valid until `erase` returns the next position.
        if (match && Adopt(c, *it) >= 0) {
            it = plugged.erase(it);
            ++found;
        } else {
            ++it;
        }
    }
    return found;
}

int TakeDiskAt(Controller& c, int channel, uint8_t id, uint8_t lun) {
    if (channel < 0 || static_cast<size_t>(channel) >= c.channels.size()) return -1;
    AdoptPluggedDisks(c, channel, id, lun);
    const auto& devices = c.channels[static_cast<size_t>(channel)].devices;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].targetId == id && devices[i].lun == lun && devices[i].state.present) return static_cast<int>(i);
    return -1;
}

int LogicalDriveOf(const Controller& c, int channel, int position) {
    DiskRef ref{static_cast<uint8_t>(channel), static_cast<uint8_t>(position)};
    for (const auto& [n, ld] : c.logicalDrives)
        if (std::find(ld.disks.begin(), ld.disks.end(), ref) != ld.disks.end()) return n;
    return -1;
}

uint32_t SuspendDrives(Controller& c, const uint8_t* data, size_t size, bool& changed) {
    std::span<const uint8_t> b(data, size);
    using namespace suspend_request;
    uint8_t flag = Get8(b, FlagAt), count = Get8(b, CountAt);
    // The length must match the count exactly: 3 drives need the fixed bytes plus 6.
    if (size < DrivesFixedBytes || size != DrivesFixedBytes + 2u * count) return RC_BAD_LENGTH;
    if (flag > 1) return RC_BAD_SUSPEND;
    std::vector<uint16_t>& held = c.hotPlug.suspendedDrives;
    // This first pass changes nothing, so one unknown drive refuses the whole request with no
    // drive held. A resume is not checked against the host drives, so a hold can be released even
    // after its drive is gone.
    for (uint8_t i = 0; i < count; ++i) {
        uint16_t drive = Get16(b, DrivesAt + 2u * i);
        if (flag == 1 && !c.hostDrives.count(drive)) return RC_BAD_SUSPEND;
    }
    for (uint8_t i = 0; i < count; ++i) {
        uint16_t drive = Get16(b, DrivesAt + 2u * i);
        auto it = std::find(held.begin(), held.end(), drive);
        // Suspending a held drive or resuming a free one succeeds without effect, and a number
        // listed twice is held once. `changed` is only ever set to true, so the caller must
        // initialise it.
        if (flag == 1 && it == held.end()) {
            held.push_back(drive);
            changed = true;
        } else if (flag == 0 && it != held.end()) {
            held.erase(it);
            changed = true;
        }
    }
    return RC_SUCCESS;
}

uint32_t SuspendChannel(Controller& c, const uint8_t* data, size_t size, bool& changed) {
    std::span<const uint8_t> b(data, size);
    using namespace suspend_request;
    // Extra bytes after the channel are accepted here, unlike in `SuspendDrives`.
    if (size < ChannelBytes) return RC_BAD_LENGTH;
    uint8_t flag = Get8(b, FlagAt), channel = Get8(b, ChannelAt);
    // The driver holds I/O by bus number; it does not know how many the firmware has.
    if (flag > 1 || channel >= MaxChannels) return RC_BAD_SUSPEND;
    std::vector<uint8_t>& held = c.hotPlug.suspendedChannels;
    auto it = std::find(held.begin(), held.end(), channel);
    if (flag == 1 && it == held.end()) {
        held.push_back(channel);
        changed = true;
    } else if (flag == 0 && it != held.end()) {
        held.erase(it);
        changed = true;
    }
    return RC_SUCCESS;
}

}  // namespace sim
