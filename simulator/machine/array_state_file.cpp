#include "simulator/machine/array_state_file.h"

#include <set>

namespace sim {
namespace {

struct StateKey {
    const char* name;
    uint64_t max;
};
constexpr StateKey kKeys[] = {
    {"verify_state", 3},        {"flags", 0x19},         {"parity_faults", 0xFFFFFFFF}, {"parity_errors", 0xFFFFFFFF},
    {"size_limit", 0xFFFFFFFF}, {"new_host_drive", 255}, {"build_after_expand", 1}};

}  // namespace

bool ReadArrayStateSection(const TextSection& s, Machine& m, std::string& error) {
    std::optional<uint64_t> number, drive;
    if (s.args.size() == 2) {
        number = ParseUnsigned(s.args[0], MaxControllers - 1);
        drive = ParseUnsigned(s.args[1], 254);
    }
    if (!number || !drive) {
        error = LineError(s.line, "[array_state] expects a controller number and an array drive number");
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*number));
    auto a = c ? c->arrayDrives.find(static_cast<int>(*drive)) : decltype(c->arrayDrives.end()){};
    if (!c || a == c->arrayDrives.end()) {
        error = LineError(s.line, "[array_state] of array " + s.args[1] + " before its [array] section");
        return false;
    }
    ArrayState st;
    std::set<std::string> used;
    for (const TextEntry& t : s.entries) {
        const StateKey* key = nullptr;
        for (const StateKey& k : kKeys)
            if (t.key == k.name) key = &k;
        if (!key) {
            error = LineError(t.line, "unknown key '" + t.key + "' in [array_state]");
            return false;
        }
        if (!used.insert(t.key).second) {
            error = LineError(t.line, "'" + t.key + "' given twice");
            return false;
        }
        auto v = ParseUnsigned(t.value, key->max);
        if (!v || (t.key == "verify_state" && *v == 1) || (t.key == "flags" && (*v & ~uint64_t{0x19}))) {
            error = LineError(t.line, "'" + t.key + "' out of range, not '" + t.value + "'");
            return false;
        }
        const auto u = static_cast<uint32_t>(*v);
        if (t.key == "verify_state") st.verifyState = static_cast<uint8_t>(u);
        if (t.key == "flags") st.flags = static_cast<uint8_t>(u);
        if (t.key == "parity_faults") st.parityFaults = u;
        if (t.key == "parity_errors") st.parityErrors = u;
        if (t.key == "size_limit") st.sizeLimit = u;
        if (t.key == "new_host_drive") st.newHostDrive = static_cast<uint8_t>(u);
        if (t.key == "build_after_expand") st.buildAfterExpand = u != 0;
    }
    a->second.background = st;
    return true;
}

std::string WriteArrayStates(int controller, const Controller& c) {
    std::string t;
    const ArrayState fresh;
    for (const auto& [n, a] : c.arrayDrives) {
        const ArrayState& s = a.background;
        if (s == fresh) continue;
        t += "\n[array_state " + std::to_string(controller) + " " + std::to_string(n) + "]\n";
        t += "verify_state = " + std::to_string(s.verifyState) + "\n";
        t += "flags = " + std::to_string(s.flags) + "\n";
        t += "parity_faults = " + std::to_string(s.parityFaults) + "\n";
        t += "parity_errors = " + std::to_string(s.parityErrors) + "\n";
        t += "size_limit = " + std::to_string(s.sizeLimit) + "\n";
        t += "new_host_drive = " + std::to_string(s.newHostDrive) + "\n";
        if (s.buildAfterExpand) t += "build_after_expand = 1\n";
    }
    return t;
}

}  // namespace sim
