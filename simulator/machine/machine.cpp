/*
 * Looks up controllers, drives and disks, works out capacities and the current time, and checks
 * that a whole machine is consistent. Capacities build upwards: disks size a logical drive,
 * logical drives size an array, and BaseCapacity picks whichever of the two a host drive lies on.
 * CheckMachine goes from controller numbers through each controller's channels, logical drives,
 * arrays and host drives to ports, faults and events. The order matters because later checks build
 * on what earlier ones established. The first problem found ends the run with its message, and an
 * empty string means none was found.
 */
#include "simulator/machine/machine.h"

#include <algorithm>
#include <chrono>

#include "simulator/event_buffer.h"
#include "simulator/machine/enclosure_file.h"

namespace sim {

const Controller* Machine::Find(int number) const {
    auto it = controllers.find(number);
    return it == controllers.end() ? nullptr : &it->second;
}

Controller* Machine::Find(int number) {
    auto it = controllers.find(number);
    return it == controllers.end() ? nullptr : &it->second;
}

// `ports` is keyed by port, so this searches the values. CheckPorts refuses a controller on two
// ports, which makes the first match the only one in a checked machine; -1 means that it is on
// none.
int Machine::PortOf(int controller) const {
    for (const auto& [port, number] : ports)
        if (number == controller) return port;
    return -1;
}

// A port without a recorded instance reads as 0.
uint32_t Machine::PortInstance(int port) const {
    auto it = portInstances.find(port);
    return it == portInstances.end() ? 0 : it->second;
}

// Null when the reference points outside the lists. The channel is tested first because the
// position test indexes by it. Any type of device is returned, so a caller that needs a disk must
// check the type, as CheckLogicalDrives does.
const PhysicalDevice* DiskAt(const Controller& c, DiskRef r) {
    if (r.channel >= c.channels.size() || r.position >= c.channels[r.channel].devices.size()) return nullptr;
    return &c.channels[r.channel].devices[r.position];
}

// The master is the member of a RAID-1 chain that no other drive's `next` names: with 0 -> 1 ->
// 0xFFFF, drive 0 is the master and drive 1 is not. A drive without a `next` still qualifies if
// its chainCount is above 1.
bool IsMirrorMaster(const Controller& c, int drive) {
    auto it = c.logicalDrives.find(drive);
    if (it == c.logicalDrives.end() || (it->second.next == 0xFFFF && it->second.chainCount <= 1)) return false;
    for (const auto& [n, d] : c.logicalDrives)
        if (d.next == drive) return false;
    return true;
}

// Hot fix drives count as members too, not only components.
bool InAnyArray(const Controller& c, int drive) {
    for (const auto& [number, a] : c.arrayDrives) {
        if (std::find(a.components.begin(), a.components.end(), drive) != a.components.end()) return true;
        if (std::find(a.hotFix.begin(), a.hotFix.end(), drive) != a.hotFix.end()) return true;
    }
    return false;
}

const ArrayDrive* ArrayMissing(const Controller& c, int drive) {
    for (const auto& [number, a] : c.arrayDrives)
        if (std::find(a.missing.begin(), a.missing.end(), drive) != a.missing.end()) return &a;
    return nullptr;
}

ArrayDrive* ArrayMissing(Controller& c, int drive) {
    // Dropping const is legal here because the controller came in as non-const.
    return const_cast<ArrayDrive*>(ArrayMissing(static_cast<const Controller&>(c), drive));
}

// `missing` can name hot fix drives as well, and those are not counted: components 0 1 2, hot fix
// 5 and missing 1 5 give 1.
size_t LostComponents(const ArrayDrive& a) {
    return static_cast<size_t>(std::count_if(a.missing.begin(), a.missing.end(), [&](uint8_t n) {
        return std::find(a.components.begin(), a.components.end(), n) != a.components.end();
    }));
}

// A foreign host drive's base is a number on another controller, so it must not match a local
// drive of the same number.
bool CarriesHostDrive(const Controller& c, int drive) {
    return std::any_of(c.hostDrives.begin(), c.hostDrives.end(),
                       [&](const auto& e) { return !e.second.foreign && e.second.base == drive; });
}

uint32_t FormatReserve(uint32_t firmwareBuild, bool oldFormat) {
    constexpr uint32_t kDiskFormatBuild = 0x210000, kOldFormatReserve = 1200, kNewFormatReserve = 66736;
    // Only the low 24 bits of the build are compared; whatever the top byte holds does not affect
    // the reserve.
    if ((firmwareBuild & 0xFFFFFF) < kDiskFormatBuild) return 0;
    return oldFormat ? kOldFormatReserve : kNewFormatReserve;
}

uint32_t FormatReserve(const Controller& c, const PhysicalDevice& disk) {
    return FormatReserve(c.firmwareBuild, disk.oldFormat);
}

uint32_t DisksCapacity(const Controller& c, const LogicalDrive& d) {
    uint64_t sum = 0, smallest = UINT32_MAX;
    for (DiskRef r : d.disks) {
        const PhysicalDevice* p = DiskAt(c, r);
        // A reference to no device counts as 0 blocks, which brings every kind but a chain down to
        // 0.
        uint64_t cap = p ? p->capacityBlocks : 0;
        // Taking off at most `cap` keeps the unsigned subtraction from wrapping on a disk smaller
        // than the reserve.
        if (p && d.formatReserve) cap -= std::min<uint64_t>(cap, FormatReserve(c, *p));
        sum += cap;
        smallest = std::min(smallest, cap);
    }
    // Without disks `smallest` is still UINT32_MAX and would pass for a real size.
    if (d.disks.empty()) return 0;
    // Disks of 100 and 150 blocks give 200 as a stripe, 250 as a chain and 100 as any other kind.
    uint64_t v = d.kind == LogicalKind::Stripe  ? smallest * d.disks.size()
                 : d.kind == LogicalKind::Chain ? sum
                                                : smallest;
    return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
}

uint32_t LogicalCapacity(const Controller& c, const LogicalDrive& d) {
    const uint32_t full = DisksCapacity(c, d);
    // usedCapacity can only lower the size the disks give; 0 means no limit.
    return d.usedCapacity ? std::min(full, d.usedCapacity) : full;
}

uint32_t ArrayCapacity(const Controller& c, const ArrayDrive& a) {
    uint64_t smallest = UINT32_MAX;
    for (uint8_t n : a.components) {
        if (std::find(a.missing.begin(), a.missing.end(), n) != a.missing.end()) continue;  // sized by the others
        auto it = c.logicalDrives.find(n);
        // A component that is neither missing nor a logical drive sizes the array at 0. In a
        // checked machine the master is not missing, so at least one component sets `smallest`.
        smallest = std::min<uint64_t>(smallest, it == c.logicalDrives.end() ? 0 : LogicalCapacity(c, it->second));
    }
    if (a.components.empty()) return 0;
    // Levels 4 and 5 give one component's worth to parity: four components, the smallest of 100
    // blocks, hold 300 at level 5 and 400 at level 0.
    uint64_t data = a.components.size() - ((a.level == 4 || a.level == 5) ? 1 : 0);
    uint64_t room = std::min<uint64_t>(smallest * data, UINT32_MAX);
    // A sizeLimit of 0 means none; otherwise it caps the result and cannot raise it.
    return static_cast<uint32_t>(a.background.sizeLimit ? std::min<uint64_t>(room, a.background.sizeLimit) : room);
}

uint32_t BaseCapacity(const Controller& c, int drive) {
    // Arrays come first because an array shares its number with its master component. The other
    // order would return the size of that one component.
    if (auto a = c.arrayDrives.find(drive); a != c.arrayDrives.end()) return ArrayCapacity(c, a->second);
    if (auto l = c.logicalDrives.find(drive); l != c.logicalDrives.end()) return LogicalCapacity(c, l->second);
    return 0;
}

int64_t MachineNow(const Machine& m) {
    // A virtual clock stands at its stored time and ignores the offset; otherwise the offset is
    // added to the system clock's seconds.
    if (m.clock.isVirtual) return m.clock.time;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() + m.clock.offset;
}

namespace {

// Each check below is empty when sound, else what is wrong; `where` names the controller.

std::string CheckChannels(const Controller& c, const std::string& where) {
    if (c.channels.size() > MaxChannels) return where + " has more than 6 channels";
    std::map<uint32_t, size_t> addresses;
    for (size_t i = 0; i < c.channels.size(); ++i) {
        const Channel& ch = c.channels[i];
        std::string cw = where + " channel " + std::to_string(i);
        if (ch.address & 0xFFFF) return cw + ": a channel address has 0 in its low half";
        if (ch.address == 0xFFFF0000u) return cw + ": address 0xFFFF0000 is not a channel address";
        if (!addresses.emplace(ch.address, i).second) return cw + ": address used by another channel";
        if (ch.devices.size() > MaxPositions) return cw + ": too many devices";
        // Declared inside the loop, so an entry number must be unique within its channel but may
        // occur again on another.
        std::map<uint16_t, size_t> entries;
        for (size_t p = 0; p < ch.devices.size(); ++p) {
            if (ch.devices[p].entry == 0xFFFF) return cw + ": device entry 0xFFFF names the channel";
            if (!entries.emplace(ch.devices[p].entry, p).second)
                return cw + ": device entry " + std::to_string(ch.devices[p].entry) + " used twice";
        }
    }
    return {};
}

std::string CheckLogicalDrives(const Controller& c, const std::string& where) {
    // Kept across all drives and keyed by channel and position, so a disk is refused when a second
    // drive claims it and also when one drive lists it twice.
    std::map<std::pair<int, int>, int> used;
    for (const auto& [n, d] : c.logicalDrives) {
        std::string lw = where + " logical drive " + std::to_string(n);
        if (n < 0 || n > 254) return lw + ": drive numbers are 0 to 254";
        if (d.disks.empty()) return lw + " has no disks";
        if (d.kind == LogicalKind::Disk && d.disks.size() != 1) return lw + ": a disk drive has one disk";
        for (DiskRef r : d.disks) {
            const PhysicalDevice* p = DiskAt(c, r);
            if (!p || p->type != DeviceType::Disk)
                return lw + ": no disk at channel " + std::to_string(r.channel) + " position " +
                       std::to_string(r.position);
            auto [it, fresh] = used.emplace(std::make_pair(r.channel, r.position), n);
            // A failed emplace leaves the first claim in place, and `it` supplies the owner for
            // the message.
            if (!fresh) return lw + ": its disk belongs to logical drive " + std::to_string(it->second);
        }
        if (d.next != 0xFFFF && (d.next == n || !c.logicalDrives.count(d.next)))
            return lw + ": next RAID-1 member " + std::to_string(d.next) + " does not exist";
    }
    return {};
}

std::string CheckArrayDrive(const Controller& c, int n, const ArrayDrive& a, const std::string& where) {
    std::string aw = where + " array drive " + std::to_string(n);
    if (a.level != 0 && a.level != 4 && a.level != 5 && a.level != 10) return aw + ": level is 0, 4, 5 or 10";
    if (a.components.size() < 2 || a.components.size() > MaxArrayComponents) return aw + ": 2 to 34 components";
    // Other code relies on this shared number: BaseCapacity and the I/O counting look for an array
    // before a logical drive. The size test above makes the access to the first component valid.
    if (a.components[0] != n) return aw + ": its number is its first (master) component's";
    auto listed = [](const std::vector<uint8_t>& list, uint8_t k) {
        return std::find(list.begin(), list.end(), k) != list.end();
    };
    // A component or private hot fix drive the firmware lost stays in the record as a missing
    // entry; every other one is a logical drive.
    auto entries = [&](const std::vector<uint8_t>& list, const char* kind) -> std::string {
        for (uint8_t k : list) {
            const bool lost = listed(a.missing, k);
            // Exactly one of the two must hold: the drive is listed missing, or it is a logical
            // drive. Equal flags are therefore an error, and `lost` tells which message fits.
            if (lost == (c.logicalDrives.count(k) > 0))
                return aw + ": " + kind + " " + std::to_string(k) +
                       (lost ? " is listed missing but is a logical drive" : " is no logical drive");
        }
        return {};
    };
    if (std::string e = entries(a.components, "component"); !e.empty()) return e;
    for (uint8_t k : a.missing) {
        if (k == n) return aw + ": the master component cannot be missing";
        // An entry in `missing` only marks a drive that the component or hot fix list still names;
        // it cannot stand alone.
        if (!listed(a.components, k) && !listed(a.hotFix, k))
            return aw + ": missing drive " + std::to_string(k) + " is no component or hot fix drive";
    }
    if (std::string e = entries(a.hotFix, "hot fix drive"); !e.empty()) return e;
    if (a.components.size() + a.hotFix.size() > MaxArrayComponents)
        return aw + ": components and hot fix drives share 34 record entries";
    return {};
}

std::string CheckHostDrives(const Controller& c, const std::string& where) {
    for (const auto& [n, h] : c.hostDrives) {
        std::string hw = where + " host drive " + std::to_string(n);
        if (n < 0 || n > 254) return hw + ": host drive numbers are 0 to 254";
        if (h.foreign) {
            if (h.size == 0) return hw + ": a foreign host drive needs its size";
            continue;  // its base drive is another controller's
        }
        if (!c.logicalDrives.count(h.base) && !c.arrayDrives.count(h.base))
            return hw + ": base drive " + std::to_string(h.base) + " does not exist";
        uint64_t base = BaseCapacity(c, h.base);
        // Adding in 64 bits keeps a large start from wrapping: 0xFFFFFFFF + 1 gives 0x100000000,
        // not 0. A drive that ends exactly at the end of its base passes.
        if (uint64_t{h.start} + h.size > base) return hw + " reaches beyond its base drive";
    }
    return {};
}

std::string CheckController(const Controller& c, int number) {
    const std::string where = "controller " + std::to_string(number);
    // Host drives come after logical drives and arrays because their check takes its limit from
    // BaseCapacity, which is computed from both.
    if (std::string why = CheckChannels(c, where); !why.empty()) return why;
    if (std::string why = CheckLogicalDrives(c, where); !why.empty()) return why;
    for (const auto& [n, a] : c.arrayDrives)
        if (std::string why = CheckArrayDrive(c, n, a, where); !why.empty()) return why;
    if (std::string why = CheckHostDrives(c, where); !why.empty()) return why;
    // An empty block is accepted as absent; only one that has content must have the full length.
    for (const auto* blob : {&c.settings, &c.savedSettings})
        if (!blob->empty() && blob->size() != 380) return where + ": a settings block has 380 bytes";
    if (!c.cacheSettings.empty() && c.cacheSettings.size() != 72) return where + ": cache settings have 72 bytes";
    if (std::string why = CheckEnclosures(c); !why.empty()) return where + why;
    return {};
}

std::string CheckPorts(const Machine& m) {
    // Maps controller to port, the reverse of `ports`, so that a second port for the same
    // controller shows as a failed emplace.
    std::map<int, int> seen;
    for (const auto& [port, number] : m.ports) {
        if (port < 0 || port >= MaxPorts) return "port " + std::to_string(port) + " is outside 0 to 15";
        if (!m.Find(number))
            return "port " + std::to_string(port) + " hosts controller " + std::to_string(number) +
                   ", which does not exist";
        auto [it, fresh] = seen.emplace(number, port);
        if (!fresh)
            return "controller " + std::to_string(number) + " is on ports " + std::to_string(it->second) + " and " +
                   std::to_string(port);
    }
    for (const auto& [port, instance] : m.portInstances)
        if (!m.ports.count(port) || instance > m.portArrivals)
            return "port " + std::to_string(port) + ": an instance needs its port and at most port_arrivals";
    if (m.driver == DriverKind::Win9x && !m.ports.empty())
        return "the Windows 9x driver has no SCSI ports; remove the [port] sections";
    if (m.driver == DriverKind::NT) {
        for (const auto& [number, c] : m.controllers)
            if ((m.PortOf(number) < 0) != c.removed)
                return "controller " + std::to_string(number) +
                       (c.removed ? " is removed but on a port" : " is on no port");
    }
    return {};
}

std::string CheckFaults(const Machine& m) {
    for (const DriverFault& f : m.driverFaults) {
        // This kind is refused whatever its count, since the machine file has another way to
        // express it.
        if (f.kind == DriverFaultKind::Unresponsive)
            return "an unresponsive controller is written as 'responding = no'";
        if (f.count == 0) return "a driver fault with count 0";
    }
    for (const FirmwareStatusFault& f : m.firmwareFaults)
        if (f.count == 0) return "a firmware status fault with count 0";
    return {};
}

}  // namespace

std::string CheckMachine(const Machine& m) {
    // Numbers are checked for all controllers before any details, because the later messages name
    // controllers by their map key, which has to agree with the number the controller carries.
    for (const auto& [number, c] : m.controllers) {
        if (number < 0 || number >= MaxControllers)
            return "controller number " + std::to_string(number) + " is outside 0 to 15";
        if (c.number != number)
            return "controller " + std::to_string(number) + " carries number " + std::to_string(c.number);
    }
    for (const auto& [number, c] : m.controllers)
        if (std::string why = CheckController(c, number); !why.empty()) return why;
    if (std::string why = CheckPorts(m); !why.empty()) return why;
    if (m.journalLimit == 0 || m.journalLimit > MaxJournalLimit)
        return "journal_limit must lie in 1 to " + std::to_string(MaxJournalLimit);
    if (std::string why = CheckFaults(m); !why.empty()) return why;
    return CheckEvents(m);
}

}  // namespace sim
