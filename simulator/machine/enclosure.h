#pragma once
// Enclosures of a simulated controller: an enclosure processor on a channel, the slots it
// reports and the disks in them, its power supplies, fans, temperature sensors, door lock
// and alarm. The machine file gives each one an [enclosure N E] section (enclosure_file.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

inline constexpr int MaxEnclosures = 8;
inline constexpr int MaxEnclosureSlots = 32;
inline constexpr int MaxEnclosureParts = 16;  // power supplies, fans or sensors of one enclosure

// One slot: the disk in it (channel index and list position), or empty.
struct EnclosureSlot {
    bool occupied = false;
    uint8_t channel = 0;
    uint8_t position = 0;
    uint8_t status = 1;  // slot status byte: bit 0 in use
    // The target id the enclosure reports for an empty slot: the id of the disk that sat
    // there last, or the machine file's; 0xFF when it knows none. An occupied slot reports
    // its disk's id.
    uint8_t emptyId = 0xFF;
};

struct Enclosure {
    uint8_t channel = 0;  // the enclosure processor: channel index and list position
    uint8_t position = 0;
    uint32_t identity = 0;  // second identity word the firmware gives the enclosure
    uint8_t flag = 1;       // enclosure record flag: 1 SAF-TE processor, 2 enclosure-services device
    std::vector<EnclosureSlot> slots;
    // State bytes in the enclosure codes: power supplies 0 operational and on (1 operational
    // and off, 0x10/0x11 malfunctioning, 0x20 not present, 0x21 present); fans 0 operational
    // (1 malfunctioning, 2 not present, 3 present). Healthy parts unless the file says.
    std::vector<uint8_t> powerSupplies{0, 0};
    std::vector<uint8_t> fans{0, 0, 0};
    std::vector<int16_t> temperatures{25, 31};  // Celsius, one a sensor
    bool doorLock = true, alarm = true;         // fitted
    uint8_t doorLocked = 1, alarmOn = 0;        // their current values
};

// An enclosure without its own processor: a record the controller keeps for it, naming
// which disk sits in which of its slots. The machine file gives each one a
// [plain_enclosure N E] section (enclosure_file.h); they are numbered 0, 1, ... and named
// by the selector 0x30000 | number. Every one of a controller has the same slot count.
inline constexpr size_t PlainEnclosureTextSize = 12;  // vendor and name, no zero byte needed

struct PlainEnclosureEntry {
    uint8_t channel = 0;  // channel index of the disk
    uint8_t targetId = 0;
    uint8_t slot = 0;
};

struct PlainEnclosure {
    uint32_t slots = 8;
    std::string vendor, name;  // at most 12 bytes each, up to the first zero byte
    std::vector<PlainEnclosureEntry> entries;
};

// The enclosure address word (and selector) of enclosure `e`: the enclosure services
// selector 0x30000 with the enclosure's number in the low half.
inline constexpr uint32_t EnclosureSelector = 0x30000;
inline uint32_t EnclosureAddress(int e) { return EnclosureSelector | static_cast<uint32_t>(e); }

}  // namespace sim
