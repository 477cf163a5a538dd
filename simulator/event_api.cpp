/*
 * Wraps the event and disk failure functions in one locked update of the stored machine each.
 * OnController does the lookup and turns a missing controller into an error; the public calls pass
 * it a lambda and carry results out through captured variables. A lambda's return value tells
 * whether the machine changed, not whether the call succeeded, so failures inside it must be
 * noticed separately afterwards.
 */
#include "simulator/event_api.h"

#include <functional>

#include "simulator/background/array_background.h"
#include "simulator/event_buffer.h"
#include "simulator/event_sources.h"
#include "simulator/machine_store.h"

namespace sim {
namespace {

std::string NoController(int controller) { return "no controller " + std::to_string(controller); }

// Runs `fn` on the controller under the machine's lock.
bool OnController(int controller, std::string* error, const std::function<bool(Machine&, Controller&)>& fn) {
    // Set inside the lambda because its false result alone could also mean that nothing changed.
    bool found = false;
    bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            Controller* c = m.Find(controller);
            found = c != nullptr;
            return c ? fn(m, *c) : false;
        },
        error);
    // An update that failed has its own error, so the missing controller is reported only when the
    // update itself went through.
    if (ok && !found) {
        if (error) *error = NoController(controller);
        return false;
    }
    return ok;
}

std::optional<uint32_t> Inject(int controller, const EventBytes& record, bool ages, std::string* error) {
    std::optional<uint32_t> handle;
    if (!OnController(controller, error, [&](Machine& m, Controller&) {
            handle = ages ? RaiseEventWithAges(m, controller, record) : RaiseEvent(m, controller, record);
            return handle.has_value();
        }))
        return std::nullopt;
    return handle;
}

}  // namespace

std::optional<uint32_t> InjectEvent(int controller, const EventBytes& record, std::string* error) {
    return Inject(controller, record, false, error);
}

std::optional<uint32_t> InjectEventWithAges(int controller, const EventBytes& record, std::string* error) {
    return Inject(controller, record, true, error);
}

std::optional<std::vector<uint32_t>> InjectDiskFailure(int controller, int channel, int position, std::string* error) {
    // Checked before the casts to uint8_t below, which would turn channel 256 into 0 and fail the
    // wrong disk.
    if (channel < 0 || channel >= MaxChannels || position < 0 || position >= MaxPositions) {
        if (error)
            *error =
                "channel " + std::to_string(channel) + " position " + std::to_string(position) + " is out of range";
        return std::nullopt;
    }
    DiskFailure failure;
    if (!OnController(controller, error, [&](Machine& m, Controller& c) {
            failure = FailDisk(m, c, DiskRef{static_cast<uint8_t>(channel), static_cast<uint8_t>(position)});
            if (failure.ok) AfterDiskFailure(m, c);  // aborted work, hot fix take-overs (array_background.h)
            return failure.ok;
        }))
        return std::nullopt;
    // OnController succeeds even when FailDisk refuses, so the refusal has to be picked up here.
    if (!failure.ok) {
        if (error) *error = failure.error;
        return std::nullopt;
    }
    return failure.events;
}

std::optional<std::vector<StoredEvent>> ListEvents(int controller, std::string* error) {
    std::vector<StoredEvent> out;
    if (!OnController(controller, error, [&](Machine&, Controller& c) {
            out.assign(c.events.events.begin(), c.events.events.end());
            // Listing only copies, so it reports no change.
            return false;
        }))
        return std::nullopt;
    return out;
}

bool ClearEvents(int controller, std::string* error) {
    if (controller >= 0)
        return OnController(controller, error, [](Machine&, Controller& c) { return ClearEventRing(c); });
    return MachineStore::Instance().Update(
        [](Machine& m, Journal&) {
            bool any = false;
            // The clearing call stands first; with `any` in front, || would skip the remaining
            // rings after the first one that held events.
            for (auto& [n, c] : m.controllers) any = ClearEventRing(c) || any;
            return any;
        },
        error);
}

}  // namespace sim
