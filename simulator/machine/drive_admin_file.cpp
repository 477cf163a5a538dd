#include "simulator/machine/drive_admin_file.h"

#include <vector>

namespace sim {
namespace {

bool ReadUnloaded(const TextEntry& t, Controller& c, std::string& error) {
    for (std::string_view w : Words(t.value)) {
        auto n = ParseUnsigned(w, 254);
        auto it = n ? c.hostDrives.find(static_cast<int>(*n)) : c.hostDrives.end();
        if (it == c.hostDrives.end() || it->second.foreign) {
            error = LineError(t.line, "'unloaded' names '" + std::string(w) + "', no host drive of this controller");
            return false;
        }
        it->second.unloaded = true;
    }
    return true;
}

// drive:sectors pairs.
bool ReadUsedCapacity(const TextEntry& t, Controller& c, std::string& error) {
    for (std::string_view w : Words(t.value)) {
        const size_t colon = w.find(':');
        auto n = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(w.substr(0, colon), 254);
        auto sectors = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(w.substr(colon + 1), 0xFFFFFFFF);
        auto it = n ? c.logicalDrives.find(static_cast<int>(*n)) : c.logicalDrives.end();
        if (!sectors || *sectors == 0 || it == c.logicalDrives.end()) {
            error = LineError(t.line,
                              "'used_capacity' expects drive:sectors of a logical drive, not '" + std::string(w) + "'");
            return false;
        }
        it->second.usedCapacity = static_cast<uint32_t>(*sectors);
    }
    return true;
}

}  // namespace

bool IsDriveAdminSection(std::string_view name) { return name == "drive_admin"; }

bool ReadDriveAdminSection(const TextSection& s, Machine& m, std::string& error) {
    auto number = s.args.size() == 1 ? ParseUnsigned(s.args[0], MaxControllers - 1) : std::nullopt;
    if (!number) {
        error = LineError(s.line, "[drive_admin] expects a controller number");
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*number));
    if (!c) {
        error = LineError(s.line, "[drive_admin] of controller " + s.args[0] + " before its [controller] section");
        return false;
    }
    for (const TextEntry& t : s.entries) {
        if (t.key != "unloaded" && t.key != "used_capacity") {
            error = LineError(t.line, "unknown key '" + t.key + "' in [drive_admin]");
            return false;
        }
        if (!(t.key == "unloaded" ? ReadUnloaded(t, *c, error) : ReadUsedCapacity(t, *c, error))) return false;
    }
    return true;
}

std::string WriteDriveAdmin(int controller, const Controller& c) {
    std::string unloaded, capacities;
    for (const auto& [n, h] : c.hostDrives)
        if (h.unloaded) unloaded += (unloaded.empty() ? "" : " ") + std::to_string(n);
    for (const auto& [n, d] : c.logicalDrives)
        if (d.usedCapacity)
            capacities += (capacities.empty() ? "" : " ") + std::to_string(n) + ":" + std::to_string(d.usedCapacity);
    if (unloaded.empty() && capacities.empty()) return {};
    std::string t = "\n[drive_admin " + std::to_string(controller) + "]\n";
    if (!unloaded.empty()) t += "unloaded = " + unloaded + "\n";
    if (!capacities.empty()) t += "used_capacity = " + capacities + "\n";
    return t;
}

}  // namespace sim
