/*
 * Reads and writes drive state that lives in a controller's host and logical drives rather than in
 * a record of its own. The key table therefore works on the Controller itself, and its readers
 * look drives up by number. Those drives must already be in the controller when the section is
 * read, or their numbers are refused. When no drive has such state, nothing is written, not even
 * the section header.
 */
#include "simulator/machine/drive_admin_file.h"

#include <vector>

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

// Flags are set word by word, directly on the drives: words ahead of a refused one have already
// taken effect, and drives not listed keep their flag.
std::optional<std::string> ReadUnloaded(std::string_view v, Controller& c) {
    for (std::string_view w : Words(v)) {
        auto n = ParseUnsigned(w, 254);
        // A word that is no number becomes end() too, so the one test below covers it and an
        // unknown drive, and runs before the iterator is used.
        auto it = n ? c.hostDrives.find(static_cast<int>(*n)) : c.hostDrives.end();
        if (it == c.hostDrives.end() || it->second.foreign)
            return "host drive numbers ('" + std::string(w) + "' is no host drive of this controller)";
        it->second.unloaded = true;
    }
    return std::nullopt;
}

// drive:sectors pairs.
std::optional<std::string> ReadUsedCapacity(std::string_view v, Controller& c) {
    for (std::string_view w : Words(v)) {
        const size_t colon = w.find(':');
        // "3:2048" gives drive 3 and 2048 sectors; without a colon both values stay empty and the
        // pair is refused.
        auto n = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(w.substr(0, colon), 254);
        auto sectors = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(w.substr(colon + 1), 0xFFFFFFFF);
        auto it = n ? c.logicalDrives.find(static_cast<int>(*n)) : c.logicalDrives.end();
        // Zero is refused because the writer takes a usedCapacity of 0 as not set. A drive named
        // twice keeps the later value.
        if (!sectors || *sectors == 0 || it == c.logicalDrives.end()) return "drive:sectors of logical drives";
        it->second.usedCapacity = static_cast<uint32_t>(*sectors);
    }
    return std::nullopt;
}

// The keys of [drive_admin]: they are read into and written from the controller's host
// and logical drives, and left out where no drive has them.
const KeyTable<Controller>& DriveAdminKeys() {
    static const KeyTable<Controller> keys = {
        FormKey<Controller>("unloaded", ReadUnloaded,
                            [](const Controller& c) -> std::optional<std::string> {
                                std::string t;
                                for (const auto& [n, h] : c.hostDrives)
                                    if (h.unloaded) t += (t.empty() ? "" : " ") + std::to_string(n);
                                // Returning nullopt rather than an empty text leaves the key out.
                                if (t.empty()) return std::nullopt;
                                return t;
                            }),
        FormKey<Controller>("used_capacity", ReadUsedCapacity,
                            [](const Controller& c) -> std::optional<std::string> {
                                std::string t;
                                for (const auto& [n, d] : c.logicalDrives)
                                    if (d.usedCapacity)
                                        t += (t.empty() ? "" : " ") + std::to_string(n) + ":" +
                                             std::to_string(d.usedCapacity);
                                if (t.empty()) return std::nullopt;
                                return t;
                            }),
    };
    return keys;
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
    return ReadKeySection(DriveAdminKeys(), s, *c, error);
}

std::string WriteDriveAdmin(int controller, const Controller& c) {
    // Written only where some key is.
    const std::string keys = WriteKeys(DriveAdminKeys(), c);
    if (keys.empty()) return {};
    return "\n[drive_admin " + std::to_string(controller) + "]\n" + keys;
}

}  // namespace sim
