/*
 * Refills a window of matching controller events by following the handle that each read hands
 * back. Matching records go through Append, which leaves count below kSlots so that its next write
 * stays inside the array. Entry turns the oldest-first slots into newest-first numbers.
 */
#include "snmpagent/event_history.h"

#include "model/controller/controller.h"

#include <algorithm>

namespace snmpagent {

namespace {

constexpr uint16_t kHistoryService = 9;
constexpr uint32_t kHandleEnd = 0xFFFFFFFF;   // -1: the event read was the newest
constexpr uint32_t kHandleStop = 0xFFFFFFFE;  // -2

bool Matches(const ctrlaccess::EventRequest& r) {
    return r.record.type == ctrlaccess::EVENT_ASYNC && r.record.service == kHistoryService;
}

}  // namespace

void EventHistory::Append(const ctrlaccess::EventRequest& request) {
    slots[count] = request;
    ++count;
    if (count == kSlots) {
        // The 100th event fills slot 99; slots 1 to 99 then move down to 0 to 98, freeing the last
        // slot.
        std::move(slots.begin() + 1, slots.end(), slots.begin());
        count = kKept;
    }
}

const ctrlaccess::EventRequest* EventHistory::Entry(uint32_t e) const {
    if (e < 1 || e > count) return nullptr;
    // With count 5, entry 1 is slot 4 and entry 5 is slot 0.
    return &slots[count - e];
}

void LoadEventHistory(model::CController& controller, EventHistory& history) {
    history.count = 0;
    uint32_t handle = ctrlaccess::EVENT_HANDLE_START;
    size_t reads = 0;
    for (;;) {
        // Up to the next matching record, or the end of the buffer.
        ctrlaccess::EventRequest request;
        bool found = false;
        do {
            if (reads++ >= EventHistory::kMaxReads) return;
            request = ctrlaccess::EventRequest{};
            request.handle = handle;
            if (!controller.ReadEvent(ctrlaccess::EVENT_READ_CONSOLE, request)) return;
            handle = request.handle;
            found = Matches(request);
        } while (!found && handle != kHandleEnd && handle != kHandleStop);
        if (!found) return;
        history.Append(request);
        // Tested after the append, so a matching newest record is still kept.
        if (handle == kHandleEnd || handle == kHandleStop) return;
    }
}

}  // namespace snmpagent
