#include "simulator/machine/enclosure_file.h"

#include <set>

namespace sim {
namespace {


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

// One word a slot: the id an empty slot reports, "-" for an occupied slot or none.
bool ReadSlotIds(const TextEntry& t, Enclosure& e, std::string& error) {
    const auto words = Words(t.value);
    bool ok = words.size() == e.slots.size();
    for (size_t i = 0; ok && i < words.size(); ++i) {
        if (words[i] == "-") continue;
        auto id = ParseUnsigned(words[i], 0xFE);
        ok = id && !e.slots[i].occupied;
        if (ok) e.slots[i].emptyId = static_cast<uint8_t>(*id);
    }
    if (!ok)
        error = LineError(t.line, "'slot_ids' expects a target id for each empty slot and - for the others, not '" +
                                      t.value + "'");
    return ok;
}

bool ReadEnclosureKeys(const TextSection& s, Enclosure& e, std::string& error) {
    auto fail = [&](const TextEntry& t, const std::string& what) {
        error = LineError(t.line, "'" + t.key + "' " + what + ", not '" + t.value + "'");
        return false;
    };
    bool haveDevice = false;
    const TextEntry* slotIds = nullptr;
    for (const TextEntry& t : s.entries) {
        if (t.key == "device") {
            if (!ParseRef(t.value, e.channel, e.position)) return fail(t, "expects channel:position");
            haveDevice = true;
        } else if (t.key == "identity") {
            auto v = ParseUnsigned(t.value, 0xFFFFFFFF);
            if (!v) return fail(t, "expects a number");
            e.identity = static_cast<uint32_t>(*v);
        } else if (t.key == "flag") {
            auto v = ParseUnsigned(t.value, 2);
            if (!v || *v == 0) return fail(t, "expects 1 (SAF-TE) or 2 (enclosure services)");
            e.flag = static_cast<uint8_t>(*v);
        } else if (t.key == "slots") {
            e.slots.clear();
            for (std::string_view w : Words(t.value)) {
                EnclosureSlot slot;
                if (w == "-") {
                    slot.status = 0;
                } else if (ParseRef(w, slot.channel, slot.position)) {
                    slot.occupied = true;
                } else {
                    return fail(t, "expects channel:position or - for each slot");
                }
                if (e.slots.size() >= MaxEnclosureSlots) return fail(t, "expects at most 32 slots");
                e.slots.push_back(slot);
            }
        } else if (t.key == "slot_ids") {
            slotIds = &t;
        } else if (t.key == "power_supplies" || t.key == "fans") {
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
            error = LineError(t.line, "unknown key '" + t.key + "' in [enclosure]");
            return false;
        }
    }
    if (!haveDevice) {
        error = LineError(s.line, "[enclosure] needs 'device = channel:position'");
        return false;
    }
    return !slotIds || ReadSlotIds(*slotIds, e, error);
}

// channel:target id:slot
bool ParseEntry(std::string_view w, PlainEnclosureEntry& out) {
    const size_t a = w.find(':');
    const size_t b = a == std::string_view::npos ? a : w.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    auto ch = ParseUnsigned(w.substr(0, a), MaxChannels - 1);
    auto id = ParseUnsigned(w.substr(a + 1, b - a - 1), 0xFF);
    auto slot = ParseUnsigned(w.substr(b + 1), MaxEnclosureSlots - 1);
    if (!ch || !id || !slot) return false;
    out = {static_cast<uint8_t>(*ch), static_cast<uint8_t>(*id), static_cast<uint8_t>(*slot)};
    return true;
}

bool ReadPlainKeys(const TextSection& s, PlainEnclosure& e, std::string& error) {
    auto fail = [&](const TextEntry& t, const std::string& what) {
        error = LineError(t.line, "'" + t.key + "' " + what + ", not '" + t.value + "'");
        return false;
    };
    for (const TextEntry& t : s.entries) {
        if (t.key == "slots") {
            auto v = ParseUnsigned(t.value, MaxEnclosureSlots);
            if (!v || *v == 0) return fail(t, "expects a slot count from 1 to 32");
            e.slots = static_cast<uint32_t>(*v);
        } else if (t.key == "vendor" || t.key == "name") {
            auto v = ParseQuoted(t.value);
            if (!v || v->size() > PlainEnclosureTextSize || v->find('\0') != std::string::npos)
                return fail(t, "expects a quoted text of at most 12 bytes");
            (t.key == "vendor" ? e.vendor : e.name) = *v;
        } else if (t.key == "entries") {
            e.entries.clear();
            for (std::string_view w : Words(t.value)) {
                PlainEnclosureEntry entry;
                if (!ParseEntry(w, entry)) return fail(t, "expects channel:target id:slot for each entry");
                if (e.entries.size() >= MaxEnclosureSlots) return fail(t, "expects at most 32 entries");
                e.entries.push_back(entry);
            }
        } else {
            error = LineError(t.line, "unknown key '" + t.key + "' in [plain_enclosure]");
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsEnclosureSection(const std::string& name) { return name == "enclosure" || name == "plain_enclosure"; }

bool ReadEnclosureSection(const TextSection& s, Machine& m, std::string& error) {
    const bool plain = s.name == "plain_enclosure";
    const std::string head = "[" + s.name + "]";
    if (s.args.size() != 2) {
        error = LineError(s.line, head + " needs 2 numbers");
        return false;
    }
    auto n = ParseUnsigned(s.args[0], MaxControllers - 1);
    auto e = ParseUnsigned(s.args[1], MaxEnclosures - 1);
    if (!n || !e) {
        error = LineError(s.line, head + ": expects a controller number and an enclosure number from 0 to 7");
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*n));
    if (!c) {
        error = LineError(s.line, head + " of controller " + std::to_string(*n) + " before its [controller] section");
        return false;
    }
    const size_t have = plain ? c->plainEnclosures.size() : c->enclosures.size();
    if (*e != have) {
        error = LineError(s.line, "enclosures are listed in order: expected enclosure " + std::to_string(have));
        return false;
    }
    if (plain) {
        PlainEnclosure enc;
        if (!ReadPlainKeys(s, enc, error)) return false;
        c->plainEnclosures.push_back(std::move(enc));
        return true;
    }
    Enclosure enc;
    if (!ReadEnclosureKeys(s, enc, error)) return false;
    c->enclosures.push_back(std::move(enc));
    return true;
}

std::string WriteEnclosures(int controller, const Controller& c) {
    const std::vector<Enclosure>& enclosures = c.enclosures;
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
        if (e.flag != 1) kv("flag", std::to_string(e.flag));
        std::string slots;
        for (const EnclosureSlot& s : e.slots) slots += (slots.empty() ? "" : " ") + (s.occupied ? Ref(s.channel, s.position) : "-");
        kv("slots", slots);
        std::string ids;
        bool anyId = false;
        for (const EnclosureSlot& s : e.slots) {
            const bool known = !s.occupied && s.emptyId != 0xFF;
            ids += (ids.empty() ? "" : " ") + (known ? std::to_string(s.emptyId) : std::string("-"));
            anyId = anyId || known;
        }
        if (anyId) kv("slot_ids", ids);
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
    for (size_t i = 0; i < c.plainEnclosures.size(); ++i) {
        const PlainEnclosure& e = c.plainEnclosures[i];
        t += "\n[plain_enclosure " + std::to_string(controller) + " " + std::to_string(i) + "]\n";
        kv("slots", std::to_string(e.slots));
        kv("vendor", Quote(e.vendor));
        kv("name", Quote(e.name));
        std::string entries;
        for (const PlainEnclosureEntry& k : e.entries)
            entries += (entries.empty() ? "" : " ") + std::to_string(k.channel) + ":" + std::to_string(k.targetId) + ":" +
                       std::to_string(k.slot);
        if (!entries.empty()) kv("entries", entries);
    }
    return t;
}

std::string CheckEnclosures(const Controller& c) {
    std::set<std::pair<int, int>> inSlots, processors;
    for (size_t i = 0; i < c.enclosures.size(); ++i) {
        const Enclosure& e = c.enclosures[i];
        std::string where = " enclosure " + std::to_string(i);
        const PhysicalDevice* p = DiskAt(c, {e.channel, e.position});
        const DeviceType wanted = e.flag == 2 ? DeviceType::EnclosureServices : DeviceType::Processor;
        if (!p || p->type != wanted)
            return where + (e.flag == 2 ? ": no enclosure-services device at " : ": no processor device at ") +
                   Ref(e.channel, e.position);
        if (!processors.emplace(e.channel, e.position).second) return where + ": its processor is another enclosure's";
        for (const EnclosureSlot& s : e.slots) {
            if (!s.occupied) continue;
            const PhysicalDevice* d = DiskAt(c, {s.channel, s.position});
            if (!d || d->type != DeviceType::Disk) return where + ": no disk at " + Ref(s.channel, s.position);
            if (!inSlots.emplace(s.channel, s.position).second)
                return where + ": disk " + Ref(s.channel, s.position) + " is in two slots";
        }
    }
    for (size_t i = 0; i < c.plainEnclosures.size(); ++i) {
        const PlainEnclosure& e = c.plainEnclosures[i];
        std::string where = " enclosure without processor " + std::to_string(i);
        if (e.slots != c.plainEnclosures.front().slots) return where + ": its slot count differs from enclosure 0's";
        if (e.entries.size() > e.slots) return where + ": more entries than slots";
        std::set<int> slots;
        for (const PlainEnclosureEntry& k : e.entries) {
            if (k.slot >= e.slots) return where + ": slot " + std::to_string(k.slot) + " beyond its slots";
            if (!slots.insert(k.slot).second) return where + ": slot " + std::to_string(k.slot) + " named twice";
        }
    }
    return {};
}

}  // namespace sim
