/*
 * Moves whole controllers between the machine's port map and the removed state, each move in one
 * machine store update. The update's callback either changes the machine and returns true, or
 * leaves a reason in `why` and returns false. Removal drops the port entry but keeps the
 * controller, flagged removed, so its number stays taken. Both kinds of arrival share the same
 * port checks and differ in the `place` step, which supplies the controller once the port is known
 * to be free.
 */
#include "simulator/controller_ports.h"

#include "simulator/machine/machine_file.h"
#include "simulator/machine_store.h"
#include "simulator/sim_api.h"

namespace sim {

namespace {

PortChange RefusePortChange(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return PortChange::Refused;
}

std::string PortText(int port) { return "port " + std::to_string(port); }

bool PortInRange(int port) { return port >= 0 && port < MaxPorts; }

// The port receives the controller as a new instance of its device.
void Arrive(Machine& m, int port, int number) {
    // The instance comes from a rising count: with portArrivals at 4 the port gets 5, even for a
    // controller back on its old port. `number` must already be in the machine, since the lookup
    // is dereferenced.
    m.ports[port] = number;
    m.portInstances[port] = ++m.portArrivals;
    m.Find(number)->removed = false;
}

// Checks that a controller may arrive at `port`; empty when it may.
std::string ArrivalRefusal(const Machine& m, int port) {
    if (m.driver != DriverKind::NT) return "the Windows 9x driver has no SCSI ports";
    if (m.ports.count(port))
        return PortText(port) + " hosts controller " + std::to_string(m.ports.at(port)) + " already";
    return {};
}

PortChange Arrival(int port, const std::function<std::string(Machine&)>& place, std::string* error) {
    if (!PortInRange(port)) return RefusePortChange(error, PortText(port) + " is outside 0 to 15");
    std::string why;
    const bool ok = MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            // `place` changes the machine, so it runs after the port has been found free.
            why = ArrivalRefusal(m, port);
            if (why.empty()) why = place(m);
            return why.empty();
        },
        error);
    // The callback's own reason goes first and replaces whatever the store left in `error`.
    if (!why.empty()) return RefusePortChange(error, why);
    return ok ? PortChange::Done : PortChange::Refused;
}

}  // namespace

PortChange RemoveControllerFromPort(int port, std::string* error) {
    if (!PortInRange(port)) return RefusePortChange(error, PortText(port) + " is outside 0 to 15");
    std::string why;
    bool busy = false;
    const bool ok = MachineStore::Instance().UpdateUnlessBusy(
        [&](Machine& m, Journal&) {
            auto it = m.ports.find(port);
            if (it == m.ports.end()) {
                why = PortText(port) + " hosts no controller";
                return false;
            }
            // Marked through the iterator before the erase invalidates it. portArrivals stays as
            // it is, so the next arrival gets a fresh instance.
            m.Find(it->second)->removed = true;
            m.ports.erase(it);
            m.portInstances.erase(port);
            return true;
        },
        busy, error);
    if (busy) {
        if (error) *error = PortText(port) + " is busy: a request is in flight; try again";
        return PortChange::Busy;
    }
    if (!why.empty()) return RefusePortChange(error, why);
    return ok ? PortChange::Done : PortChange::Refused;
}

PortChange PutControllerOnPort(int port, int number, std::string* error) {
    return Arrival(
        port,
        [&](Machine& m) -> std::string {
            const Controller* c = m.Find(number);
            if (!c) return "no controller " + std::to_string(number);
            if (!c->removed) return "controller " + std::to_string(number) + " is on " + PortText(m.PortOf(number));
            Arrive(m, port, number);
            return {};
        },
        error);
}

PortChange PutSampleControllerOnPort(int port, std::string_view sample, int& number, std::string* error) {
    const std::optional<std::string> text = SampleText(sample);
    if (!text) return RefusePortChange(error, "no sample \"" + std::string(sample) + "\"");
    Machine from;
    std::string parseError;
    if (!ParseMachine(*text, from, parseError))
        return RefusePortChange(error, "sample " + std::string(sample) + ": " + parseError);
    if (from.ports.empty())
        return RefusePortChange(error, "sample " + std::string(sample) + " has no controller on a port");
    // A copy, renumbered below: the number it has in the sample may be taken here.
    Controller incoming = from.controllers.at(from.ports.begin()->second);
    return Arrival(
        port,
        [&](Machine& m) -> std::string {
            // Removed controllers still hold their numbers: with 0, 1 and 3 present, one of them
            // removed, the new one becomes 2.
            int free = 0;
            while (free < MaxControllers && m.controllers.count(free)) ++free;
            if (free == MaxControllers) return "the machine has 16 controllers already";
            incoming.number = free;
            incoming.events = EventRing{};
            m.controllers[free] = std::move(incoming);
            // Must follow the insertion, because Arrive looks the controller up by number.
            Arrive(m, port, free);
            number = free;
            return {};
        },
        error);
}

}  // namespace sim
