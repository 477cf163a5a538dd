/*
 * Lets a caller set up, inspect and disturb the simulated machine held in MachineStore. Seeding
 * parses a text and replaces the whole machine, while the other operations hand
 * MachineStore::Update a callback that works on the machine or its journal. The callback returns
 * true when it has changed the machine and false when it only looked or found nothing to do.
 * Results leave the callback through captured locals, and these count only once Update itself has
 * succeeded.
 */
#include "simulator/sim_api.h"

#include "simulator/machine/machine_file.h"
#include "simulator/machine/samples.h"
#include "simulator/machine_store.h"

namespace sim {

std::vector<std::string> SampleNames() { return BuiltInSampleNames(); }

std::optional<std::string> SampleText(std::string_view name) { return BuiltInSample(name); }

bool SeedSample(std::string_view name, std::string* error) {
    auto text = BuiltInSample(name);
    if (!text) return FailWith(error, "unknown sample '" + std::string(name) + "'");
    return SeedMachineText(*text, error);
}

// Parses into a local machine first, so a text with errors never reaches the store and the present
// machine stays as it is. Without an osFile the operating system text follows the driver kind just
// parsed, so a Win9x machine gets the Windows 98 text.
bool SeedMachineText(std::string_view machineText, std::string* error, std::optional<std::string_view> osFile) {
    Machine m;
    std::string why;
    if (!ParseMachine(machineText, m, why)) return FailWith(error, why);
    std::string os = osFile ? std::string(*osFile) : OsFileForPlatform(m.driver == DriverKind::Win9x);
    return MachineStore::Instance().Replace(m, os, error);
}

std::optional<std::string> DumpMachine(std::string* error) {
    std::string text;
    if (!MachineStore::Instance().Update(
            [&](Machine& m, Journal&) {
                text = WriteMachine(m);
                return false;
            },
            error))
        return std::nullopt;
    return text;
}

// Two things can fail here: Update, which gets the caller's error directly, and the journal read,
// whose reason is kept in why and passed on only after Update has succeeded.
std::optional<std::vector<JournalEntry>> ReadJournal(std::string* error) {
    std::optional<std::vector<JournalEntry>> out;
    std::string why;
    if (!MachineStore::Instance().Update(
            [&](Machine& m, Journal& journal) {
                out = journal.Read(m.journalLimit, &why);
                return false;
            },
            error))
        return std::nullopt;
    if (!out && error) *error = why;
    return out;
}

bool ClearJournal(std::string* error) {
    bool ok = false;
    std::string why;
    // The false from the callback says that the machine is unchanged; whether the journal was
    // cleared travels in ok.
    if (!MachineStore::Instance().Update(
            [&](Machine&, Journal& journal) {
                ok = journal.Clear(&why);
                return false;
            },
            error))
        return false;
    return ok || FailWith(error, why);
}

// An unresponsive fault takes effect at once by switching off the controller's responding flag,
// and its count is ignored. Other kinds are queued in driverFaults and need a count of at least 1.
bool InjectDriverFault(const DriverFault& fault, std::string* error) {
    if (fault.kind == DriverFaultKind::Unresponsive) {
        if (fault.controller < 0) return FailWith(error, "an unresponsive fault needs a controller");
        bool found = false;
        bool ok = MachineStore::Instance().Update(
            [&](Machine& m, Journal&) {
                Controller* c = m.Find(fault.controller);
                // The callback returns false both for a missing controller and for one already
                // silent; found tells them apart, so silencing a controller twice still succeeds.
                found = c != nullptr;
                if (!c || !c->responding) return false;
                c->responding = false;
                return true;
            },
            error);
        if (ok && !found) return FailWith(error, "no controller " + std::to_string(fault.controller));
        return ok;
    }
    if (fault.count == 0) return FailWith(error, "a fault needs a count of at least 1");
    // -1 is accepted beside the real controller numbers, so -2 and 16 are refused while -1 and 15
    // pass.
    if (fault.controller < -1 || fault.controller >= MaxControllers)
        return FailWith(error, "controller " + std::to_string(fault.controller) + " is outside 0 to 15");
    return MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            m.driverFaults.push_back(fault);
            return true;
        },
        error);
}

bool SetNextFirmwareStatus(uint32_t subOpcode, uint16_t status, uint32_t info, uint32_t count, int controller,
                           std::string* error) {
    return SetFirmwareStatusAfter(0, subOpcode, status, info, count, controller, error);
}

bool SetFirmwareStatusAfter(uint32_t skip, uint32_t subOpcode, uint16_t status, uint32_t info, uint32_t count,
                            int controller, std::string* error) {
    if (count == 0) return FailWith(error, "a fault needs a count of at least 1");
    if (controller < -1 || controller >= MaxControllers)
        return FailWith(error, "controller " + std::to_string(controller) + " is outside 0 to 15");
    return MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            // The initializer is positional: skip comes last here although it is the first
            // parameter, so a change of the field order must be matched here.
            m.firmwareFaults.push_back({subOpcode, status, info, count, controller, skip});
            return true;
        },
        error);
}

bool ClearFaults(std::string* error) {
    return MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            // Taken before the lists are emptied, as afterwards there would be nothing left to
            // compare.
            bool changed = !m.driverFaults.empty() || !m.firmwareFaults.empty();
            m.driverFaults.clear();
            m.firmwareFaults.clear();
            // Silenced controllers have no entry in driverFaults, so each flag has to be restored
            // here. It is tested before it is set.
            for (auto& [number, c] : m.controllers) {
                changed = changed || !c.responding;
                c.responding = true;
            }
            return changed;
        },
        error);
}

std::optional<int64_t> Now(std::string* error) {
    int64_t now = 0;
    if (!MachineStore::Instance().Update(
            [&](Machine& m, Journal&) {
                now = MachineNow(m);
                return false;
            },
            error))
        return std::nullopt;
    return now;
}

bool SetVirtualClock(int64_t time, std::string* error) {
    if (time < 0) return FailWith(error, "a time before 1970");
    return MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            m.clock.isVirtual = true;
            m.clock.time = time;
            return true;
        },
        error);
}

// Only the virtual time is dropped. The offset stays, so after advancing the real clock by 3600,
// setting a virtual time and returning here, the clock is still 3600 seconds ahead.
bool UseRealClock(std::string* error) {
    return MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            if (!m.clock.isVirtual) return false;
            m.clock.isVirtual = false;
            m.clock.time = 0;
            return true;
        },
        error);
}

bool AdvanceClock(int64_t seconds, std::string* error) {
    if (seconds < 0) return FailWith(error, "the clock only moves forward");
    // Limits one call to 2^36 seconds, a little under 2,200 years; the sum over several calls is
    // not checked.
    if (seconds > (int64_t{1} << 36)) return FailWith(error, "too far");
    return MachineStore::Instance().Update(
        [&](Machine& m, Journal&) {
            // A virtual clock moves its own time, while a real one keeps running and collects the
            // advance in offset.
            if (m.clock.isVirtual) m.clock.time += seconds;
            else m.clock.offset += seconds;
            return true;
        },
        error);
}

}  // namespace sim
