#include "simulator/machine/event_file.h"

#include <algorithm>
#include <set>
#include <vector>

namespace sim {
namespace {

constexpr int64_t kTimeRange = int64_t{1} << 40;  // as the machine clock's


// The keys of a section, each taken at most once; a key nobody takes is an error.
class Keys {
public:
    Keys(const TextSection& s, std::string& error) : s_(s), error_(error) {}

    const TextEntry* Take(const char* key) {
        if (!error_.empty()) return nullptr;
        used_.insert(key);
        const TextEntry* found = nullptr;
        for (const TextEntry& e : s_.entries) {
            if (e.key != key) continue;
            if (found) {
                error_ = LineError(e.line, "'" + e.key + "' given twice");
                return nullptr;
            }
            found = &e;
        }
        return found;
    }

    void Unsigned(const char* key, uint32_t& field, uint32_t min, uint32_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseUnsigned(e->value, max);
            if (!v || *v < min)
                return Fail(*e, "expects a number from " + std::to_string(min) + " to " + std::to_string(max));
            field = static_cast<uint32_t>(*v);
        }
    }

    void Time(const char* key, std::optional<int64_t>& field) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseSigned(e->value, -kTimeRange, kTimeRange);
            if (!v) return Fail(*e, "expects a time in seconds since 1970");
            field = *v;
        }
    }

    void Fail(const TextEntry& e, const std::string& what) {
        error_ = LineError(e.line, "'" + e.key + "' " + what + ", not '" + e.value + "'");
    }

    bool Finish() {
        if (!error_.empty()) return false;
        for (const TextEntry& e : s_.entries) {
            if (!used_.count(e.key)) {
                error_ = LineError(e.line, "unknown key '" + e.key + "' in [" + s_.name + "]");
                return false;
            }
        }
        return true;
    }

private:
    const TextSection& s_;
    std::string& error_;
    std::set<std::string> used_;
};

// The section's numbers; the first names an existing controller.
Controller* SectionNumbers(const TextSection& s, Machine& m, size_t count, std::vector<uint64_t>& out,
                           std::string& error) {
    const std::string head = "[" + s.name + "]";
    if (s.args.size() != count) {
        error = LineError(s.line, head + " needs " + std::to_string(count) + (count == 1 ? " number" : " numbers"));
        return nullptr;
    }
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        auto v = ParseUnsigned(s.args[i], i == 0 ? MaxControllers - 1 : MaxEventSequence);
        if (!v) {
            error = LineError(s.line, head + ": '" + s.args[i] + "' is out of range");
            return nullptr;
        }
        out.push_back(*v);
    }
    Controller* c = m.Find(static_cast<int>(out[0]));
    if (!c) error = LineError(s.line, head + " of controller " + std::to_string(out[0]) + " before its [controller] section");
    return c;
}

}  // namespace

bool IsEventSection(std::string_view name) { return name == "events" || name == "event_ring" || name == "event"; }

bool ReadEventSection(const TextSection& s, Machine& m, std::string& error) {
    Keys keys(s, error);
    std::vector<uint64_t> n;
    if (s.name == "events") {
        if (!s.args.empty()) {
            error = LineError(s.line, "[events] takes no numbers");
            return false;
        }
        keys.Unsigned("next", m.events.next, 0, MaxEventSequence + 1);
        keys.Unsigned("limit", m.events.limit, 1, MaxEventLimit);
        return keys.Finish();
    }
    if (s.name == "event_ring") {
        Controller* c = SectionNumbers(s, m, 1, n, error);
        if (!c) return false;
        keys.Unsigned("cursor_1", c->events.cursors.service, 0, MaxEventSequence + 1);
        keys.Unsigned("cursor_2", c->events.cursors.trapPoll, 0, MaxEventSequence + 1);
        keys.Unsigned("cursor_4", c->events.cursors.notifier, 0, MaxEventSequence + 1);
        return keys.Finish();
    }
    Controller* c = SectionNumbers(s, m, 2, n, error);
    if (!c) return false;
    StoredEvent e;
    e.sequence = static_cast<uint32_t>(n[1]);
    keys.Time("first_time", e.firstTime);
    keys.Time("time", e.eventTime);
    if (const TextEntry* r = keys.Take("record")) {
        auto bytes = ParseHexBytes(r->value, EventRecordBytes - 8);
        if (!bytes) {
            keys.Fail(*r, "expects at most " + std::to_string(EventRecordBytes - 8) + " bytes in hexadecimal");
        } else {
            std::copy(bytes->begin(), bytes->end(), e.record.begin() + 8);
        }
    }
    if (!keys.Finish()) return false;
    // Order, uniqueness and the ring limit are checked with the whole machine (CheckEvents).
    c->events.events.push_back(e);
    return true;
}

std::string WriteEventSettings(const Machine& m) {
    if (m.events.next == 0 && m.events.limit == DefaultEventLimit) return {};
    return "\n[events]\nnext = " + std::to_string(m.events.next) + "\nlimit = " + std::to_string(m.events.limit) + "\n";
}

std::string WriteEventRing(int controller, const EventRing& ring) {
    std::string t;
    const std::string n = std::to_string(controller);
    if (ring.cursors != EventCursors{}) {
        t += "\n[event_ring " + n + "]\n";
        t += "cursor_1 = " + std::to_string(ring.cursors.service) + "\n";
        t += "cursor_2 = " + std::to_string(ring.cursors.trapPoll) + "\n";
        t += "cursor_4 = " + std::to_string(ring.cursors.notifier) + "\n";
    }
    for (const StoredEvent& e : ring.events) {
        t += "\n[event " + n + " " + std::to_string(e.sequence) + "]\n";
        if (e.firstTime) t += "first_time = " + std::to_string(*e.firstTime) + "\n";
        if (e.eventTime) t += "time = " + std::to_string(*e.eventTime) + "\n";
        size_t end = e.record.size();
        while (end > 9 && e.record[end - 1] == 0) --end;  // at least one byte: no empty value
        t += "record = " + HexBytes(std::vector<uint8_t>(e.record.begin() + 8, e.record.begin() + static_cast<std::ptrdiff_t>(end))) + "\n";
    }
    return t;
}

}  // namespace sim
