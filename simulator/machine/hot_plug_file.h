#pragma once
// Hot plug, device and settings-store state in the machine file, after the controller's
// drives (only what differs from a fresh controller is written):
//
//   [hot_plug N]         paused (channel index), expected (channel:id), expected_drive,
//                        suspended_drives, suspended_channels (numbers), bypass_new
//                        (channel indexes), bypassed (channel:id ...)
//   [plugged N I]        a disk on the bus the firmware has not found yet, numbered 0, 1, ...:
//                        channel, target, lun, vendor, product, revision, serial, capacity,
//                        block_size
//   [device_state N C P] the device at channel C, list position P: present, locked,
//                        write_protected, used_elsewhere (yes, no), removable (byte),
//                        surface_completion, surface_word, surface_ran (yes, no)
//   [settings_store N]   needs_preparation, prepared (yes, no)
//   [cache_set N S]      record: cache parameter set S (hexadecimal, 72 bytes)

#include <string>
#include <string_view>

#include "simulator/machine/machine.h"
#include "simulator/text_fields.h"

namespace sim {

bool IsHotPlugSection(std::string_view name);
bool ReadHotPlugSection(const TextSection& s, Machine& m, std::string& error);
std::string WriteHotPlugState(int controller, const Controller& c);

}  // namespace sim
