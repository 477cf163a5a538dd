#include "simulator/machine/config_holds_file.h"

#include <set>

namespace sim {
namespace {


}  // namespace

bool IsHoldSection(const std::string& name) { return name == "lock" || name == "maintenance"; }

bool ReadHoldSection(const TextSection& s, Machine& m, std::string& error) {
    const bool lock = s.name == "lock";
    const std::string head = "[" + s.name + "]";
    if (s.args.size() != 2) {
        error = LineError(s.line, head + " needs 2 numbers");
        return false;
    }
    auto number = ParseUnsigned(s.args[0], MaxControllers - 1);
    auto index = ParseUnsigned(s.args[1], MaxHoldsPerController - 1);
    if (!number || !index) {
        error = LineError(s.line, head + " expects a controller number and an index below " +
                               std::to_string(MaxHoldsPerController));
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*number));
    if (!c) {
        error = LineError(s.line, head + " of controller " + s.args[0] + " before its [controller] section");
        return false;
    }
    size_t expected = lock ? c->locks.size() : c->maintenance.size();
    if (*index != expected) {
        error = LineError(s.line, head + " sections are listed in order: expected " + std::to_string(expected));
        return false;
    }
    DriverLock l;
    std::set<std::string> used;
    bool haveKind = false;
    for (const TextEntry& t : s.entries) {
        auto fail = [&](const std::string& what) {
            error = LineError(t.line, "'" + t.key + "' " + what + ", not '" + t.value + "'");
            return false;
        };
        if (!used.insert(t.key).second) {
            error = LineError(t.line, "'" + t.key + "' given twice");
            return false;
        }
        if (t.key == "kind" && lock) {
            auto v = ParseUnsigned(t.value, 3);
            if (!v || *v == 0) return fail("expects 1, 2 or 3");
            l.kind = static_cast<uint8_t>(*v);
            haveKind = true;
        } else if (t.key == "drive") {
            auto v = ParseUnsigned(t.value, 254);
            if (!v) return fail("expects a drive number from 0 to 254");
            l.drive = static_cast<uint16_t>(*v);
        } else if (t.key == "holder" || t.key == "expires") {
            auto v = ParseSigned(t.value, 0, int64_t{1} << 40);
            if (!v) return fail("expects a number");
            (t.key == "holder" ? l.holder : l.expires) = *v;
        } else {
            error = LineError(t.line, "unknown key '" + t.key + "' in " + head);
            return false;
        }
    }
    if (lock) {
        if (!haveKind) {
            error = LineError(s.line, "[lock] needs a kind");
            return false;
        }
        if ((l.kind == 3) != (l.drive != WholeController)) {
            error = LineError(s.line, "[lock] of kind 3 names a drive, the other kinds none");
            return false;
        }
        c->locks.push_back(l);
    } else {
        c->maintenance.push_back({l.drive, l.holder, l.expires});
    }
    return true;
}

std::string WriteHolds(const Controller& c) {
    std::string t;
    const std::string n = std::to_string(c.number);
    auto common = [&](uint16_t drive, int64_t holder, int64_t expires) {
        if (drive != WholeController) t += "drive = " + std::to_string(drive) + "\n";
        t += "holder = " + std::to_string(holder) + "\n";
        t += "expires = " + std::to_string(expires) + "\n";
    };
    for (size_t i = 0; i < c.locks.size(); ++i) {
        const DriverLock& l = c.locks[i];
        t += "\n[lock " + n + " " + std::to_string(i) + "]\n";
        t += "kind = " + std::to_string(l.kind) + "\n";
        common(l.drive, l.holder, l.expires);
    }
    for (size_t i = 0; i < c.maintenance.size(); ++i) {
        const MaintenanceHold& h = c.maintenance[i];
        t += "\n[maintenance " + n + " " + std::to_string(i) + "]\n";
        common(h.drive, h.holder, h.expires);
    }
    return t;
}

}  // namespace sim
