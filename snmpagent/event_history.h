#pragma once
// EventHistory: the last asynchronous events of the first controller, as the history table
// shows them. Slot 0 holds the oldest kept event; at most 99 are kept between loads.

#include "access/event_record.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace model {
class CController;
}

namespace snmpagent {

struct EventHistory {
    static constexpr size_t kSlots = 100;
    static constexpr size_t kKept = kSlots - 1;
    // Reads of one load: more than the driver's buffers hold, so that a driver that never
    // says "newest" cannot keep the load going.
    static constexpr size_t kMaxReads = 100000;

    std::array<ctrlaccess::EventRequest, kSlots> slots{};
    uint32_t count = 0;

    // Appends an event; when the slots are full the oldest goes and 99 stay.
    void Append(const ctrlaccess::EventRequest& request);
    // Entry E (1 the newest) of the table, or null.
    const ctrlaccess::EventRequest* Entry(uint32_t e) const;
};

// Loads `history` from the controller's event buffer (read mode 0 from the oldest): every
// asynchronous event of service 9, until the driver reports the newest event or a read fails.
void LoadEventHistory(model::CController& controller, EventHistory& history);

}  // namespace snmpagent
