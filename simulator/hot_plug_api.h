#pragma once
// Disks put on and taken off a channel, as a user does at the machine (ctrlsim disk plug
// and pull). A plugged disk is on the bus only: the firmware finds it with a rescan of its
// id or takes it in with a hot plug create or replace. A pulled disk leaves its entry in
// the device list (no longer present); a disk of a drive fails as it goes, raising the
// events of a failing disk. Like sim_api.h, every call takes the machine's lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/machine/hot_plug.h"

namespace sim {

struct PlugSpec {
    int controller = 0;
    PluggedDisk disk;  // channel, target id, lun, identity and capacity
};

// False (with `error`) for a controller, channel or id that is not there, the channel's own
// id, an id beyond the bus (16 on SCSI, 126 on Fibre Channel) or one where a device answers.
bool PlugDisk(const PlugSpec& spec, std::string* error = nullptr);

// Takes the disk at (channel, target id, lun) off the bus: a plugged disk goes away, a
// listed one stays as a pulled entry. Returns the handles of the events its loss raised.
std::optional<std::vector<uint32_t>> PullDisk(int controller, int channel, int targetId, int lun = 0,
                                              std::string* error = nullptr);

// The controller's hot plug state, for tests and `ctrlsim show`.
std::optional<HotPlugState> ReadHotPlugState(int controller, std::string* error = nullptr);

}  // namespace sim
