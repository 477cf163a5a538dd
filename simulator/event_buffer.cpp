/*
 * Keeps each controller's events in a ring and answers the driver's read requests from them.
 * RaiseEvent gives every event a handle from one counter shared by the whole machine, so handles
 * order events across controllers and increase within each ring; the binary searches depend on
 * that. Times are stored as absolute values beside the record and become ages only on delivery.
 * AnswerReadEvent either walks by the caller's handle or follows a cursor kept in the ring for
 * each kind of reader. CheckEvents tests the same rules on a whole machine.
 */
#include "simulator/event_buffer.h"

#include <algorithm>
#include <set>
#include <vector>

#include "simulator/background/work_time.h"
#include "simulator/le_bytes.h"
#include "simulator/sim_codes.h"

namespace sim {
namespace {

// The first event of the ring whose handle is `from` or later.
std::deque<StoredEvent>::const_iterator FirstFrom(const EventRing& ring, uint32_t from) {
    // Finds the next later event when `from` itself has been dropped from the ring, so old cursors
    // and handles stay usable.
    return std::lower_bound(ring.events.begin(), ring.events.end(), from,
                            [](const StoredEvent& e, uint32_t s) { return e.sequence < s; });
}

// Gives the events handles 0, 1, 2, ... in their order, moving every cursor with them.
// Runs only when the handles would reach -2; readers in the middle of a walk start over.
void Renumber(Machine& m) {
    std::vector<StoredEvent*> all;
    for (auto& [n, c] : m.controllers)
        for (StoredEvent& e : c.events.events) all.push_back(&e);
    // Sorting across all controllers makes an event's position its new handle. Handles 5 and 9 in
    // one ring and 7 in another become 0, 2 and 1; a cursor at 6 in the first ring moves to 2, and
    // the next free handle is 3.
    std::sort(all.begin(), all.end(),
              [](const StoredEvent* a, const StoredEvent* b) { return a->sequence < b->sequence; });
    const uint32_t fresh = static_cast<uint32_t>(all.size());
    for (auto& [n, c] : m.controllers) {
        EventRing& ring = c.events;
        // A cursor becomes the new handle of the first event it has not delivered.
        auto moved = [&](uint32_t cursor) {
            auto it = FirstFrom(ring, cursor);
            // Nothing is left to deliver, so the cursor waits for the next event to be raised.
            if (it == ring.events.end()) return fresh;
            auto at = std::lower_bound(all.begin(), all.end(), it->sequence,
                                       [](const StoredEvent* e, uint32_t s) { return e->sequence < s; });
            return static_cast<uint32_t>(at - all.begin());
        };
        ring.cursors = {moved(ring.cursors.service), moved(ring.cursors.trapPoll), moved(ring.cursors.notifier)};
    }
    // Must follow the cursor loop, which still searches by the old handles.
    for (uint32_t i = 0; i < fresh; ++i) all[i]->sequence = i;
    m.events.next = fresh;
}

uint32_t Age(std::optional<int64_t> time, int64_t now) {
    if (!time) return 0;
    const int64_t age = now - *time;
    // A known time gives at least 1, even for an event of this very second or one ahead of the
    // clock, because 0 stands for no time.
    return static_cast<uint32_t>(std::clamp<int64_t>(age, 1, UINT32_MAX));
}

uint32_t* CursorOf(EventRing& ring, uint32_t mode) {
    switch (mode) {
        case ReadModeService: return &ring.cursors.service;
        case ReadModeTrapPoll: return &ring.cursors.trapPoll;
        case ReadModeNotifier: return &ring.cursors.notifier;
        default: return nullptr;
    }
}

}  // namespace

std::optional<uint32_t> RaiseEvent(Machine& m, int controller, const EventBytes& record,
                                   std::optional<int64_t> firstTime, std::optional<int64_t> eventTime) {
    Controller* c = m.Find(controller);
    if (!c) return std::nullopt;
    // Done before the handle is taken, so the new event already gets its number from the fresh
    // count.
    if (m.events.next > MaxEventSequence) Renumber(m);
    StoredEvent e;
    e.sequence = m.events.next++;
    e.firstTime = firstTime;
    e.eventTime = eventTime;
    e.record = record;
    // The first eight bytes are the two time words. They are blanked because the times are held in
    // the fields above, and delivery fills in the ages.
    std::fill_n(e.record.begin(), 8, uint8_t{0});
    EventRing& ring = c->events;
    ring.events.push_back(e);
    // At least 1, so the event just added is never the one dropped. With a limit of 3, adding
    // handle 7 to 4, 5, 6 drops 4.
    const size_t limit = std::max<uint32_t>(m.events.limit, 1);
    while (ring.events.size() > limit) ring.events.pop_front();
    return e.sequence;
}

std::optional<uint32_t> RaiseEvent(Machine& m, int controller, const EventBytes& record) {
    // The end time reported by SettlingWorkEnd takes precedence over the machine's clock when
    // there is one.
    const int64_t now = SettlingWorkEnd().value_or(MachineNow(m));
    return RaiseEvent(m, controller, record, now, now);
}

std::optional<uint32_t> RaiseEventWithAges(Machine& m, int controller, const EventBytes& record) {
    const int64_t now = MachineNow(m);
    auto time = [&](size_t at) -> std::optional<int64_t> {
        const uint32_t age = Get32(record, at);
        if (age == 0) return std::nullopt;
        // At time 1000 an age of 30 is stored as 970; read at 1010 it comes out as 40.
        return now - int64_t{age};
    };
    return RaiseEvent(m, controller, record, time(0), time(4));
}

// Leaves the cursors and the handle counter alone, so later events continue the numbering. The
// result tells whether anything was removed.
bool ClearEventRing(Controller& c) {
    const bool any = !c.events.events.empty();
    c.events.events.clear();
    return any;
}

uint32_t AnswerReadEvent(Machine& m, std::span<const int> controllers, std::span<uint8_t> block, int64_t now,
                         bool& changed) {
    if (block.size() < EventReadBytes) return RC_BAD_LENGTH;
    const uint32_t mode = Get32(block, event_read::ModeAt);
    const uint32_t handle = Get32(block, event_read::HandleAt);
    std::span<uint8_t> record = block.subspan(event_read::RecordAt, EventRecordBytes);

    std::vector<Controller*> rings;
    // Numbers without a controller are skipped rather than refused.
    for (int n : controllers)
        if (Controller* c = m.Find(n)) rings.push_back(c);

    if (mode == ReadModeClear) {
        for (Controller* c : rings) changed = ClearEventRing(*c) || changed;
        Zero(record);
        return RC_SUCCESS;
    }
    // Past this point any mode but the walk has a cursor, which is why CursorOf can be
    // dereferenced below.
    if (mode != ReadModeWalk && mode != ReadModeService && mode != ReadModeTrapPoll && mode != ReadModeNotifier)
        return RC_BAD_READ_MODE;

    // The event to deliver: the lowest handle at or after each ring's starting point.
    Controller* from = nullptr;
    const StoredEvent* pick = nullptr;
    for (Controller* c : rings) {
        uint32_t start = 0;
        if (mode == ReadModeWalk) {
            // EventHandleNone starts a walk at the oldest event; the other modes ignore the
            // caller's handle.
            start = handle == EventHandleNone ? 0 : handle;
        } else {
            start = *CursorOf(c->events, mode);
        }
        auto it = FirstFrom(c->events, start);
        if (it != c->events.events.end() && (!pick || it->sequence < pick->sequence)) {
            pick = &*it;
            from = c;
        }
    }
    // Having no event to give is a success, shown by a record of zeros.
    if (!pick) {
        Zero(record);
        return RC_SUCCESS;
    }

    std::copy(pick->record.begin(), pick->record.end(), record.begin());
    Put32(record, event_record::FirstTimeAt, Age(pick->firstTime, now));
    Put32(record, event_record::TimeAt, Age(pick->eventTime, now));
    const uint32_t delivered = pick->sequence;
    uint32_t next = EventHandleNone;
    for (Controller* c : rings) {
        // Looks through all rings, not just the one delivered from. With handles 3 and 8 in one
        // and 5 in the other, a walk from 4 delivers 5 and returns 8; the walk after that returns
        // EventHandleNone.
        auto it = FirstFrom(c->events, delivered + 1);
        if (it != c->events.events.end() && (next == EventHandleNone || it->sequence < next)) next = it->sequence;
    }
    Put32(block, event_read::HandleAt, next);
    // Only the ring that supplied the event moves its cursor. A walk has none, so it leaves the
    // machine unchanged and can be repeated.
    if (uint32_t* cursor = CursorOf(from->events, mode)) {
        *cursor = delivered + 1;
        changed = true;
    }
    return RC_SUCCESS;
}

std::string CheckEvents(const Machine& m) {
    if (m.events.limit < 1 || m.events.limit > MaxEventLimit)
        return "the event ring limit is outside 1 to " + std::to_string(MaxEventLimit);
    // One past the maximum is allowed: it is the state after the last handle was given out, and
    // the next RaiseEvent renumbers.
    if (m.events.next > MaxEventSequence + 1)
        return "the next event handle is beyond " + std::to_string(MaxEventSequence);
    std::set<uint32_t> seen;
    for (const auto& [n, c] : m.controllers) {
        const std::string where = "controller " + std::to_string(n) + " events: ";
        const EventRing& ring = c.events;
        if (ring.events.size() > m.events.limit)
            return where + "more than the limit of " + std::to_string(m.events.limit);
        for (size_t i = 0; i < ring.events.size(); ++i) {
            const uint32_t s = ring.events[i].sequence;
            if (i > 0 && s <= ring.events[i - 1].sequence)
                return where + "handles must increase, " + std::to_string(s) + " does not";
            if (s >= m.events.next) return where + "handle " + std::to_string(s) + " is not below the next handle";
            // The set spans all controllers, since the order within a ring says nothing about
            // handles repeated in another.
            if (!seen.insert(s).second) return where + "handle " + std::to_string(s) + " is used by another controller";
        }
        // A cursor equal to the next handle is valid and means that everything has been read.
        for (uint32_t cursor : {ring.cursors.service, ring.cursors.trapPoll, ring.cursors.notifier})
            if (cursor > m.events.next) return where + "a read cursor is beyond the next handle";
    }
    return {};
}

}  // namespace sim
