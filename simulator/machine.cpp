/*
 * Looks up controllers and ports in a Machine, tells its time and checks that its parts agree with
 * each other. CheckMachine stops at the first broken rule and returns it as text, with an empty
 * string meaning that none was found. It goes from the controllers and their channels to the
 * ports, then to the rules that depend on the driver, and ends with the journal limit and the
 * faults.
 */
#include "simulator/machine.h"

#include <chrono>

namespace sim {

const Controller* Machine::Find(int number) const {
    auto it = controllers.find(number);
    return it == controllers.end() ? nullptr : &it->second;
}

Controller* Machine::Find(int number) {
    auto it = controllers.find(number);
    return it == controllers.end() ? nullptr : &it->second;
}

// The map runs from port to controller, so this direction needs a scan. The result is -1 when no
// port hosts the controller, which CheckMachine relies on for the NT driver.
int Machine::PortOf(int controller) const {
    for (const auto& [port, number] : ports)
        if (number == controller) return port;
    return -1;
}

int64_t MachineNow(const Machine& m) {
    // A virtual clock returns its stored time and ignores the offset. Otherwise the offset shifts
    // the host's clock in seconds: a host time of 1000 with offset -60 gives 940.
    if (m.clock.isVirtual) return m.clock.time;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count() + m.clock.offset;
}

std::string CheckMachine(const Machine& m) {
    for (const auto& [number, c] : m.controllers) {
        if (number < 0 || number >= MaxControllers)
            return "controller number " + std::to_string(number) + " is outside 0 to 15";
        // The number is held twice, as the map key and inside the controller, and the two must
        // match.
        if (c.number != number) return "controller " + std::to_string(number) + " carries number " + std::to_string(c.number);
    }
    for (const auto& [number, c] : m.controllers) {
        std::string where = "controller " + std::to_string(number);
        if (c.channels.size() > MaxChannels) return where + " has more than 6 channels";
        // This map starts empty for each controller, so two controllers may use the same channel
        // address. The device entries below are likewise unique only within their channel.
        std::map<uint32_t, size_t> addresses;
        for (size_t i = 0; i < c.channels.size(); ++i) {
            const Channel& ch = c.channels[i];
            std::string cw = where + " channel " + std::to_string(i);
            // 0x00010000 passes and 0x00010002 does not. 0xFFFF0000 also has a zero low half,
            // which is why it needs the separate test that follows.
            if (ch.address & 0xFFFF) return cw + ": a channel address has 0 in its low half";
            if (ch.address == 0xFFFF0000u) return cw + ": address 0xFFFF0000 is not a channel address";
            if (!addresses.emplace(ch.address, i).second) return cw + ": address used by another channel";
            if (ch.devices.size() > MaxPositions) return cw + ": too many devices";
            std::map<uint16_t, size_t> entries;
            for (size_t p = 0; p < ch.devices.size(); ++p) {
                if (ch.devices[p].entry == 0xFFFF) return cw + ": device entry 0xFFFF names the channel";
                if (!entries.emplace(ch.devices[p].entry, p).second)
                    return cw + ": device entry " + std::to_string(ch.devices[p].entry) + " used twice";
            }
        }
        // Both blocks are optional: an empty one is accepted, any other must have the exact size.
        for (const auto* blob : {&c.settings, &c.savedSettings})
            if (!blob->empty() && blob->size() != 380) return where + ": a settings block has 380 bytes";
        if (!c.cacheSettings.empty() && c.cacheSettings.size() != 72) return where + ": cache settings have 72 bytes";
    }
    // Maps each controller back to the first port seen for it, to find one that sits on two. With
    // ports 0 and 2 both naming controller 1, the second emplace fails and the message names both
    // ports.
    std::map<int, int> seen;
    for (const auto& [port, number] : m.ports) {
        if (port < 0 || port >= MaxPorts) return "port " + std::to_string(port) + " is outside 0 to 15";
        if (!m.Find(number))
            return "port " + std::to_string(port) + " hosts controller " + std::to_string(number) + ", which does not exist";
        auto [it, fresh] = seen.emplace(number, port);
        if (!fresh)
            return "controller " + std::to_string(number) + " is on ports " + std::to_string(it->second) + " and " +
                   std::to_string(port);
    }
    // Port rules differ by driver: Win9x accepts no ports at all, while NT needs one for every
    // controller.
    if (m.driver == DriverKind::Win9x && !m.ports.empty())
        return "the Windows 9x driver has no SCSI ports; remove the [port] sections";
    if (m.driver == DriverKind::NT) {
        for (const auto& [number, c] : m.controllers)
            if (m.PortOf(number) < 0) return "controller " + std::to_string(number) + " is on no port";
    }
    if (m.journalLimit == 0 || m.journalLimit > MaxJournalLimit)
        return "journal_limit must lie in 1 to " + std::to_string(MaxJournalLimit);
    for (const DriverFault& f : m.driverFaults) {
        // This kind is refused whatever its count, because the machine file expresses it through
        // another key.
        if (f.kind == DriverFaultKind::Unresponsive) return "an unresponsive controller is written as 'responding = no'";
        if (f.count == 0) return "a driver fault with count 0";
    }
    for (const FirmwareStatusFault& f : m.firmwareFaults)
        if (f.count == 0) return "a firmware status fault with count 0";
    return {};
}

}  // namespace sim
