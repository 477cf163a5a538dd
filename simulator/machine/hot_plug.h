#pragma once
// Hot plug, device and settings-store state of a simulated controller: the hot plug pause,
// the host drives and channels whose I/O the driver holds, disks put on a channel that the
// firmware has not found yet, Fibre Channel ports held out of the loop, a device's lock,
// presence and surface check result, and the settings store's flash preparation and the
// cache parameter sets. The machine file keeps them (hot_plug_file.h).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct Machine;
struct Controller;
struct Channel;

inline constexpr int MaxPluggedDisks = 32;
inline constexpr size_t IdMapBytes = 16;  // 128 ids a bitmap
using IdMap = std::array<uint8_t, IdMapBytes>;

inline bool IdMapHas(const IdMap& m, unsigned id) { return id < 128 && (m[id / 8] >> (id % 8)) & 1; }
inline void IdMapSet(IdMap& m, unsigned id, bool on) {
    if (id >= 128) return;
    uint8_t bit = static_cast<uint8_t>(1u << (id % 8));
    m[id / 8] = static_cast<uint8_t>(on ? (m[id / 8] | bit) : (m[id / 8] & ~bit));
}

// A disk that is on the bus but not yet in the firmware's device list: a rescan of its id,
// or a hot plug create or replace, takes it in.
struct PluggedDisk {
    uint8_t channel = 0;  // channel index
    uint8_t targetId = 0;
    uint8_t lun = 0;
    std::string vendor = "SIMDISK", product = "HOTPLUG", revision = "0100", serial;
    uint32_t capacityBlocks = 8u << 20;
    uint16_t blockSize = 512;
};

struct HotPlugState {
    int pausedChannel = -1;    // channel of the hot plug pause, -1 when none
    int expectedChannel = -1;  // the disk the add request announced (-1: none)
    uint8_t expectedId = 0;
    int expectedDrive = -1;                  // the logical drive it is meant for, -1 when none
    std::vector<uint16_t> suspendedDrives;   // host drives whose I/O the driver holds
    std::vector<uint8_t> suspendedChannels;  // channels whose I/O the driver holds
    std::vector<PluggedDisk> plugged;
    std::array<IdMap, 6> bypassed{};  // Fibre Channel: ports held out of the loop, by channel
    uint8_t bypassNew = 0;            // bit per channel: ports that appear are held out

    bool Idle() const { return pausedChannel < 0 && suspendedDrives.empty() && suspendedChannels.empty(); }
};

// What a physical device carries beyond its description.
struct DeviceState {
    bool present = true;            // false: pulled; the firmware keeps its entry
    bool locked = false;            // medium locked (lock/unlock requests)
    uint8_t removable = 0;          // parameter record byte 49: bit 0 removable, bit 2 medium open
    bool writeProtected = false;    // parameter record byte 50
    bool usedElsewhere = false;     // another controller on the bus holds it (usage record u16 at 6)
    uint8_t surfaceCompletion = 0;  // last surface check: 0 finished, 2 stopped
    uint32_t surfaceWord = 0;       // blocks the last surface check got through
    bool surfaceRan = false;        // a surface check ran since the machine was made

    bool IsDefault() const {
        return present && !locked && removable == 0 && !writeProtected && !usedElsewhere && surfaceCompletion == 0 &&
               surfaceWord == 0 && !surfaceRan;
    }
};

// The settings store and the cache parameter sets.
struct SettingsStore {
    bool needsPreparation = false;                      // a store asks for the flash area to be prepared first
    bool prepared = false;                              // prepared since the last store
    std::map<uint8_t, std::vector<uint8_t>> cacheSets;  // by set number (with the 50 offset)
};

// A device of the channel at (id, lun) that answers on the bus: in the device list and
// present, or plugged and not held out of the loop.
bool DeviceAnswersAt(const Controller& c, int channel, uint8_t id, uint8_t lun);

// Takes the plugged disks of the channel at `id` (255: every id) and `lun` into the device
// list; a disk lands in the entry of a pulled device with its id and lun. Returns how many.
int AdoptPluggedDisks(Controller& c, int channel, uint8_t id, uint8_t lun);

// The list position of the device at (id, lun) after adopting a plugged disk there; -1
// when nothing answers there.
int TakeDiskAt(Controller& c, int channel, uint8_t id, uint8_t lun);

// The logical drive that uses a disk, -1 for none.
int LogicalDriveOf(const Controller& c, int channel, int position);

// The driver's suspend requests: u16 controller, u8 1 suspend / 0 resume, u8 count, the
// 16-bit host drive numbers, 2 reserved bytes; and u16 controller, u8 flag, u8 channel.
// Return the driver ReturnCode.
uint32_t SuspendDrives(Controller& c, const uint8_t* data, size_t size, bool& changed);
uint32_t SuspendChannel(Controller& c, const uint8_t* data, size_t size, bool& changed);

}  // namespace sim
