/*
 * Reads, writes and checks the [enclosure] sections of the machine's text form.
 * ReadEnclosureSection finds the controller, insists on the next free enclosure number, lets
 * ReadKeys fill a fresh Enclosure and appends it only when every key was accepted. Reading judges
 * each value by itself; whether the named devices and disks exist is left to CheckEnclosures,
 * which needs the controller's devices in place. WriteEnclosures prints the sections in index
 * order, which is the order the reader demands.
 */
#include "simulator/enclosure_file.h"

#include <set>

namespace sim {
namespace {

std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// Splits at spaces only; a run of spaces counts as one, and spaces at the ends yield no word. The
// views point into the text behind `v`, so they hold only while that text lives.
std::vector<std::string_view> Words(std::string_view v) {
    std::vector<std::string_view> out;
    size_t p = 0;
    while (p < v.size()) {
        while (p < v.size() && v[p] == ' ') ++p;
        size_t q = v.find(' ', p);
        if (q == std::string_view::npos) q = v.size();
        if (q > p) out.push_back(v.substr(p, q - p));
        p = q;
    }
    return out;
}

// Reads "1:4" as channel 1, position 4. Both numbers are checked before either output is written,
// so a refused word leaves `channel` and `position` as they were.
bool ParseRef(std::string_view w, uint8_t& channel, uint8_t& position) {
    size_t colon = w.find(':');
    if (colon == std::string_view::npos) return false;
    auto ch = ParseUnsigned(w.substr(0, colon), MaxChannels - 1);
    auto pos = ParseUnsigned(w.substr(colon + 1), MaxPositions - 1);
    if (!ch || !pos) return false;
    channel = static_cast<uint8_t>(*ch);
    position = static_cast<uint8_t>(*pos);
    return true;
}

std::string Ref(uint8_t channel, uint8_t position) { return std::to_string(channel) + ":" + std::to_string(position); }

// Keys may come in any order, and those left out keep the defaults of Enclosure; only `device` is
// required. On failure `e` may be partly filled, so the caller has to drop it.
bool ReadKeys(const TextSection& s, Enclosure& e, std::string& error) {
    std::set<std::string> used;
    auto fail = [&](const TextEntry& t, const std::string& what) {
        error = At(t.line, "'" + t.key + "' " + what + ", not '" + t.value + "'");
        return false;
    };
    bool haveDevice = false;
    for (const TextEntry& t : s.entries) {
        // insert reports false for a key seen before, so a repeated key is an error and does not
        // replace the first value.
        if (!used.insert(t.key).second) {
            error = At(t.line, "'" + t.key + "' given twice");
            return false;
        }
        if (t.key == "device") {
            if (!ParseRef(t.value, e.channel, e.position)) return fail(t, "expects channel:position");
            haveDevice = true;
        } else if (t.key == "identity") {
            auto v = ParseUnsigned(t.value, 0xFFFFFFFF);
            if (!v) return fail(t, "expects a number");
            e.identity = static_cast<uint32_t>(*v);
        } else if (t.key == "flag") {
            // The parser's limit bounds only the top, so 0 is turned away separately.
            auto v = ParseUnsigned(t.value, 2);
            if (!v || *v == 0) return fail(t, "expects 1 (SAF-TE) or 2 (enclosure services)");
            e.flag = static_cast<uint8_t>(*v);
        } else if (t.key == "slots") {
            // The words replace whatever the list held, and their order is the slot order: "0:1 -
            // 0:3" makes three slots with the middle one empty.
            e.slots.clear();
            for (std::string_view w : Words(t.value)) {
                EnclosureSlot slot;
                if (w == "-") {
                    // An empty slot gets status 0, while an occupied one keeps the default status
                    // of EnclosureSlot.
                    slot.status = 0;
                } else if (ParseRef(w, slot.channel, slot.position)) {
                    slot.occupied = true;
                } else {
                    return fail(t, "expects channel:position or - for each slot");
                }
                // Tested before the push, so a full list is still accepted and the first word
                // beyond it is refused.
                if (e.slots.size() >= MaxEnclosureSlots) return fail(t, "expects at most 32 slots");
                e.slots.push_back(slot);
            }
        } else if (t.key == "power_supplies" || t.key == "fans") {
            // Both keys have the same form, so one branch fills whichever list the key names. The
            // state bytes are stored as given, without a check of their meaning.
            std::vector<uint8_t>& out = t.key == "fans" ? e.fans : e.powerSupplies;
            out.clear();
            for (std::string_view w : Words(t.value)) {
                auto v = ParseUnsigned(w, 0xFF);
                if (!v || out.size() >= MaxEnclosureParts) return fail(t, "expects up to 16 state bytes");
                out.push_back(static_cast<uint8_t>(*v));
            }
        } else if (t.key == "temperatures") {
            e.temperatures.clear();
            for (std::string_view w : Words(t.value)) {
                // The bounds also guarantee that the value fits the int16_t it is stored in.
                auto v = ParseSigned(w, -273, 1000);
                if (!v || e.temperatures.size() >= MaxEnclosureParts) return fail(t, "expects up to 16 temperatures");
                e.temperatures.push_back(static_cast<int16_t>(*v));
            }
        } else if (t.key == "door_lock" || t.key == "alarm") {
            auto v = ParseBool(t.value);
            if (!v) return fail(t, "expects yes or no");
            (t.key == "alarm" ? e.alarm : e.doorLock) = *v;
        } else if (t.key == "door_locked" || t.key == "alarm_on") {
            auto v = ParseUnsigned(t.value, 0xFF);
            if (!v) return fail(t, "expects a number from 0 to 255");
            (t.key == "alarm_on" ? e.alarmOn : e.doorLocked) = static_cast<uint8_t>(*v);
        } else {
            error = At(t.line, "unknown key '" + t.key + "' in [enclosure]");
            return false;
        }
    }
    // No entry can be blamed for a key that is absent, so the error carries the line of the
    // section itself.
    if (!haveDevice) {
        error = At(s.line, "[enclosure] needs 'device = channel:position'");
        return false;
    }
    return true;
}

}  // namespace

bool ReadEnclosureSection(const TextSection& s, Machine& m, std::string& error) {
    if (s.args.size() != 2) {
        error = At(s.line, "[enclosure] needs 2 numbers");
        return false;
    }
    auto n = ParseUnsigned(s.args[0], MaxControllers - 1);
    auto e = ParseUnsigned(s.args[1], MaxEnclosures - 1);
    if (!n || !e) {
        error = At(s.line, "[enclosure]: expects a controller number and an enclosure number from 0 to 7");
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*n));
    if (!c) {
        error = At(s.line, "[enclosure] of controller " + std::to_string(*n) + " before its [controller] section");
        return false;
    }
    // The number must equal the count so far, which rules out gaps, repeats and disorder: with
    // enclosures 0 and 1 read, only 2 is accepted. The number in the file is thus the index in the
    // vector.
    if (*e != c->enclosures.size()) {
        error = At(s.line, "enclosures are listed in order: expected enclosure " + std::to_string(c->enclosures.size()));
        return false;
    }
    Enclosure enc;
    if (!ReadKeys(s, enc, error)) return false;
    c->enclosures.push_back(std::move(enc));
    return true;
}

// Produces one section per enclosure, each after a blank line, and an empty string when there are
// none. A list without elements is still written, as its key with an empty value.
std::string WriteEnclosures(int controller, const std::vector<Enclosure>& enclosures) {
    std::string t;
    auto kv = [&](const char* key, const std::string& value) { t += std::string(key) + " = " + value + "\n"; };
    auto bytes = [](const std::vector<uint8_t>& v) {
        std::string out;
        for (uint8_t b : v) out += (out.empty() ? "" : " ") + std::to_string(b);
        return out;
    };
    for (size_t i = 0; i < enclosures.size(); ++i) {
        const Enclosure& e = enclosures[i];
        t += "\n[enclosure " + std::to_string(controller) + " " + std::to_string(i) + "]\n";
        kv("device", Ref(e.channel, e.position));
        kv("identity", Hex(e.identity, 8));
        // Leaving the line out for 1 relies on a new Enclosure starting with that value, since the
        // reader does not touch the flag when the key is absent.
        if (e.flag != 1) kv("flag", std::to_string(e.flag));
        std::string slots;
        for (const EnclosureSlot& s : e.slots) slots += (slots.empty() ? "" : " ") + (s.occupied ? Ref(s.channel, s.position) : "-");
        kv("slots", slots);
        kv("power_supplies", bytes(e.powerSupplies));
        kv("fans", bytes(e.fans));
        std::string temps;
        for (int16_t v : e.temperatures) temps += (temps.empty() ? "" : " ") + std::to_string(v);
        kv("temperatures", temps);
        kv("door_lock", e.doorLock ? "yes" : "no");
        kv("alarm", e.alarm ? "yes" : "no");
        kv("door_locked", std::to_string(e.doorLocked));
        kv("alarm_on", std::to_string(e.alarmOn));
    }
    return t;
}

// Returns an empty string when everything fits, otherwise the first problem found. The text starts
// with a space so that it can follow a prefix put there by the caller.
std::string CheckEnclosures(const Controller& c) {
    // Both sets span all enclosures of the controller, so a disk or processor claimed by two
    // enclosures is caught as well as a disk listed twice in one.
    std::set<std::pair<int, int>> inSlots, processors;
    for (size_t i = 0; i < c.enclosures.size(); ++i) {
        const Enclosure& e = c.enclosures[i];
        std::string where = " enclosure " + std::to_string(i);
        const PhysicalDevice* p = DiskAt(c, {e.channel, e.position});
        // Flag 2 calls for an enclosure-services device; any other value is held to the processor
        // type.
        const DeviceType wanted = e.flag == 2 ? DeviceType::EnclosureServices : DeviceType::Processor;
        if (!p || p->type != wanted)
            return where + (e.flag == 2 ? ": no enclosure-services device at " : ": no processor device at ") +
                   Ref(e.channel, e.position);
        if (!processors.emplace(e.channel, e.position).second) return where + ": its processor is another enclosure's";
        for (const EnclosureSlot& s : e.slots) {
            if (!s.occupied) continue;
            const PhysicalDevice* d = DiskAt(c, {s.channel, s.position});
            // Being present is not enough: a device of another type in a slot is refused like a
            // missing one.
            if (!d || d->type != DeviceType::Disk) return where + ": no disk at " + Ref(s.channel, s.position);
            if (!inSlots.emplace(s.channel, s.position).second)
                return where + ": disk " + Ref(s.channel, s.position) + " is in two slots";
        }
    }
    return {};
}

}  // namespace sim
