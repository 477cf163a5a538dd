// Group 9, the event history table, and the controller events the poll thread turns into
// traps.

#include "model/host.h"
#include "snmpagent/controller_mib.h"
#include "snmpagent/mib_names.h"

#include <array>
#include <ctime>
#include <string>

namespace snmpagent {

namespace {

constexpr size_t kEventTextSize = 512;
// An asynchronous event from either of these two services becomes a trap by severity class with
// four bindings; other services end in kOtherEventTrap.
constexpr uint16_t kTrapService = 9;
constexpr uint16_t kOwnTextService = 0xFFFF;
constexpr int32_t kDriverEventTrap = 1;
constexpr int32_t kOtherEventTrap = 2;
constexpr int32_t kClassTrapBase = 102;
constexpr uint32_t kBindingGroup = 10;

// The run-time library's calendar text of the local time, without its line break.
std::string CalendarText(uint32_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    // 32-bit seconds end in the year 2106, so the year has four digits and asctime_r needs 26
    // bytes of this buffer.
    char buffer[64] = {};
    if (!asctime_r(&local, buffer)) return {};
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The buffer starts as zeros, so a call that writes nothing gives an empty string, and the result
// ends at the first zero byte. Whether a text was found is told by ok, not by the string being
// empty.
std::string EventText(const model::CController& controller, const ctrlaccess::EventRequest& request, bool& ok) {
    std::array<char, kEventTextSize> text{};
    ok = controller.EventText(request, text);
    return std::string(text.data());
}

}  // namespace

int32_t CControllerMib::ServeHistory(CMibValue& value, uint32_t column, uint32_t entry) {
    ctrlaccess::EventRequest request;
    uint32_t count = 0;
    {
        // The record and the count are copied together under the mutex so that they belong to the
        // same state. The lock ends before the controller is asked for a text.
        std::lock_guard lock(historyMutex_);
        const ctrlaccess::EventRequest* found = history_.Entry(entry);
        if (!found) return MIB_NO_SUCH_NAME;
        request = *found;
        count = history_.count;
    }
    const ctrlaccess::EventRecord& r = request.record;
    switch (column) {
        // Numbers run down as the entry index goes up: with 5 entries, entry 1 shows 5 and entry 5
        // shows 1.
        case 1: value = CMibValue(static_cast<int32_t>(count - entry + 1)); break;
        case 2: value = CMibValue(r.Adapter() + 1); break;
        case 3: value = CMibValue(int32_t{r.StatusIndex()}); break;
        // Turns the severity class round: error, 0 in the record, is shown as 2, warning stays 1
        // and the rest become 0.
        case 4: value = CMibValue(request.readMode == 0 ? 2 : request.readMode == 1 ? 1 : 0); break;
        case 5: value = CMibValue(int32_t{r.count}); break;
        case 6: value = CMibValue(CalendarText(r.eventTime)); break;
        // The first controller is asked for the text whichever adapter the record names, and
        // without controllers the text is empty.
        case 7: {
            bool ok = false;
            value =
                CMibValue(ControllerCount() > 0 ? EventText(host->controllers.front(), request, ok) : std::string());
            break;
        }
        default: return MIB_NO_SUCH_NAME;
    }
    return MIB_NO_ERROR;
}

// Yields at most one trap a call, from the first controller in the list that has an event. False
// means there is nothing to send, not that no event was read, because an event without a text also
// ends in false. The caller's trap is untouched in that case.
bool CControllerMib::PollEvent(PendingTrap& trap) {
    if (ControllerCount() == 0) return false;
    ctrlaccess::EventRequest request;
    model::CController* source = nullptr;
    for (size_t k = 0; k < host->controllers.size(); ++k) {
        model::CController& c = host->controllers[k];
        // Cleared for each controller so that nothing from the previous read is passed on to the
        // next.
        request = ctrlaccess::EventRequest{};
        if (c.ReadEvent(ctrlaccess::EVENT_READ_TRAP_POLL, request)) {
            source = &c;
            // Something happened on it: the round ends with a rescan of it.
            if (k < deliveredEvents_.size()) deliveredEvents_[k] = 1;
            break;
        }
        NoteIfLost(c);
    }
    if (!source) return false;
    bool ok = false;
    const std::string text = EventText(*source, request, ok);
    // An event without a text is consumed but raises nothing, as before.
    if (!ok) return false;
    const ctrlaccess::EventRecord& r = request.record;
    // Drops what the caller's trap held before, so the driver and other events, which set no
    // bindings, do not carry old ones.
    trap = PendingTrap{};
    trap.eventTime = r.eventTime != 0 ? r.eventTime : static_cast<uint32_t>(std::time(nullptr));
    if (r.type == ctrlaccess::EVENT_DRIVER) {
        trap.specific = kDriverEventTrap;
        return true;
    }
    if (r.type == ctrlaccess::EVENT_ASYNC && (r.service == kTrapService || r.service == kOwnTextService)) {
        // The read's severity class: 0 error, 1 warning, 2 information give 102, 101, 100.
        trap.specific = kClassTrapBase - static_cast<int32_t>(request.readMode);
        trap.varbindCount = 4;
        trap.names = {MibName({kBindingGroup, 1}), MibName({kBindingGroup, 2}), MibName({kBindingGroup, 3}),
                      MibName({kBindingGroup, 4})};
        // The adapter goes out as recorded, whereas column 2 of the history table adds 1. The time
        // is the trap's, where a zero in the record has already been replaced by the current time.
        trap.values = {CMibValue(int32_t{r.Adapter()}), CMibValue(int32_t{r.StatusIndex()}),
                       CMibValue(static_cast<int32_t>(trap.eventTime)), CMibValue(text)};
        return true;
    }
    trap.specific = kOtherEventTrap;
    return true;
}

}  // namespace snmpagent
