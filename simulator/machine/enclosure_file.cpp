/*
 * Reads, writes and cross-checks two kinds of enclosure: those with a processor device on a
 * channel, and plain ones that are only a record of which disk sits in which slot. Each kind has a
 * static key table used in both directions, and its sections are numbered separately by position
 * in the controller's list. Reading validates one section at a time, with ranges and the agreement
 * of slots and slot ids. CheckEnclosures looks at what needs the whole controller, such as whether
 * the named devices exist, so it must run once devices and enclosures are all in place.
 */
#include "simulator/machine/enclosure_file.h"

#include <set>

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

// Reads "1:4" as channel 1, position 4. The outputs are written only after both numbers pass, so a
// refused word leaves them as they were.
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

// The inverse of ParseRef. The bytes are widened to int by to_string, so they come out as numbers
// and not as characters.
std::string Ref(uint8_t channel, uint8_t position) { return std::to_string(channel) + ":" + std::to_string(position); }

// channel:target id:slot
bool ParseEntry(std::string_view w, PlainEnclosureEntry& out) {
    const size_t a = w.find(':');
    // If the first colon is missing, its npos is passed on without a second search, so one test
    // covers both. In "2:5:7" the colons are at 1 and 3, giving channel 2, id 5 and slot 7.
    const size_t b = a == std::string_view::npos ? a : w.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    auto ch = ParseUnsigned(w.substr(0, a), MaxChannels - 1);
    auto id = ParseUnsigned(w.substr(a + 1, b - a - 1), 0xFF);
    auto slot = ParseUnsigned(w.substr(b + 1), MaxEnclosureSlots - 1);
    if (!ch || !id || !slot) return false;
    out = {static_cast<uint8_t>(*ch), static_cast<uint8_t>(*id), static_cast<uint8_t>(*slot)};
    return true;
}

using D = Digits;

// The limit of 0xFF makes the cast lossless.
std::optional<uint8_t> StateByte(std::string_view w) {
    auto n = ParseUnsigned(w, 0xFF);
    if (!n) return std::nullopt;
    return static_cast<uint8_t>(*n);
}

// The range starts at absolute zero in Celsius and fits an int16_t, so the cast cannot change the
// value.
std::optional<int16_t> Temperature(std::string_view w) {
    auto n = ParseSigned(w, -273, 1000);
    if (!n) return std::nullopt;
    return static_cast<int16_t>(*n);
}

// Up to MaxEnclosureParts values, each as `parse` reads it, written in decimal.
template <class T>
KeyField<Enclosure> PartsKey(const char* key, std::vector<T> Enclosure::*member,
                             std::optional<T> (*parse)(std::string_view), const char* what) {
    return FormKey<Enclosure>(
        key,
        [member, parse, what](std::string_view v, Enclosure& e) -> std::optional<std::string> {
            // Values gather in a separate list, so a bad word leaves the record's list alone. On
            // success the list replaces the defaults instead of adding to them: "fans = 0 1" gives
            // two fans, not five.
            std::vector<T> out;
            for (std::string_view w : Words(v)) {
                auto n = parse(w);
                // The size is tested before the append, so 16 values pass and a 17th is refused.
                if (!n || out.size() >= MaxEnclosureParts) return std::string(what);
                out.push_back(*n);
            }
            e.*member = std::move(out);
            return std::nullopt;
        },
        [member](const Enclosure& e) -> std::optional<std::string> {
            std::string t;
            for (T n : e.*member) t += (t.empty() ? "" : " ") + std::to_string(n);
            // An empty list gives an empty text, not nullopt, which keeps "no parts" distinct from
            // an absent key and its default parts.
            return t;
        });
}

const KeyTable<Enclosure>& EnclosureKeys() {
    static const KeyTable<Enclosure> keys = {
        FormKey<Enclosure>(
            "device",
            [](std::string_view v, Enclosure& e) -> std::optional<std::string> {
                if (!ParseRef(v, e.channel, e.position)) return "channel:position";
                return std::nullopt;
            },
            [](const Enclosure& e) -> std::optional<std::string> { return Ref(e.channel, e.position); }),
        NumberKey("identity", &Enclosure::identity, 0xFFFFFFFF, D::Hex, 8),
        FormKey<Enclosure>(
            "flag",
            [](std::string_view v, Enclosure& e) -> std::optional<std::string> {
                auto n = ParseUnsigned(v, 2);
                // ParseUnsigned only sets the upper limit, so zero needs its own test.
                if (!n || *n == 0) return "1 (SAF-TE) or 2 (enclosure services)";
                e.flag = static_cast<uint8_t>(*n);
                return std::nullopt;
            },
            [](const Enclosure& e) -> std::optional<std::string> {
                // The key is left out when the flag equals that of a new record.
                if (e.flag == NewRecord<Enclosure>().flag) return std::nullopt;
                return std::to_string(e.flag);
            }),
        FormKey<Enclosure>(
            "slots",
            [](std::string_view v, Enclosure& e) -> std::optional<std::string> {
                // Starts afresh, which also drops ids set by slot_ids; that key needs the slots in
                // place first.
                e.slots.clear();
                for (std::string_view w : Words(v)) {
                    EnclosureSlot slot;
                    if (w == "-") {
                        // A new slot starts with status 1, in use, so an empty one has to clear
                        // it. An occupied slot keeps the default.
                        slot.status = 0;
                    } else if (ParseRef(w, slot.channel, slot.position)) {
                        slot.occupied = true;
                    } else {
                        return "channel:position or - for each slot";
                    }
                    if (e.slots.size() >= MaxEnclosureSlots) return "at most 32 slots";
                    e.slots.push_back(slot);
                }
                return std::nullopt;
            },
            [](const Enclosure& e) -> std::optional<std::string> {
                std::string t;
                for (const EnclosureSlot& slot : e.slots)
                    t += (t.empty() ? "" : " ") + (slot.occupied ? Ref(slot.channel, slot.position) : "-");
                return t;
            }),
        // One word a slot, read after the slots: the id an empty slot reports, "-" for an
        // occupied slot or none.
        FormKey<Enclosure>(
            "slot_ids",
            [](std::string_view v, Enclosure& e) -> std::optional<std::string> {
                const auto words = Words(v);
                // The word count must match the slot count before the loop starts, which keeps the
                // index within e.slots. For slots "0:3 - -" the ids "- 5 -" set 5 on the second
                // slot, while "5 - -" is refused because the first slot holds a disk.
                bool ok = words.size() == e.slots.size();
                for (size_t i = 0; ok && i < words.size(); ++i) {
                    if (words[i] == "-") continue;
                    // The limit stops at 0xFE because 0xFF marks an empty slot with no known id.
                    auto id = ParseUnsigned(words[i], 0xFE);
                    ok = id && !e.slots[i].occupied;
                    if (ok) e.slots[i].emptyId = static_cast<uint8_t>(*id);
                }
                if (!ok) return "a target id for each empty slot and - for the others";
                return std::nullopt;
            },
            [](const Enclosure& e) -> std::optional<std::string> {
                std::string ids;
                bool anyId = false;
                for (const EnclosureSlot& slot : e.slots) {
                    // Occupied slots and unknown ids both become "-", so there is still one word
                    // for each slot and the reader's count check holds.
                    const bool known = !slot.occupied && slot.emptyId != 0xFF;
                    ids += (ids.empty() ? "" : " ") + (known ? std::to_string(slot.emptyId) : std::string("-"));
                    anyId = anyId || known;
                }
                // A row of nothing but dashes carries no information, so the key is dropped.
                if (!anyId) return std::nullopt;
                return ids;
            }),
        PartsKey("power_supplies", &Enclosure::powerSupplies, StateByte, "up to 16 state bytes"),
        PartsKey("fans", &Enclosure::fans, StateByte, "up to 16 state bytes"),
        PartsKey("temperatures", &Enclosure::temperatures, Temperature, "up to 16 temperatures"),
        YesNoKey("door_lock", &Enclosure::doorLock),
        YesNoKey("alarm", &Enclosure::alarm),
        NumberKey("door_locked", &Enclosure::doorLocked, 0xFF, D::Decimal),
        NumberKey("alarm_on", &Enclosure::alarmOn, 0xFF, D::Decimal),
    };
    return keys;
}

// A quoted text of at most PlainEnclosureTextSize bytes, none of them zero.
KeyField<PlainEnclosure> PlainTextKey(const char* key, std::string PlainEnclosure::*member) {
    return FormKey<PlainEnclosure>(
        key,
        [member](std::string_view v, PlainEnclosure& e) -> std::optional<std::string> {
            auto text = ParseQuoted(v);
            // The length is that of the parsed text, without its quotes. A zero byte is refused
            // because the stored text counts only up to the first one.
            if (!text || text->size() > PlainEnclosureTextSize || text->find('\0') != std::string::npos)
                return "a quoted text of at most " + std::to_string(PlainEnclosureTextSize) + " characters";
            e.*member = *text;
            return std::nullopt;
        },
        [member](const PlainEnclosure& e) -> std::optional<std::string> { return Quote(e.*member); });
}

const KeyTable<PlainEnclosure>& PlainEnclosureKeys() {
    static const KeyTable<PlainEnclosure> keys = {
        FormKey<PlainEnclosure>(
            "slots",
            [](std::string_view v, PlainEnclosure& e) -> std::optional<std::string> {
                auto n = ParseUnsigned(v, MaxEnclosureSlots);
                if (!n || *n == 0) return "a slot count from 1 to 32";
                e.slots = static_cast<uint32_t>(*n);
                return std::nullopt;
            },
            [](const PlainEnclosure& e) -> std::optional<std::string> { return std::to_string(e.slots); }),
        PlainTextKey("vendor", &PlainEnclosure::vendor),
        PlainTextKey("name", &PlainEnclosure::name),
        FormKey<PlainEnclosure>(
            "entries",
            [](std::string_view v, PlainEnclosure& e) -> std::optional<std::string> {
                // Only the form and the limit of 32 are checked here; whether the entries fit this
                // enclosure's own slot count is left to CheckEnclosures.
                e.entries.clear();
                for (std::string_view w : Words(v)) {
                    PlainEnclosureEntry entry;
                    if (!ParseEntry(w, entry)) return "channel:target id:slot for each entry";
                    if (e.entries.size() >= MaxEnclosureSlots) return "at most 32 entries";
                    e.entries.push_back(entry);
                }
                return std::nullopt;
            },
            [](const PlainEnclosure& e) -> std::optional<std::string> {
                if (e.entries.empty()) return std::nullopt;
                std::string t;
                for (const PlainEnclosureEntry& k : e.entries)
                    t += (t.empty() ? "" : " ") + std::to_string(k.channel) + ":" + std::to_string(k.targetId) + ":" +
                         std::to_string(k.slot);
                return t;
            }),
    };
    return keys;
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
    // The two kinds count separately, so a controller can have both an [enclosure N 0] and a
    // [plain_enclosure N 0].
    const size_t have = plain ? c->plainEnclosures.size() : c->enclosures.size();
    if (*e != have) {
        error = LineError(s.line, "enclosures are listed in order: expected enclosure " + std::to_string(have));
        return false;
    }
    // No key is demanded here: a section without any would keep 8 slots, empty texts and no
    // entries.
    if (plain) {
        PlainEnclosure enc;
        if (!ReadKeySection(PlainEnclosureKeys(), s, enc, error)) return false;
        c->plainEnclosures.push_back(std::move(enc));
        return true;
    }
    Enclosure enc;
    if (!ReadKeySection(EnclosureKeys(), s, enc, error)) return false;
    // Channel and position default to 0, which is a valid place, so a missing device key cannot be
    // seen from the record and the section is asked instead.
    if (!Gives(s, "device")) {
        error = LineError(s.line, "[enclosure] needs 'device = channel:position'");
        return false;
    }
    c->enclosures.push_back(std::move(enc));
    return true;
}

// The list index becomes the section number, which gives the unbroken order from 0 that
// ReadEnclosureSection demands.
std::string WriteEnclosures(int controller, const Controller& c) {
    std::string t;
    const std::string n = std::to_string(controller);
    for (size_t i = 0; i < c.enclosures.size(); ++i)
        t += WriteKeySection("enclosure " + n + " " + std::to_string(i), EnclosureKeys(), c.enclosures[i]);
    for (size_t i = 0; i < c.plainEnclosures.size(); ++i)
        t += WriteKeySection("plain_enclosure " + n + " " + std::to_string(i), PlainEnclosureKeys(),
                             c.plainEnclosures[i]);
    return t;
}

// Returns an empty string when everything agrees, otherwise the first problem found. The text
// begins with a space, ready to follow whatever the caller puts before it.
std::string CheckEnclosures(const Controller& c) {
    // Both sets hold channel and position pairs and span all enclosures of the first kind, so a
    // disk claimed by two different enclosures is caught as well as one listed twice in the same
    // enclosure.
    std::set<std::pair<int, int>> inSlots, processors;
    for (size_t i = 0; i < c.enclosures.size(); ++i) {
        const Enclosure& e = c.enclosures[i];
        std::string where = " enclosure " + std::to_string(i);
        const PhysicalDevice* p = DiskAt(c, {e.channel, e.position});
        // The flag decides the device type: 2 needs an enclosure-services device, any other value
        // a processor.
        const DeviceType wanted = e.flag == 2 ? DeviceType::EnclosureServices : DeviceType::Processor;
        if (!p || p->type != wanted)
            return where + (e.flag == 2 ? ": no enclosure-services device at " : ": no processor device at ") +
                   Ref(e.channel, e.position);
        // emplace reports false in second when the pair was already there, meaning an earlier
        // enclosure uses the same processor.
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
        // front() exists whenever this loop runs, and the first enclosure is compared with itself,
        // so a mismatch is reported at the first later one that differs.
        if (e.slots != c.plainEnclosures.front().slots) return where + ": its slot count differs from enclosure 0's";
        if (e.entries.size() > e.slots) return where + ": more entries than slots";
        // A new set for each enclosure: slot 3 may appear in two enclosures but not twice in one.
        std::set<int> slots;
        for (const PlainEnclosureEntry& k : e.entries) {
            // Slots count from 0, so with 8 slots the last valid number is 7.
            if (k.slot >= e.slots) return where + ": slot " + std::to_string(k.slot) + " beyond its slots";
            if (!slots.insert(k.slot).second) return where + ": slot " + std::to_string(k.slot) + " named twice";
        }
    }
    return {};
}

}  // namespace sim
