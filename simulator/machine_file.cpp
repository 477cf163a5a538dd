#include "simulator/machine_file.h"

#include <functional>
#include <set>

#include "simulator/text_fields.h"

namespace sim {
namespace {

// Reads the keys of one section into typed fields, remembering which keys it used so that
// a misspelt key is reported instead of silently ignored.
class SectionReader {
public:
    SectionReader(const TextSection& s, std::string& error) : s_(s), error_(error) {}

    template <typename T>
    void Unsigned(const char* key, T& field, uint64_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseUnsigned(e->value, max);
            if (!v) return Fail(*e, "expects a number from 0 to " + std::to_string(max));
            field = static_cast<T>(*v);
        }
    }

    template <typename T>
    void Signed(const char* key, T& field, int64_t min, int64_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseSigned(e->value, min, max);
            if (!v) return Fail(*e, "expects a number from " + std::to_string(min) + " to " + std::to_string(max));
            field = static_cast<T>(*v);
        }
    }

    void Bool(const char* key, bool& field) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseBool(e->value);
            if (!v) return Fail(*e, "expects yes or no");
            field = *v;
        }
    }

    // A word from a fixed set; `pick` returns false for a word it does not know.
    void Word(const char* key, const std::function<bool(std::string_view)>& pick, const char* expected) {
        if (const TextEntry* e = Take(key)) {
            if (!pick(e->value)) return Fail(*e, std::string("expects ") + expected);
        }
    }

    bool Finish() {
        if (!error_.empty()) return false;
        for (const TextEntry& e : s_.entries) {
            if (!used_.count(e.key)) {
                error_ = "line " + std::to_string(e.line) + ": unknown key '" + e.key + "' in [" + s_.name + "]";
                return false;
            }
        }
        return true;
    }

private:
    const TextEntry* Take(const char* key) {
        if (!error_.empty()) return nullptr;
        used_.insert(key);
        for (const TextEntry& e : s_.entries)
            if (e.key == key) return &e;
        return nullptr;
    }
    void Fail(const TextEntry& e, const std::string& what) {
        error_ = "line " + std::to_string(e.line) + ": '" + e.key + "' " + what + ", not '" + e.value + "'";
    }

    const TextSection& s_;
    std::string& error_;
    std::set<std::string> used_;
};

bool Arg(const TextSection& s, int max, int& out, std::string& error) {
    if (s.args.size() != 1) {
        error = "line " + std::to_string(s.line) + ": [" + s.name + "] needs one number";
        return false;
    }
    auto v = ParseUnsigned(s.args[0], static_cast<uint64_t>(max));
    if (!v) {
        error = "line " + std::to_string(s.line) + ": [" + s.name + " " + s.args[0] + "]: expects a number from 0 to " +
                std::to_string(max);
        return false;
    }
    out = static_cast<int>(*v);
    return true;
}

bool NoArgs(const TextSection& s, std::string& error) {
    if (s.args.empty()) return true;
    error = "line " + std::to_string(s.line) + ": [" + s.name + "] takes no numbers";
    return false;
}

bool ReadMachineSection(const TextSection& s, Machine& m, std::string& error) {
    SectionReader r(s, error);
    r.Word("platform", [&](std::string_view v) {
        if (v == "nt") m.driver = DriverKind::NT;
        else if (v == "9x") m.driver = DriverKind::Win9x;
        else return false;
        return true;
    }, "nt or 9x");
    r.Unsigned("driver_version", m.driverVersion, 0xFFFF);
    r.Unsigned("journal_limit", m.journalLimit, MaxJournalLimit);
    r.Word("clock", [&](std::string_view v) {
        if (v == "real") m.clock.isVirtual = false;
        else if (v == "virtual") m.clock.isVirtual = true;
        else return false;
        return true;
    }, "real or virtual");
    constexpr int64_t kYears = int64_t{1} << 40;  // far beyond any date the suite formats
    r.Signed("time", m.clock.time, 0, kYears);
    r.Signed("clock_offset", m.clock.offset, -kYears, kYears);
    return r.Finish();
}

bool ReadControllerSection(const TextSection& s, Controller& c, std::string& error) {
    SectionReader r(s, error);
    ControllerIdentity& id = c.identity;
    r.Unsigned("type", id.type, 0xFF);
    r.Unsigned("subtype", id.subtype, 0xFFFF);
    r.Unsigned("word5", id.word5, 0xFFFF);
    r.Unsigned("pci_location", id.pciLocation, 0xFFFF);
    r.Unsigned("word9", id.word9, 0xFFFF);
    r.Unsigned("word11", id.word11, 0xFFFF);
    r.Unsigned("word13", id.word13, 0xFFFF);
    r.Unsigned("word15", id.word15, 0xFFFF);
    r.Unsigned("firmware_version", c.firmwareVersion, 0xFFFF);
    r.Unsigned("chaining", c.chaining, 0xFF);
    r.Unsigned("raid0", c.raid0, 0xFF);
    r.Unsigned("raid1", c.raid1, 0xFF);
    r.Unsigned("raid_flags", c.raidFlags, 0xFF);
    r.Unsigned("alarm_state", c.alarmState, 0xFF);
    r.Bool("responding", c.responding);
    return r.Finish();
}

bool ReadDriverFaultSection(const TextSection& s, DriverFault& f, std::string& error) {
    SectionReader r(s, error);
    bool haveKind = false;
    r.Word("kind", [&](std::string_view v) {
        haveKind = FaultKindFromName(v, f.kind) && f.kind != DriverFaultKind::Unresponsive;
        return haveKind;
    }, "fail, execute_then_fail or return_code");
    r.Unsigned("count", f.count, 0xFFFFFFFF);
    r.Unsigned("return_code", f.returnCode, 0xFFFFFFFF);
    r.Signed("controller", f.controller, -1, MaxControllers - 1);
    r.Unsigned("control_code", f.controlCode, 0xFFFFFFFF);
    if (!r.Finish()) return false;
    if (!haveKind) {
        error = "line " + std::to_string(s.line) + ": [driver_fault] needs a kind";
        return false;
    }
    return true;
}

bool ReadFirmwareStatusSection(const TextSection& s, FirmwareStatusFault& f, std::string& error) {
    SectionReader r(s, error);
    r.Unsigned("sub_opcode", f.subOpcode, 0xFFFFFFFF);
    r.Unsigned("status", f.status, 0xFFFF);
    r.Unsigned("info", f.info, 0xFFFFFFFF);
    r.Unsigned("count", f.count, 0xFFFFFFFF);
    r.Signed("controller", f.controller, -1, MaxControllers - 1);
    return r.Finish();
}

std::string At(const TextSection& s, const std::string& what) { return "line " + std::to_string(s.line) + ": " + what; }

}  // namespace

const char* FaultKindName(DriverFaultKind kind) {
    switch (kind) {
        case DriverFaultKind::FailCall: return "fail";
        case DriverFaultKind::ExecuteThenFail: return "execute_then_fail";
        case DriverFaultKind::ReturnCode: return "return_code";
        case DriverFaultKind::Unresponsive: return "unresponsive";
    }
    return "?";
}

bool FaultKindFromName(std::string_view name, DriverFaultKind& kind) {
    for (DriverFaultKind k : {DriverFaultKind::FailCall, DriverFaultKind::ExecuteThenFail, DriverFaultKind::ReturnCode,
                              DriverFaultKind::Unresponsive}) {
        if (name == FaultKindName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

bool ParseMachine(std::string_view text, Machine& out, std::string& error) {
    std::vector<TextSection> sections;
    if (!ReadTextSections(text, sections, error)) return false;
    Machine m;
    bool sawMachine = false;
    for (const TextSection& s : sections) {
        if (s.name == "machine") {
            if (sawMachine) {
                error = At(s, "a second [machine] section");
                return false;
            }
            sawMachine = true;
            if (!NoArgs(s, error) || !ReadMachineSection(s, m, error)) return false;
        } else if (s.name == "port") {
            int port = 0;
            if (!Arg(s, MaxPorts - 1, port, error)) return false;
            if (m.ports.count(port)) {
                error = At(s, "port " + std::to_string(port) + " is described twice");
                return false;
            }
            int controller = -1;
            SectionReader r(s, error);
            r.Signed("controller", controller, 0, MaxControllers - 1);
            if (!r.Finish()) return false;
            if (controller < 0) {
                error = At(s, "[port " + std::to_string(port) + "] needs 'controller = N'");
                return false;
            }
            m.ports[port] = controller;
        } else if (s.name == "controller") {
            int number = 0;
            if (!Arg(s, MaxControllers - 1, number, error)) return false;
            if (m.controllers.count(number)) {
                error = At(s, "controller " + std::to_string(number) + " is described twice");
                return false;
            }
            Controller c;
            c.number = number;
            if (!ReadControllerSection(s, c, error)) return false;
            m.controllers[number] = c;
        } else if (s.name == "driver_fault") {
            DriverFault f;
            if (!NoArgs(s, error) || !ReadDriverFaultSection(s, f, error)) return false;
            m.driverFaults.push_back(f);
        } else if (s.name == "firmware_status") {
            FirmwareStatusFault f;
            if (!NoArgs(s, error) || !ReadFirmwareStatusSection(s, f, error)) return false;
            m.firmwareFaults.push_back(f);
        } else {
            error = At(s, "unknown section [" + s.name + "]");
            return false;
        }
    }
    if (!sawMachine) {
        error = "no [machine] section";
        return false;
    }
    if (std::string why = CheckMachine(m); !why.empty()) {
        error = why;
        return false;
    }
    out = std::move(m);
    return true;
}

std::string WriteMachine(const Machine& m) {
    std::string t;
    auto kv = [&](const char* key, const std::string& value) {
        t += key;
        t += " = ";
        t += value;
        t += '\n';
    };
    t += "# Simulated controllers of this machine. ctrlsim and the driver stand-in rewrite this file;\n";
    t += "# edit it only while no program of the suite runs.\n\n";
    t += "[machine]\n";
    kv("platform", m.driver == DriverKind::Win9x ? "9x" : "nt");
    kv("driver_version", Hex(m.driverVersion, 4));
    kv("journal_limit", std::to_string(m.journalLimit));
    kv("clock", m.clock.isVirtual ? "virtual" : "real");
    if (m.clock.isVirtual) kv("time", std::to_string(m.clock.time));
    if (m.clock.offset != 0) kv("clock_offset", std::to_string(m.clock.offset));
    for (const auto& [port, controller] : m.ports) {
        t += "\n[port " + std::to_string(port) + "]\n";
        kv("controller", std::to_string(controller));
    }
    for (const auto& [number, c] : m.controllers) {
        const ControllerIdentity& id = c.identity;
        t += "\n[controller " + std::to_string(number) + "]\n";
        kv("type", Hex(id.type, 2));
        kv("subtype", Hex(id.subtype, 4));
        if (id.word5) kv("word5", Hex(id.word5, 4));
        kv("pci_location", Hex(id.pciLocation, 4));
        if (id.word9) kv("word9", Hex(id.word9, 4));
        kv("word11", Hex(id.word11, 4));
        kv("word13", Hex(id.word13, 4));
        kv("word15", Hex(id.word15, 4));
        kv("firmware_version", Hex(c.firmwareVersion, 4));
        kv("chaining", std::to_string(c.chaining));
        kv("raid0", std::to_string(c.raid0));
        kv("raid1", std::to_string(c.raid1));
        kv("raid_flags", Hex(c.raidFlags, 2));
        if (c.alarmState) kv("alarm_state", std::to_string(c.alarmState));
        if (!c.responding) kv("responding", "no");
    }
    for (const DriverFault& f : m.driverFaults) {
        t += "\n[driver_fault]\n";
        kv("kind", FaultKindName(f.kind));
        kv("count", std::to_string(f.count));
        if (f.kind == DriverFaultKind::ReturnCode) kv("return_code", Hex(f.returnCode));
        if (f.controller >= 0) kv("controller", std::to_string(f.controller));
        if (f.controlCode) kv("control_code", Hex(f.controlCode, 4));
    }
    for (const FirmwareStatusFault& f : m.firmwareFaults) {
        t += "\n[firmware_status]\n";
        kv("sub_opcode", Hex(f.subOpcode));
        kv("status", Hex(f.status, 4));
        kv("info", Hex(f.info));
        kv("count", std::to_string(f.count));
        if (f.controller >= 0) kv("controller", std::to_string(f.controller));
    }
    return t;
}

}  // namespace sim
