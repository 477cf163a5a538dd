/*
 * Translates the event buffer between machine-file text and the settings, cursors and stored
 * events in a Machine. One key table per kind of section ties each key to its field and serves
 * both reading and writing, so the two directions cannot drift apart. Reading picks the table by
 * section name, finds the controller through the section's numbers and appends events in file
 * order. Writing drops settings and cursors that hold their defaults. A controller has to be in
 * the Machine before its ring or events are read.
 */
#include "simulator/machine/event_file.h"

#include <algorithm>
#include <vector>

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

constexpr int64_t kTimeRange = int64_t{1} << 40;  // as the machine clock's

// The upper bound is MaxEventSequence + 1 because next names the event still to come: once an
// event holds the handle MaxEventSequence, next stands one past it. The cursors have the same
// bound for the same reason.
const KeyTable<EventSettings>& SettingsKeys() {
    static const KeyTable<EventSettings> keys = {
        CountKey("next", &EventSettings::next, 0, MaxEventSequence + 1),
        CountKey("limit", &EventSettings::limit, 1, MaxEventLimit),
    };
    return keys;
}

const KeyTable<EventCursors>& CursorKeys() {
    static const KeyTable<EventCursors> keys = {
        CountKey("cursor_1", &EventCursors::service, 0, MaxEventSequence + 1),
        CountKey("cursor_2", &EventCursors::trapPoll, 0, MaxEventSequence + 1),
        CountKey("cursor_4", &EventCursors::notifier, 0, MaxEventSequence + 1),
    };
    return keys;
}

// A machine-clock time; written only where it is set.
KeyField<StoredEvent> TimeKey(const char* key, std::optional<int64_t> StoredEvent::*member) {
    return FormKey<StoredEvent>(
        key,
        [member](std::string_view v, StoredEvent& e) -> std::optional<std::string> {
            auto t = ParseSigned(v, -kTimeRange, kTimeRange);
            if (!t) return "a time in seconds since 1970";
            e.*member = *t;
            return std::nullopt;
        },
        [member](const StoredEvent& e) -> std::optional<std::string> {
            // An unset time yields no key at all, which keeps it distinct from a time of 0 when
            // the file is read back.
            if (!(e.*member)) return std::nullopt;
            return std::to_string(*(e.*member));
        });
}

// The record past its time words; trailing zero bytes are left out, but one byte stays.
KeyField<StoredEvent> RecordKey() {
    return FormKey<StoredEvent>(
        "record",
        [](std::string_view v, StoredEvent& e) -> std::optional<std::string> {
            // The text starts at record byte 8, so the room left is EventRecordBytes less the 8
            // bytes of the two time words, and the copy below starts at the same place.
            auto bytes = ParseHexBytes(v, EventRecordBytes - 8);
            if (!bytes) return "at most " + std::to_string(EventRecordBytes - 8) + " bytes in hexadecimal";
            std::copy(bytes->begin(), bytes->end(), e.record.begin() + 8);
            return std::nullopt;
        },
        [](const StoredEvent& e) -> std::optional<std::string> {
            // Cuts from the back: if the last nonzero byte is at index 19, end stops at 20 and
            // bytes 8 to 19 are written. An all-zero record stops at 9, so the value is one zero
            // byte and not an empty string.
            size_t end = e.record.size();
            while (end > 9 && e.record[end - 1] == 0) --end;
            return HexBytes(
                std::vector<uint8_t>(e.record.begin() + 8, e.record.begin() + static_cast<std::ptrdiff_t>(end)));
        });
}

const KeyTable<StoredEvent>& EventKeys() {
    static const KeyTable<StoredEvent> keys = {
        TimeKey("first_time", &StoredEvent::firstTime),
        TimeKey("time", &StoredEvent::eventTime),
        RecordKey(),
    };
    return keys;
}

// The section's numbers; the first names an existing controller.
Controller* SectionNumbers(const TextSection& s, Machine& m, size_t count, std::vector<uint64_t>& out,
                           std::string& error) {
    const std::string head = "[" + s.name + "]";
    if (s.args.size() != count) {
        error = LineError(s.line, head + " needs " + std::to_string(count) + (count == 1 ? " number" : " numbers"));
        return nullptr;
    }
    out.clear();
    // The first number is bounded by MaxControllers - 1, so it fits the int that Find takes; a
    // second one is an event handle.
    for (size_t i = 0; i < count; ++i) {
        auto v = ParseUnsigned(s.args[i], i == 0 ? MaxControllers - 1 : MaxEventSequence);
        if (!v) {
            error = LineError(s.line, head + ": '" + s.args[i] + "' is out of range");
            return nullptr;
        }
        out.push_back(*v);
    }
    Controller* c = m.Find(static_cast<int>(out[0]));
    if (!c)
        error =
            LineError(s.line, head + " of controller " + std::to_string(out[0]) + " before its [controller] section");
    return c;
}

}  // namespace

bool IsEventSection(std::string_view name) { return name == "events" || name == "event_ring" || name == "event"; }

bool ReadEventSection(const TextSection& s, Machine& m, std::string& error) {
    std::vector<uint64_t> n;
    if (s.name == "events") {
        if (!s.args.empty()) {
            error = LineError(s.line, "[events] takes no numbers");
            return false;
        }
        return ReadKeySection(SettingsKeys(), s, m.events, error);
    }
    if (s.name == "event_ring") {
        Controller* c = SectionNumbers(s, m, 1, n, error);
        return c && ReadKeySection(CursorKeys(), s, c->events.cursors, error);
    }
    // A name other than the two above is taken as an event, so callers test it with IsEventSection
    // first.
    Controller* c = SectionNumbers(s, m, 2, n, error);
    if (!c) return false;
    // Filled apart from the ring and appended only once its keys have been read, so a bad section
    // adds no half-read event.
    StoredEvent e;
    e.sequence = static_cast<uint32_t>(n[1]);
    if (!ReadKeySection(EventKeys(), s, e, error)) return false;
    // Order, uniqueness and the ring limit are checked with the whole machine (CheckEvents).
    c->events.events.push_back(e);
    return true;
}

std::string WriteEventSettings(const Machine& m) {
    if (m.events.next == 0 && m.events.limit == DefaultEventLimit) return {};
    return WriteKeySection("events", SettingsKeys(), m.events);
}

std::string WriteEventRing(int controller, const EventRing& ring) {
    std::string t;
    const std::string n = std::to_string(controller);
    if (ring.cursors != EventCursors{}) t += WriteKeySection("event_ring " + n, CursorKeys(), ring.cursors);
    // Ring order is kept, as the reader rebuilds the ring by appending.
    for (const StoredEvent& e : ring.events)
        t += WriteKeySection("event " + n + " " + std::to_string(e.sequence), EventKeys(), e);
    return t;
}

}  // namespace sim
