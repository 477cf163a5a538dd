/*
 * Reads and writes the [array_state] sections of the machine file. One key table, ArrayStateKeys,
 * serves both directions, so a key added there is both parsed and written. Reading finds the array
 * drive that the section's two arguments name, which must already exist in the Machine, and
 * replaces its background state. Writing goes through a controller's array drives and gives a
 * section to those whose state differs from a default one.
 */
#include "simulator/machine/array_state_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

// A number of the set `allowed` describes; `what` says which.
KeyField<ArrayState> ChoiceKey(const char* key, uint8_t ArrayState::*member, bool (*allowed)(uint64_t),
                               const char* what) {
    // The reader returns the text of the allowed values on failure and nothing on success, and it
    // stores the number only after both checks. The limit of 0xFF makes the cast to one byte
    // lossless.
    return FormKey<ArrayState>(
        key,
        [member, allowed, what](std::string_view v, ArrayState& st) -> std::optional<std::string> {
            auto n = ParseUnsigned(v, 0xFF);
            if (!n || !allowed(*n)) return std::string(what);
            st.*member = static_cast<uint8_t>(*n);
            return std::nullopt;
        },
        [member](const ArrayState& st) -> std::optional<std::string> { return std::to_string(st.*member); });
}

bool KnownVerifyState(uint64_t v) { return v <= 3 && v != 1; }
// 0x19 is 1 + 8 + 16, and a bit outside it makes the value invalid: 9 (1 + 8) passes, 32 does not.
bool KnownFlags(uint64_t v) { return (v & ~uint64_t{0x19}) == 0; }

const KeyTable<ArrayState>& ArrayStateKeys() {
    static const KeyTable<ArrayState> keys = {
        ChoiceKey("verify_state", &ArrayState::verifyState, KnownVerifyState, "0, 2 or 3"),
        ChoiceKey("flags", &ArrayState::flags, KnownFlags, "a sum of 1, 8 and 16"),
        CountKey("parity_faults", &ArrayState::parityFaults, 0, 0xFFFFFFFF),
        CountKey("parity_errors", &ArrayState::parityErrors, 0, 0xFFFFFFFF),
        CountKey("size_limit", &ArrayState::sizeLimit, 0, 0xFFFFFFFF),
        CountKey("new_host_drive", &ArrayState::newHostDrive, 0, 255),
        OneKey("build_after_expand", &ArrayState::buildAfterExpand),
    };
    return keys;
}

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
    // Without a controller there is no map to search, so a is a value-initialized iterator. The
    // test below must check c first, because that iterator may not be compared with the map's end.
    auto a = c ? c->arrayDrives.find(static_cast<int>(*drive)) : decltype(c->arrayDrives.end()){};
    if (!c || a == c->arrayDrives.end()) {
        error = LineError(s.line, "[array_state] of array " + s.args[1] + " before its [array] section");
        return false;
    }
    // The section is read into a separate state and assigned only when all of it was accepted, so
    // an error leaves the array's state as it was.
    ArrayState st;
    if (!ReadKeySection(ArrayStateKeys(), s, st, error)) return false;
    a->second.background = st;
    return true;
}

std::string WriteArrayStates(int controller, const Controller& c) {
    std::string t;
    // The comparison covers every member of ArrayState, so a new member alone can cause a section
    // to be written, but its value is saved only if it also has a key in the table.
    const ArrayState fresh;
    for (const auto& [n, a] : c.arrayDrives)
        if (!(a.background == fresh))
            t += WriteKeySection("array_state " + std::to_string(controller) + " " + std::to_string(n),
                                 ArrayStateKeys(), a.background);
    return t;
}

}  // namespace sim
