/*
 * Puts disks on a controller's channels, takes them off and reads the resulting hot plug state,
 * each inside one MachineStore update. A plugged disk goes into the hotPlug.plugged list and not
 * into the channel's devices, so a pull searches that list first and the devices after it.
 * Refusals are collected in a local string and passed to the caller's error once the update has
 * returned.
 */
#include "simulator/hot_plug_api.h"

#include "simulator/background/background.h"
#include "simulator/event_sources.h"
#include "simulator/firmware/device_ops.h"
#include "simulator/machine_store.h"

namespace sim {

bool PlugDisk(const PlugSpec& spec, std::string* error) {
    std::string why;
    bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            Controller* c = m.Find(spec.controller);
            const PluggedDisk& p = spec.disk;
            if (!c) return FailWith(&why, "no controller " + std::to_string(spec.controller));
            if (p.channel >= c->channels.size()) return FailWith(&why, "no channel " + std::to_string(p.channel));
            const Channel& ch = c->channels[p.channel];
            // The id must be below this count, so 125 is the last one accepted on Fibre Channel
            // and 15 on any other kind.
            unsigned ids = ch.kind == ChannelKind::FibreChannel ? 126 : 16;
            if (p.targetId >= ids) return FailWith(&why, "id " + std::to_string(p.targetId) + " is beyond the bus");
            if (p.targetId == ch.ownId)
                return FailWith(&why, "id " + std::to_string(p.targetId) + " is the controller's own");
            if (p.lun > 7) return FailWith(&why, "lun " + std::to_string(p.lun) + " is beyond 7");
            if (p.blockSize == 0 || p.capacityBlocks == 0)
                return FailWith(&why, "a disk needs a capacity and a block size");
            // The address must be free in two places: among the devices that answer now and, in
            // the loop below, among the disks plugged earlier and still in the list.
            if (DeviceAnswersAt(*c, p.channel, p.targetId, p.lun))
                return FailWith(&why, "a device answers at id " + std::to_string(p.targetId) + " already");
            for (const PluggedDisk& q : c->hotPlug.plugged)
                if (q.channel == p.channel && q.targetId == p.targetId && q.lun == p.lun)
                    return FailWith(&why, "a disk is plugged at id " + std::to_string(p.targetId) + " already");
            if (c->hotPlug.plugged.size() >= static_cast<size_t>(MaxPluggedDisks))
                return FailWith(&why, "too many disks wait for a rescan");
            c->hotPlug.plugged.push_back(p);
            // A loop that holds out new ports keeps this one out until it is let in again.
            if (c->hotPlug.bypassNew & (1u << p.channel)) IdMapSet(c->hotPlug.bypassed[p.channel], p.targetId, true);
            return true;
        },
        error);
    // Update can succeed although the callback refused, so a filled reason is what marks the
    // refusal; when Update itself fails, its result is returned as it is.
    if (ok && !why.empty()) return FailWith(error, why);
    return ok;
}

std::optional<std::vector<uint32_t>> PullDisk(int controller, int channel, int targetId, int lun, std::string* error) {
    std::string why;
    std::vector<uint32_t> events;
    bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            Controller* c = m.Find(controller);
            if (!c) return FailWith(&why, "no controller " + std::to_string(controller));
            if (channel < 0 || static_cast<size_t>(channel) >= c->channels.size())
                return FailWith(&why, "no channel " + std::to_string(channel));
            auto& plugged = c->hotPlug.plugged;
            // A disk still in the plugged list is simply erased: no drive is failed, and the
            // returned event list stays empty.
            for (auto it = plugged.begin(); it != plugged.end(); ++it) {
                if (it->channel == channel && it->targetId == targetId && it->lun == lun) {
                    plugged.erase(it);
                    return true;
                }
            }
            auto& devices = c->channels[static_cast<size_t>(channel)].devices;
            for (size_t i = 0; i < devices.size(); ++i) {
                PhysicalDevice& d = devices[i];
                // Entries no longer present are passed over, so an earlier pulled disk at the same
                // address does not hide the one there now.
                if (d.targetId != targetId || d.lun != lun || !d.state.present) continue;
                // Only a disk that belongs to a logical drive is failed and yields events; any
                // other listed disk leaves with an empty list.
                if (LogicalDriveOf(*c, channel, static_cast<int>(i)) >= 0) {
                    DiskFailure f = FailDisk(m, *c, DiskRef{static_cast<uint8_t>(channel), static_cast<uint8_t>(i)});
                    events = f.events;
                }
                // The entry is marked and not erased, because disks are referred to by their
                // position in this list and erasing one would shift those after it.
                d.state.present = false;
                // A medium taken out is no longer held by its lock.
                if (d.state.locked) d.state.removable |= kMediumOpen;
                d.state.locked = false;
                // The job is identified by channel in the high byte and list position in the low
                // byte: channel 1, position 3 gives 0x0103.
                StopJob(*c, JobKind::SurfaceCheck, static_cast<uint16_t>((channel << 8) | static_cast<int>(i)));
                return true;
            }
            return FailWith(&why, "no device at id " + std::to_string(targetId) + " lun " + std::to_string(lun));
        },
        error);
    if (!ok) return std::nullopt;
    if (!why.empty()) {
        FailWith(error, why);
        return std::nullopt;
    }
    // An empty list is still a success; failure is nullopt.
    return events;
}

std::optional<HotPlugState> ReadHotPlugState(int controller, std::string* error) {
    std::optional<HotPlugState> out;
    std::string why;
    bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            if (const Controller* c = m.Find(controller)) out = c->hotPlug;
            else why = "no controller " + std::to_string(controller);
            return false;
        },
        error);
    if (!ok) return std::nullopt;
    if (!out) FailWith(error, why);
    return out;
}

}  // namespace sim
