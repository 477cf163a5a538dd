#include "simulator/machine_file.h"

#include <algorithm>
#include <functional>
#include <set>

#include "simulator/array_state_file.h"
#include "simulator/background_file.h"
#include "simulator/config_holds_file.h"
#include "simulator/drive_admin_file.h"
#include "simulator/enclosure_file.h"
#include "simulator/flash_file.h"
#include "simulator/hot_plug_file.h"
#include "simulator/event_file.h"
#include "simulator/message_log_file.h"
#include "simulator/io_statistics.h"
#include "simulator/driver_statistics.h"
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

    void String(const char* key, std::string& field, size_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseQuoted(e->value);
            if (!v || v->size() > max) return Fail(*e, "expects a quoted text of at most " + std::to_string(max) + " characters");
            field = *v;
        }
    }

    void Bytes(const char* key, std::vector<uint8_t>& field, size_t size) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseHexBytes(e->value, size);
            if (!v || v->size() != size) return Fail(*e, "expects " + std::to_string(size) + " bytes in hexadecimal");
            field = *v;
        }
    }

    // A list of numbers ("1 2 3"), or of channel:position pairs ("0:1 1:3").
    void Numbers(const char* key, std::vector<uint8_t>& field, size_t maxCount) {
        if (const TextEntry* e = Take(key)) {
            std::vector<uint8_t> out;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 254);
                if (!v || out.size() >= maxCount) return Fail(*e, "expects up to " + std::to_string(maxCount) + " drive numbers");
                out.push_back(static_cast<uint8_t>(*v));
            }
            field = std::move(out);
        }
    }
    // Exactly N byte values ("1 255 0 255"), each one of `allowed` when that is given.
    template <size_t N>
    void ByteValues(const char* key, std::array<uint8_t, N>& field, std::initializer_list<uint8_t> allowed = {}) {
        if (const TextEntry* e = Take(key)) {
            std::string expected = std::to_string(N) + " numbers from 0 to 255";
            if (allowed.size()) {
                expected = std::to_string(N) + " numbers, each of";
                for (uint8_t a : allowed) expected += " " + std::to_string(a);
            }
            std::array<uint8_t, N> out{};
            size_t n = 0;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 0xFF);
                const bool known = v && (!allowed.size() || std::find(allowed.begin(), allowed.end(), *v) != allowed.end());
                if (!known || n >= N) return Fail(*e, "expects " + expected);
                out[n++] = static_cast<uint8_t>(*v);
            }
            if (n != N) return Fail(*e, "expects " + expected);
            field = out;
        }
    }
    // A list of sub-opcodes ("0x5D 0x20023").
    void Codes(const char* key, std::vector<uint32_t>& field, size_t maxCount) {
        if (const TextEntry* e = Take(key)) {
            std::vector<uint32_t> out;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 0xFFFFFFFF);
                if (!v || out.size() >= maxCount) return Fail(*e, "expects up to " + std::to_string(maxCount) + " sub-opcodes");
                out.push_back(static_cast<uint32_t>(*v));
            }
            field = std::move(out);
        }
    }
    void Disks(const char* key, std::vector<DiskRef>& field) {
        if (const TextEntry* e = Take(key)) {
            std::vector<DiskRef> out;
            for (std::string_view w : Words(e->value)) {
                size_t colon = w.find(':');
                auto ch = ParseUnsigned(w.substr(0, colon), MaxChannels - 1);
                auto pos = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(w.substr(colon + 1), MaxPositions - 1);
                if (!ch || !pos || out.size() >= 64) return Fail(*e, "expects channel:position pairs");
                out.push_back({static_cast<uint8_t>(*ch), static_cast<uint8_t>(*pos)});
            }
            field = std::move(out);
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

    static std::vector<std::string_view> Words(std::string_view v) {
        std::vector<std::string_view> out;
        size_t p = 0;
        while (p < v.size()) {
            while (p < v.size() && v[p] == ' ') ++p;
            size_t q = v.find(' ', p);
            if (q == std::string_view::npos) q = v.size();
            if (q > p) out.push_back(v.substr(p, q - p));
            p = q;
        }
        return out;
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
    r.Unsigned("port_arrivals", m.portArrivals, 0xFFFFFFFFu);
    return r.Finish();
}

// Board record bytes 180-192 (machine.h).
void ReadBoardBus(SectionReader& r, Controller& c) {
    r.ByteValues("bus_widths", c.busBits, {32, 64});
    r.ByteValues("pci_mhz", c.pciMhz, {0, 33, 66});
    r.Bool("acpi", c.acpi);
    r.String("battery_dimm", c.batteryDimm, BatteryTextBytes);
    r.Unsigned("battery_state", c.batteryState, 0xFF);
}

void WriteBoardBus(const std::function<void(const char*, const std::string&)>& kv, const Controller& c) {
    auto words = [](const auto& values) {
        std::string t;
        for (uint8_t v : values) t += (t.empty() ? "" : " ") + std::to_string(v);
        return t;
    };
    const Controller plain;
    if (c.busBits != plain.busBits) kv("bus_widths", words(c.busBits));
    if (c.pciMhz != plain.pciMhz) kv("pci_mhz", words(c.pciMhz));
    if (c.acpi) kv("acpi", "yes");
    if (!c.batteryDimm.empty()) kv("battery_dimm", Quote(c.batteryDimm));
    if (c.batteryState) kv("battery_state", Hex(c.batteryState, 2));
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
    r.Bool("removed", c.removed);
    r.Unsigned("serial", c.serialNumber, 0xFFFFFFFF);
    r.Unsigned("processor_code", c.processorCode, 0xFFFFFFFF);
    r.Unsigned("memory_bytes", c.memoryBytes, 0xFFFFFFFF);
    r.Unsigned("info_flag", c.infoFlag, 0xFF);
    r.Unsigned("firmware_build", c.firmwareBuild, 0xFFFFFFFF);
    r.Unsigned("firmware_suffix", c.firmwareSuffix, 0xFFFFFFFF);
    r.String("name", c.name, 16);
    r.Unsigned("parameter_word", c.parameterWord, 0xFFFFFFFF);
    r.Unsigned("cache_on", c.cacheOn, 0xFFFFFFFF);
    r.Unsigned("delayed_write", c.delayedWrite, 0xFFFFFFFF);
    r.Unsigned("features", c.features, 0xFFFFFFFF);
    r.Unsigned("clock_rate", c.clockRate, 0xFFFFFFFF);
    r.Unsigned("ram_type", c.ramType, 0xFF);
    r.Unsigned("ram_check", c.ramCheck, 0xFF);
    r.Unsigned("ram_speed", c.ramSpeed, 0xFF);
    r.Unsigned("ram_banks", c.ramBanks, 0xFF);
    r.Unsigned("hardware_level", c.hardwareLevel, 0xFF);
    r.Unsigned("modules", c.modules, 0x1F);
    r.Unsigned("base_flash_kb", c.baseFlashKb, 0xFFFFFFFF);
    r.Unsigned("board_id1", c.boardId1, 0xFFFFFFFF);
    r.Unsigned("board_id2", c.boardId2, 0xFFFFFFFF);
    r.String("board_text", c.boardText, 32);
    r.String("firmware_stem", c.firmwareStem, 16);
    ReadBoardBus(r, c);
    r.Unsigned("option_word", c.optionWord, 0xFFFFFFFF);
    r.Unsigned("option_flags", c.optionFlags, 0xFF);
    r.Bytes("settings", c.settings, 380);
    r.Bytes("saved_settings", c.savedSettings, 380);
    r.Bytes("cache_settings", c.cacheSettings, 72);
    r.Codes("lacks", c.lacks, 64);
    return r.Finish();
}

bool ReadChannelSection(const TextSection& s, Channel& ch, std::string& error) {
    SectionReader r(s, error);
    r.Word("kind", [&](std::string_view v) {
        if (v == "scsi") ch.kind = ChannelKind::Scsi;
        else if (v == "fc") ch.kind = ChannelKind::FibreChannel;
        else return false;
        return true;
    }, "scsi or fc");
    // A loop channel has a loop chip and none of the parallel bus details.
    if (ch.kind == ChannelKind::FibreChannel) {
        ch.chip = 34;
        ch.chipRevision = 255;
        ch.busType = 255;
        ch.connectors = {255, 255, 255, 255};
        ch.termination = {255, 255};
    }
    r.Unsigned("firmware_number", ch.firmwareNumber, 0xFF);
    r.Unsigned("address", ch.address, 0xFFFFFFFF);
    r.Unsigned("own_id", ch.ownId, 127);
    r.Unsigned("flag", ch.flag, 0xFF);
    r.Unsigned("chip", ch.chip, 0xFF);
    r.Unsigned("chip_revision", ch.chipRevision, 0xFF);
    r.Unsigned("bus_type", ch.busType, 0xFF);
    r.ByteValues("connectors", ch.connectors);
    r.ByteValues("termination", ch.termination);
    r.Unsigned("port_word", ch.portWord, 0xFFFF);
    r.String("description", ch.description, 40);
    r.Bool("fault_bus", ch.faultBus);
    r.Unsigned("fault_bus_swaps", ch.faultBusSwaps, 0xFFFFFFFF);
    r.Bool("fault_bus_shelf_ok", ch.faultBusShelfOk);
    r.ByteValues("fault_bus_leds", ch.faultBusLeds);
    r.Unsigned("fault_bus_test", ch.faultBusTest, 0xFFFF);
    return r.Finish();
}

bool ReadDeviceSection(const TextSection& s, PhysicalDevice& d, std::string& error) {
    SectionReader r(s, error);
    r.Unsigned("entry", d.entry, 0xFFFF);
    r.Word("type", [&](std::string_view v) {
        if (v == "disk") d.type = DeviceType::Disk;
        else if (v == "processor") d.type = DeviceType::Processor;
        else if (v == "enclosure_services") d.type = DeviceType::EnclosureServices;
        else return false;
        return true;
    }, "disk, processor or enclosure_services");
    r.Unsigned("target", d.targetId, 0xFF);
    r.Unsigned("lun", d.lun, 0xFF);
    r.String("vendor", d.vendor, 8);
    r.String("product", d.product, 16);
    r.String("revision", d.revision, 4);
    r.String("serial", d.serial, 20);
    r.Unsigned("capacity", d.capacityBlocks, 0xFFFFFFFF);
    r.Unsigned("block_size", d.blockSize, 0xFFFF);
    r.Unsigned("sync_rate", d.syncRate, 0xFFFFFFFF);
    r.Bool("initialized", d.initialized);
    r.Bool("old_format", d.oldFormat);
    std::vector<uint8_t> transfer(std::begin(d.transfer), std::end(d.transfer));
    r.Bytes("transfer", transfer, 5);
    std::copy(transfer.begin(), transfer.end(), d.transfer);
    r.Unsigned("transfer_flags", d.transferFlags, 0xFFFFFFFF);
    r.Unsigned("last_status", d.lastStatus, 0xFFFFFFFF);
    r.Unsigned("grown_defects", d.grownDefects, 0xFFFF);
    r.Unsigned("primary_defects", d.primaryDefects, 0xFFFF);
    r.Unsigned("retries", d.retries, 0xFFFFFFFF);
    r.Unsigned("reassigns", d.reassigns, 0xFFFFFFFF);
    return r.Finish();
}

bool ReadLogicalSection(const TextSection& s, LogicalDrive& d, std::string& error) {
    SectionReader r(s, error);
    r.Word("kind", [&](std::string_view v) {
        if (v == "disk") d.kind = LogicalKind::Disk;
        else if (v == "stripe") d.kind = LogicalKind::Stripe;
        else if (v == "chain") d.kind = LogicalKind::Chain;
        else return false;
        return true;
    }, "disk, stripe or chain");
    r.Disks("disks", d.disks);
    r.String("name", d.name, 8);
    r.Unsigned("next", d.next, 0xFFFF);
    r.Unsigned("chain_count", d.chainCount, 64);
    r.String("chain_name", d.chainName, 8);
    r.Unsigned("state", d.state, 0xFF);
    r.Bool("pool_hot_fix", d.poolHotFix);
    r.Bool("removable", d.removable);
    r.Bool("read_only", d.readOnly);
    r.Unsigned("last_status", d.lastStatus, 0xFFFFFFFF);
    r.Unsigned("component_status", d.componentStatus, 0xFFFFFFFF);
    r.Unsigned("hot_fix_access", d.hotFixAccess, 1);
    return r.Finish();
}

bool ReadArraySection(const TextSection& s, ArrayDrive& a, std::string& error) {
    SectionReader r(s, error);
    r.Unsigned("level", a.level, 10);
    r.Unsigned("state", a.state, 0xFF);
    r.Numbers("components", a.components, MaxArrayComponents);
    r.Numbers("hot_fix", a.hotFix, 8);
    r.String("name", a.name, 8);
    r.Unsigned("hot_fix_access", a.hotFixAccess, 1);
    r.Unsigned("stripe", a.stripe, 0xFFFF);
    r.Numbers("missing", a.missing, 34);
    return r.Finish();
}

bool ReadHostSection(const TextSection& s, HostDrive& h, std::string& error) {
    SectionReader r(s, error);
    r.Unsigned("base", h.base, 254);
    r.String("name", h.name, 8);
    r.Unsigned("size", h.size, 0xFFFFFFFF);
    r.Unsigned("start", h.start, 0xFFFFFFFF);
    r.Unsigned("attributes", h.attributes, 0xFF);
    r.Unsigned("cluster_type", h.clusterType, 2);
    r.Unsigned("owner", h.owner, 0xFFFFFFFF);
    r.Bool("foreign", h.foreign);
    r.Unsigned("partition", h.partitionType, 0xFF);
    r.Bool("partition_active", h.partitionActive);
    return r.Finish();
}

// The numbers of a section header such as [device 0 1 3].
bool Args(const TextSection& s, std::initializer_list<int> max, std::vector<int>& out, std::string& error) {
    if (s.args.size() != max.size()) {
        error = "line " + std::to_string(s.line) + ": [" + s.name + "] needs " + std::to_string(max.size()) + " numbers";
        return false;
    }
    out.clear();
    size_t i = 0;
    for (int m : max) {
        auto v = ParseUnsigned(s.args[i], static_cast<uint64_t>(m));
        if (!v) {
            error = "line " + std::to_string(s.line) + ": [" + s.name + "]: '" + s.args[i] + "' is not a number from 0 to " +
                    std::to_string(m);
            return false;
        }
        out.push_back(static_cast<int>(*v));
        ++i;
    }
    return true;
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

template <size_t N>
std::string ByteValuesText(const std::array<uint8_t, N>& values) {
    std::string t;
    for (uint8_t v : values) t += (t.empty() ? "" : " ") + std::to_string(v);
    return t;
}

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

bool ParseMachine(std::string_view text, Machine& out, std::string& error, EndLine end) {
    error.clear();  // the section readers stop at the first error they see
    std::vector<TextSection> sections;
    if (!ReadTextSections(text, sections, error)) return false;
    Machine m;
    bool sawMachine = false;
    bool sawEnd = false;
    for (const TextSection& s : sections) {
        if (sawEnd) {
            error = At(s, "[" + s.name + "] after the [end] line");
            return false;
        }
        if (s.name == "end") {
            if (!NoArgs(s, error)) return false;
            if (!s.entries.empty()) {
                error = "line " + std::to_string(s.entries.front().line) + ": the [end] line has no keys";
                return false;
            }
            sawEnd = true;
        } else if (s.name == "machine") {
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
            uint32_t instance = 0;
            SectionReader r(s, error);
            r.Signed("controller", controller, 0, MaxControllers - 1);
            r.Unsigned("instance", instance, 0xFFFFFFFFu);
            if (!r.Finish()) return false;
            if (instance != 0) m.portInstances[port] = instance;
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
        } else if (s.name == "channel" || s.name == "device") {
            bool isChannel = s.name == "channel";
            std::vector<int> n;
            if (!Args(s, isChannel ? std::initializer_list<int>{MaxControllers - 1, MaxChannels - 1}
                                   : std::initializer_list<int>{MaxControllers - 1, MaxChannels - 1, MaxPositions - 1},
                      n, error))
                return false;
            Controller* c = m.Find(n[0]);
            if (!c) {
                error = At(s, "[" + s.name + "] of controller " + std::to_string(n[0]) + " before its [controller] section");
                return false;
            }
            if (isChannel) {
                if (n[1] != static_cast<int>(c->channels.size())) {
                    error = At(s, "channels are listed in order: expected channel " + std::to_string(c->channels.size()));
                    return false;
                }
                Channel ch;
                ch.firmwareNumber = static_cast<uint8_t>(n[1]);
                ch.address = 0x20000;
                if (!ReadChannelSection(s, ch, error)) return false;
                c->channels.push_back(std::move(ch));
            } else {
                if (n[1] >= static_cast<int>(c->channels.size())) {
                    error = At(s, "device on channel " + std::to_string(n[1]) + ", which is not described before it");
                    return false;
                }
                Channel& ch = c->channels[n[1]];
                if (n[2] != static_cast<int>(ch.devices.size())) {
                    error = At(s, "devices are listed in order: expected position " + std::to_string(ch.devices.size()));
                    return false;
                }
                PhysicalDevice d;
                d.entry = static_cast<uint16_t>(n[2]);
                if (!ReadDeviceSection(s, d, error)) return false;
                ch.devices.push_back(std::move(d));
            }
        } else if (s.name == "logical" || s.name == "array" || s.name == "host") {
            std::vector<int> n;
            if (!Args(s, {MaxControllers - 1, 254}, n, error)) return false;
            Controller* c = m.Find(n[0]);
            if (!c) {
                error = At(s, "[" + s.name + "] of controller " + std::to_string(n[0]) + " before its [controller] section");
                return false;
            }
            bool fresh;
            if (s.name == "logical") {
                LogicalDrive d;
                if (!ReadLogicalSection(s, d, error)) return false;
                fresh = c->logicalDrives.emplace(n[1], std::move(d)).second;
            } else if (s.name == "array") {
                ArrayDrive a;
                if (!ReadArraySection(s, a, error)) return false;
                fresh = c->arrayDrives.emplace(n[1], std::move(a)).second;
            } else {
                HostDrive h;
                if (!ReadHostSection(s, h, error)) return false;
                fresh = c->hostDrives.emplace(n[1], std::move(h)).second;
            }
            if (!fresh) {
                error = At(s, s.name + " drive " + std::to_string(n[1]) + " is described twice");
                return false;
            }
        } else if (s.name == "driver_fault") {
            DriverFault f;
            if (!NoArgs(s, error) || !ReadDriverFaultSection(s, f, error)) return false;
            m.driverFaults.push_back(f);
        } else if (s.name == "firmware_status") {
            FirmwareStatusFault f;
            if (!NoArgs(s, error) || !ReadFirmwareStatusSection(s, f, error)) return false;
            m.firmwareFaults.push_back(f);
        } else if (IsEnclosureSection(s.name)) {
            if (!ReadEnclosureSection(s, m, error)) return false;
        } else if (s.name == "job") {
            if (!ReadJobSection(s, m, error)) return false;
        } else if (IsMessageLogSection(s.name)) {
            if (!ReadMessageLogSection(s, m, error)) return false;
        } else if (IsHoldSection(s.name)) {
            if (!ReadHoldSection(s, m, error)) return false;
        } else if (s.name == "array_state") {
            if (!ReadArrayStateSection(s, m, error)) return false;
        } else if (IsDriveAdminSection(s.name)) {
            if (!ReadDriveAdminSection(s, m, error)) return false;
        } else if (s.name == "io") {
            if (!ReadIoSection(s, m, error)) return false;
        } else if (s.name == "driver_queue") {
            if (!ReadDriverQueueSection(s, m, error)) return false;
        } else if (IsHotPlugSection(s.name)) {
            if (!ReadHotPlugSection(s, m, error)) return false;
        } else if (IsEventSection(s.name)) {
            if (!ReadEventSection(s, m, error)) return false;
        } else if (IsFlashSection(s.name)) {
            if (!ReadFlashSection(s, m, error)) return false;
        } else {
            error = At(s, "unknown section [" + s.name + "]");
            return false;
        }
    }
    if (!sawMachine) {
        error = "no [machine] section";
        return false;
    }
    if (end == EndLine::Required && !sawEnd) {
        const auto lines = std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() == '\n' ? 1 : 2);
        error = "line " + std::to_string(lines) +
                ": the file ends without its [end] line; it was cut short and is not loaded";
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
    if (m.portArrivals != 0) kv("port_arrivals", std::to_string(m.portArrivals));
    t += WriteEventSettings(m);
    for (const auto& [port, controller] : m.ports) {
        t += "\n[port " + std::to_string(port) + "]\n";
        kv("controller", std::to_string(controller));
        if (uint32_t instance = m.PortInstance(port)) kv("instance", std::to_string(instance));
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
        if (c.removed) kv("removed", "yes");
        kv("serial", Hex(c.serialNumber, 8));
        kv("processor_code", std::to_string(c.processorCode));
        kv("memory_bytes", std::to_string(c.memoryBytes));
        kv("info_flag", std::to_string(c.infoFlag));
        kv("firmware_build", Hex(c.firmwareBuild, 8));
        kv("firmware_suffix", Hex(c.firmwareSuffix));
        kv("name", Quote(c.name));
        kv("parameter_word", Hex(c.parameterWord));
        kv("cache_on", std::to_string(c.cacheOn));
        kv("delayed_write", std::to_string(c.delayedWrite));
        kv("features", Hex(c.features));
        kv("clock_rate", std::to_string(c.clockRate));
        kv("ram_type", std::to_string(c.ramType));
        kv("ram_check", std::to_string(c.ramCheck));
        kv("ram_speed", std::to_string(c.ramSpeed));
        kv("ram_banks", std::to_string(c.ramBanks));
        kv("hardware_level", std::to_string(c.hardwareLevel));
        if (c.modules) kv("modules", Hex(c.modules, 2));
        kv("base_flash_kb", std::to_string(c.baseFlashKb));
        kv("board_id1", Hex(c.boardId1, 8));
        kv("board_id2", Hex(c.boardId2, 8));
        kv("board_text", Quote(c.boardText));
        kv("firmware_stem", Quote(c.firmwareStem));
        WriteBoardBus(kv, c);
        kv("option_word", Hex(c.optionWord));
        kv("option_flags", std::to_string(c.optionFlags));
        if (!c.settings.empty()) kv("settings", HexBytes(c.settings));
        if (!c.savedSettings.empty()) kv("saved_settings", HexBytes(c.savedSettings));
        if (!c.cacheSettings.empty()) kv("cache_settings", HexBytes(c.cacheSettings));
        if (!c.lacks.empty()) {
            std::string codes;
            for (uint32_t k : c.lacks) codes += (codes.empty() ? "" : " ") + Hex(k);
            kv("lacks", codes);
        }
        for (size_t i = 0; i < c.channels.size(); ++i) {
            const Channel& ch = c.channels[i];
            t += "\n[channel " + std::to_string(number) + " " + std::to_string(i) + "]\n";
            kv("kind", ch.kind == ChannelKind::FibreChannel ? "fc" : "scsi");
            kv("firmware_number", std::to_string(ch.firmwareNumber));
            kv("address", Hex(ch.address, 8));
            kv("own_id", std::to_string(ch.ownId));
            kv("flag", std::to_string(ch.flag));
            kv("chip", std::to_string(ch.chip));
            kv("chip_revision", std::to_string(ch.chipRevision));
            kv("bus_type", std::to_string(ch.busType));
            kv("connectors", ByteValuesText(ch.connectors));
            kv("termination", ByteValuesText(ch.termination));
            kv("port_word", Hex(ch.portWord, 4));
            kv("description", Quote(ch.description));
            if (ch.faultBus) {
                kv("fault_bus", "yes");
                kv("fault_bus_swaps", std::to_string(ch.faultBusSwaps));
                kv("fault_bus_shelf_ok", ch.faultBusShelfOk ? "yes" : "no");
                kv("fault_bus_leds", ByteValuesText(ch.faultBusLeds));
                kv("fault_bus_test", Hex(ch.faultBusTest, 4));
            }
            for (size_t p = 0; p < ch.devices.size(); ++p) {
                const PhysicalDevice& d = ch.devices[p];
                t += "\n[device " + std::to_string(number) + " " + std::to_string(i) + " " + std::to_string(p) + "]\n";
                kv("entry", Hex(d.entry, 4));
                kv("type", d.type == DeviceType::Processor           ? "processor"
                           : d.type == DeviceType::EnclosureServices ? "enclosure_services"
                                                                     : "disk");
                kv("target", std::to_string(d.targetId));
                kv("lun", std::to_string(d.lun));
                kv("vendor", Quote(d.vendor));
                kv("product", Quote(d.product));
                kv("revision", Quote(d.revision));
                kv("serial", Quote(d.serial));
                kv("capacity", std::to_string(d.capacityBlocks));
                kv("block_size", std::to_string(d.blockSize));
                kv("sync_rate", std::to_string(d.syncRate));
                kv("initialized", d.initialized ? "yes" : "no");
                if (d.oldFormat) kv("old_format", "yes");
                kv("transfer", HexBytes(std::vector<uint8_t>(std::begin(d.transfer), std::end(d.transfer))));
                if (d.transferFlags) kv("transfer_flags", Hex(d.transferFlags, 8));
                if (d.lastStatus) kv("last_status", Hex(d.lastStatus));
                if (d.grownDefects) kv("grown_defects", std::to_string(d.grownDefects));
                if (d.primaryDefects) kv("primary_defects", std::to_string(d.primaryDefects));
                if (d.retries) kv("retries", std::to_string(d.retries));
                if (d.reassigns) kv("reassigns", std::to_string(d.reassigns));
            }
        }
        auto numbers = [](const std::vector<uint8_t>& v) {
            std::string out;
            for (uint8_t n : v) out += (out.empty() ? "" : " ") + std::to_string(n);
            return out;
        };
        for (const auto& [n, d] : c.logicalDrives) {
            t += "\n[logical " + std::to_string(number) + " " + std::to_string(n) + "]\n";
            kv("kind", d.kind == LogicalKind::Stripe ? "stripe" : d.kind == LogicalKind::Chain ? "chain" : "disk");
            std::string disks;
            for (DiskRef r : d.disks) disks += (disks.empty() ? "" : " ") + std::to_string(r.channel) + ":" + std::to_string(r.position);
            kv("disks", disks);
            kv("name", Quote(d.name));
            if (d.next != 0xFFFF) kv("next", std::to_string(d.next));
            if (d.chainCount != 1) kv("chain_count", std::to_string(d.chainCount));
            if (!d.chainName.empty()) kv("chain_name", Quote(d.chainName));
            if (d.state) kv("state", Hex(d.state, 2));
            if (d.poolHotFix) kv("pool_hot_fix", "yes");
            if (d.removable) kv("removable", "yes");
            if (d.readOnly) kv("read_only", "yes");
            if (d.lastStatus) kv("last_status", Hex(d.lastStatus));
            if (d.componentStatus) kv("component_status", Hex(d.componentStatus));
            if (d.hotFixAccess != 1) kv("hot_fix_access", std::to_string(d.hotFixAccess));
        }
        for (const auto& [n, a] : c.arrayDrives) {
            t += "\n[array " + std::to_string(number) + " " + std::to_string(n) + "]\n";
            kv("level", std::to_string(a.level));
            kv("state", std::to_string(a.state));
            kv("components", numbers(a.components));
            if (!a.hotFix.empty()) kv("hot_fix", numbers(a.hotFix));
            kv("name", Quote(a.name));
            if (a.hotFixAccess != 1) kv("hot_fix_access", std::to_string(a.hotFixAccess));
            if (a.stripe != ArrayDrive{}.stripe) kv("stripe", std::to_string(a.stripe));
            if (!a.missing.empty()) kv("missing", numbers(a.missing));
        }
        for (const auto& [n, h] : c.hostDrives) {
            t += "\n[host " + std::to_string(number) + " " + std::to_string(n) + "]\n";
            kv("base", std::to_string(h.base));
            kv("name", Quote(h.name));
            kv("size", std::to_string(h.size));
            kv("start", std::to_string(h.start));
            if (h.attributes) kv("attributes", Hex(h.attributes, 2));
            if (h.clusterType) kv("cluster_type", std::to_string(h.clusterType));
            if (h.owner) kv("owner", Hex(h.owner, 8));
            if (h.foreign) kv("foreign", "yes");
            if (h.partitionType) kv("partition", Hex(h.partitionType, 2));
            if (h.partitionActive) kv("partition_active", "yes");
        }
        t += WriteArrayStates(number, c);
        t += WriteDriveAdmin(number, c);
        t += WriteIoStatistics(number, c.io);
        t += WriteDriverQueue(number, c.driverQueue);
        t += WriteEnclosures(number, c);
        t += WriteJobs(number, c.jobs);
        t += WriteMessageLog(number, c.messageLog);
        t += WriteHolds(c);
        t += WriteHotPlugState(number, c);
        t += WriteFlashStore(number, c.flash);
        t += WriteEventRing(number, c.events);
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
    t += "\n[end]\n";
    return t;
}

}  // namespace sim
