/*
 * Turns the text of a machine file into a Machine and back. ParseMachine splits the text into
 * sections and hands each to ReadSection, which picks a reader by section name; configuration
 * sections are read here through SectionReader, state sections by their own readers. WriteMachine
 * goes the other way, with TextWriter appending to one string. The two directions share key names,
 * value words and section order, because a section can be refused when what it belongs to has not
 * come yet. One error string serves the whole read: the first error fills it and stops everything
 * after it.
 */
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
    // Keeps references to the section and to the caller's error string, so both must outlive the
    // reader. The string must be empty at the start, since any text in it makes the reads below do
    // nothing.
    SectionReader(const TextSection& s, std::string& error) : s_(s), error_(error) {}

    // An absent key leaves the field as it was, so the value set before the call is the default. A
    // refused value leaves it alone too. `max` has to fit T, because the parsed number is cast to
    // it without another check.
    template <typename T>
    void Unsigned(const char* key, T& field, uint64_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseUnsigned(e->value, max);
            if (!v) return Fail(*e, "expects a number from 0 to " + std::to_string(max));
            field = static_cast<T>(*v);
        }
    }

    // Like Unsigned but with a lower bound, for fields where a negative number has a use, such as
    // a clock offset or controller -1.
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

    // Overload for fields where "not given" differs from "no": without the key the optional keeps
    // its state, and WriteHostDrive leaves the key out again when it is empty.
    void Bool(const char* key, std::optional<bool>& field) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseBool(e->value);
            if (!v) return Fail(*e, "expects yes or no");
            field = *v;
        }
    }

    void String(const char* key, std::string& field, size_t max) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseQuoted(e->value);
            // The limit counts the characters of the parsed text, not those of the quoted form in
            // the file.
            if (!v || v->size() > max) return Fail(*e, "expects a quoted text of at most " + std::to_string(max) + " characters");
            field = *v;
        }
    }

    void Bytes(const char* key, std::vector<uint8_t>& field, size_t size) {
        if (const TextEntry* e = Take(key)) {
            auto v = ParseHexBytes(e->value, size);
            // The length must match exactly, so a shorter record is refused as well. A field that
            // may be empty is therefore left out by the writer instead of being written with no
            // bytes.
            if (!v || v->size() != size) return Fail(*e, "expects " + std::to_string(size) + " bytes in hexadecimal");
            field = *v;
        }
    }

    // A list of numbers ("1 2 3"), or of channel:position pairs ("0:1 1:3").
    void Numbers(const char* key, std::vector<uint8_t>& field, size_t maxCount) {
        if (const TextEntry* e = Take(key)) {
            std::vector<uint8_t> out;
            for (std::string_view w : Words(e->value)) {
                // Drive numbers end at 254, so 255 is refused like any other word that does not
                // fit.
                auto v = ParseUnsigned(w, 254);
                // The count is tested before the word is added: with a limit of 8, the ninth
                // number fails even if it is valid by itself.
                if (!v || out.size() >= maxCount) return Fail(*e, "expects up to " + std::to_string(maxCount) + " drive numbers");
                out.push_back(static_cast<uint8_t>(*v));
            }
            // The list replaces the field once all its words have passed, so a refused line leaves
            // no half-read list behind. A value without words gives an empty list.
            field = std::move(out);
        }
    }
    // Exactly N byte values ("1 255 0 255"), each one of `allowed` when that is given.
    template <size_t N>
    void ByteValues(const char* key, std::array<uint8_t, N>& field, std::initializer_list<uint8_t> allowed = {}) {
        if (const TextEntry* e = Take(key)) {
            std::string expected = std::to_string(N) + " numbers from 0 to 255";
            // An empty `allowed` means that any byte will do. Otherwise the message lists the
            // choices, for example "numbers, each of 32 64".
            if (allowed.size()) {
                expected = std::to_string(N) + " numbers, each of";
                for (uint8_t a : allowed) expected += " " + std::to_string(a);
            }
            std::array<uint8_t, N> out{};
            size_t n = 0;
            for (std::string_view w : Words(e->value)) {
                auto v = ParseUnsigned(w, 0xFF);
                // `v` is tested first, so the search never looks at a number that failed to parse.
                const bool known = v && (!allowed.size() || std::find(allowed.begin(), allowed.end(), *v) != allowed.end());
                if (!known || n >= N) return Fail(*e, "expects " + expected);
                out[n++] = static_cast<uint8_t>(*v);
            }
            // Too many words are caught in the loop, too few here. The array is therefore set as a
            // whole or not at all.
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
                // The 32-bit range lets short and long codes stand in the same list; the count is
                // checked as in Numbers.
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
                // A word without a colon gets no position and is refused, so "5" fails while "1:3"
                // becomes channel 1, position 3. The upper bounds keep both halves within the
                // channel and position limits.
                auto pos = colon == std::string_view::npos ? std::nullopt : ParseUnsigned(w.substr(colon + 1), MaxPositions - 1);
                // The list ends at 64 pairs; one more is refused with the same wording as a
                // malformed pair.
                if (!ch || !pos || out.size() >= 64) return Fail(*e, "expects channel:position pairs");
                out.push_back({static_cast<uint8_t>(*ch), static_cast<uint8_t>(*pos)});
            }
            field = std::move(out);
        }
    }

    // A word from a fixed set; `pick` returns false for a word it does not know.
    void Word(const char* key, const std::function<bool(std::string_view)>& pick, const char* expected) {
        // `pick` stores the value itself and is called just when the key is present, so without
        // the key the target keeps its default.
        if (const TextEntry* e = Take(key)) {
            if (!pick(e->value)) return Fail(*e, std::string("expects ") + expected);
        }
    }

    // Must come after the last key has been asked for: any key not yet asked for counts as
    // unknown. An earlier error wins, so a bad value is reported before a misspelt key elsewhere
    // in the section.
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
    // Looks up a key and records it as known, even when the section does not have it. After an
    // error it returns nothing, which turns the remaining reads into no-ops and keeps the first
    // message.
    const TextEntry* Take(const char* key) {
        if (!error_.empty()) return nullptr;
        used_.insert(key);
        for (const TextEntry& e : s_.entries)
            if (e.key == key) return &e;
        return nullptr;
    }
    // Builds the common wording from key, expectation and value, such as "'count' expects a number
    // from 0 to 4294967295, not 'x'". It returns nothing, so the readers can leave with it in one
    // statement.
    void Fail(const TextEntry& e, const std::string& what) {
        error_ = LineError(e.line, "'" + e.key + "' " + what + ", not '" + e.value + "'");
    }


    const TextSection& s_;
    std::string& error_;
    // Keys the caller has asked for, which Finish compares with the keys the section really has.
    std::set<std::string> used_;
};

// Reads the single number of a header such as [port 0] into `out`, from 0 to `max`. A missing or
// surplus number and one out of range get different messages, both on the header's line; `out` is
// set on success alone.
bool Arg(const TextSection& s, int max, int& out, std::string& error) {
    if (s.args.size() != 1) {
        error = LineError(s.line, "[" + s.name + "] needs one number");
        return false;
    }
    auto v = ParseUnsigned(s.args[0], static_cast<uint64_t>(max));
    if (!v) {
        error = LineError(s.line, "[" + s.name + " " + s.args[0] + "]: expects a number from 0 to " +
                std::to_string(max));
        return false;
    }
    out = static_cast<int>(*v);
    return true;
}

// Refuses numbers in the header of a section that exists once for the machine or is told apart by
// order alone.
bool NoArgs(const TextSection& s, std::string& error) {
    if (s.args.empty()) return true;
    error = LineError(s.line, "[" + s.name + "] takes no numbers");
    return false;
}

bool ReadMachineSection(const TextSection& s, Machine& m, std::string& error) {
    SectionReader r(s, error);
    // The lambda writes straight into the machine. The platform word is an exact match, so "NT"
    // would be refused.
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
    // The offset may shift the clock either way, whereas the time itself starts at 0.
    r.Signed("clock_offset", m.clock.offset, -kYears, kYears);
    r.Unsigned("port_arrivals", m.portArrivals, 0xFFFFFFFFu);
    return r.Finish();
}

// Board record bytes 180-192 (machine.h).
void ReadBoardBus(SectionReader& r, Controller& c) {
    // Works on the caller's reader instead of making its own, so these keys count as known when
    // ReadControllerSection calls Finish.
    r.ByteValues("bus_widths", c.busBits, {32, 64});
    r.ByteValues("pci_mhz", c.pciMhz, {0, 33, 66});
    r.Bool("acpi", c.acpi);
    r.String("battery_dimm", c.batteryDimm, BatteryTextBytes);
    r.Unsigned("battery_state", c.batteryState, 0xFF);
}

// No key is required here: whatever the section leaves out keeps the value of a new Controller.
// The limits follow the width of each field, except where a smaller range is given.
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
    // Five bits at most, so 0x20 is already refused.
    r.Unsigned("modules", c.modules, 0x1F);
    r.Unsigned("base_flash_kb", c.baseFlashKb, 0xFFFFFFFF);
    r.Unsigned("board_id1", c.boardId1, 0xFFFFFFFF);
    r.Unsigned("board_id2", c.boardId2, 0xFFFFFFFF);
    r.String("board_text", c.boardText, 32);
    r.String("firmware_stem", c.firmwareStem, 16);
    ReadBoardBus(r, c);
    r.Unsigned("option_word", c.optionWord, 0xFFFFFFFF);
    r.Unsigned("option_flags", c.optionFlags, 0xFF);
    // The three records are taken at their full length or not at all; an absent key leaves the
    // vector as it was.
    r.Bytes("settings", c.settings, 380);
    r.Bytes("saved_settings", c.savedSettings, 380);
    r.Bytes("cache_settings", c.cacheSettings, 72);
    r.Codes("lacks", c.lacks, 64);
    return r.Finish();
}

bool ReadChannelSection(const TextSection& s, Channel& ch, std::string& error) {
    SectionReader r(s, error);
    // The kind is read before all other keys because it decides the defaults below. Its place in
    // the section does not matter, since Take searches all the entries.
    r.Word("kind", [&](std::string_view v) {
        if (v == "scsi") ch.kind = ChannelKind::Scsi;
        else if (v == "fc") ch.kind = ChannelKind::FibreChannel;
        else return false;
        return true;
    }, "scsi or fc");
    // A loop channel has a loop chip and none of the parallel bus details.
    if (ch.kind == ChannelKind::FibreChannel) {
        // These are defaults, not fixed values: the reads that follow replace them where the
        // section gives the key. Setting them later would overwrite what the file says.
        ch.chip = 34;
        ch.chipRevision = 255;
        ch.busType = 255;
        ch.connectors = {255, 255, 255, 255};
        ch.termination = {255, 255};
    }
    r.Unsigned("firmware_number", ch.firmwareNumber, 0xFF);
    r.Unsigned("address", ch.address, 0xFFFFFFFF);
    // Bus ids fit in seven bits here, so 127 is the last one accepted, although the field next to
    // it takes a full byte.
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
    // The caller has already put the device's position in this field, so the key is needed just
    // when the entry differs.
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
    // Bytes works on a vector while the field is a plain array, so the current values are copied
    // out, read over and copied back. Without the key the same five bytes return unchanged.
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
    // Each disk is named by channel and position, not by its target id. That such a disk exists is
    // not checked while reading the list.
    r.Disks("disks", d.disks);
    r.String("name", d.name, 8);
    r.Unsigned("next", d.next, 0xFFFF);
    // Capped at 64, the same number that limits the list of disks.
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
    // Takes any level from 0 to 10; this reader does not ask whether the level fits the number of
    // components.
    r.Unsigned("level", a.level, 10);
    r.Unsigned("state", a.state, 0xFF);
    r.Numbers("components", a.components, MaxArrayComponents);
    r.Numbers("hot_fix", a.hotFix, 8);
    r.String("name", a.name, 8);
    r.Unsigned("hot_fix_access", a.hotFixAccess, 1);
    r.Unsigned("stripe", a.stripe, 0xFFFF);
    // Has its own limit of 34 and, like the component list, replaces the field as a whole.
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
    // This field is optional, so it uses the overload that keeps "not given" apart from "no".
    r.Bool("mounted_here", h.mountedHere);
    r.Bool("mounted_by_owner", h.mountedByOwner);
    r.Bool("foreign", h.foreign);
    r.Unsigned("partition", h.partitionType, 0xFF);
    r.Bool("partition_active", h.partitionActive);
    return r.Finish();
}

// The numbers of a section header such as [device 0 1 3].
bool Args(const TextSection& s, std::initializer_list<int> max, std::vector<int>& out, std::string& error) {
    // The limits also set how many numbers the header needs: three limits for [device 0 1 3], two
    // for [channel 0 1].
    if (s.args.size() != max.size()) {
        error = LineError(s.line, "[" + s.name + "] needs " + std::to_string(max.size()) + " numbers");
        return false;
    }
    out.clear();
    size_t i = 0;
    for (int m : max) {
        // Each number is held against the limit in the same place, and the message quotes the one
        // that failed.
        auto v = ParseUnsigned(s.args[i], static_cast<uint64_t>(m));
        if (!v) {
            error = LineError(s.line, "[" + s.name + "]: '" + s.args[i] + "' is not a number from 0 to " +
                    std::to_string(m));
            return false;
        }
        // `out` fills as the numbers pass, so after a failure it may hold the first few; callers
        // use it after a true result.
        out.push_back(static_cast<int>(*v));
        ++i;
    }
    return true;
}

bool ReadDriverFaultSection(const TextSection& s, DriverFault& f, std::string& error) {
    SectionReader r(s, error);
    // A fault without a kind would otherwise pass with the default one, so the flag remembers
    // whether an accepted kind was read.
    bool haveKind = false;
    r.Word("kind", [&](std::string_view v) {
        // The name lookup knows "unresponsive" too, but this section does not accept it, which is
        // why the expected words list just three kinds.
        haveKind = FaultKindFromName(v, f.kind) && f.kind != DriverFaultKind::Unresponsive;
        return haveKind;
    }, "fail, execute_then_fail or return_code");
    r.Unsigned("count", f.count, 0xFFFFFFFF);
    r.Unsigned("return_code", f.returnCode, 0xFFFFFFFF);
    // Accepts -1 as well as a controller number; WriteFaults leaves the key out for a negative
    // value.
    r.Signed("controller", f.controller, -1, MaxControllers - 1);
    r.Unsigned("control_code", f.controlCode, 0xFFFFFFFF);
    // Finish comes before the check for a missing kind, so a misspelt kind is reported with its
    // own line and not as a missing one.
    if (!r.Finish()) return false;
    if (!haveKind) {
        error = LineError(s.line, "[driver_fault] needs a kind");
        return false;
    }
    return true;
}

// Reads one firmware status fault. All keys may be absent, and as with a driver fault the
// controller may be -1.
bool ReadFirmwareStatusSection(const TextSection& s, FirmwareStatusFault& f, std::string& error) {
    SectionReader r(s, error);
    r.Unsigned("sub_opcode", f.subOpcode, 0xFFFFFFFF);
    r.Unsigned("status", f.status, 0xFFFF);
    r.Unsigned("info", f.info, 0xFFFFFFFF);
    r.Unsigned("count", f.count, 0xFFFFFFFF);
    r.Signed("controller", f.controller, -1, MaxControllers - 1);
    r.Unsigned("skip", f.skip, 0xFFFFFFFF);
    return r.Finish();
}

// Puts the line of the section's header in front of a message about the section as a whole.
std::string At(const TextSection& s, const std::string& what) { return LineError(s.line, what); }

// Writes the list form that ByteValues reads: {1, 255} becomes "1 255". The number conversion
// matters, since appending a byte directly would add it as a character.
template <size_t N>
std::string ByteValuesText(const std::array<uint8_t, N>& values) {
    std::string t;
    for (uint8_t v : values) t += (t.empty() ? "" : " ") + std::to_string(v);
    return t;
}

}  // namespace

// Gives the word used in the file for a kind. The writer uses it directly and FaultKindFromName
// searches it, so the spelling lives in one place.
const char* FaultKindName(DriverFaultKind kind) {
    switch (kind) {
        case DriverFaultKind::FailCall: return "fail";
        case DriverFaultKind::ExecuteThenFail: return "execute_then_fail";
        case DriverFaultKind::ReturnCode: return "return_code";
        case DriverFaultKind::Unresponsive: return "unresponsive";
    }
    // Reached when the value is none of the listed kinds; the function then still returns a
    // printable string.
    return "?";
}

// Finds the kind by comparing the word with the name of each kind, so a new kind has to join this
// list as well as the switch above. `kind` is left unchanged when nothing matches.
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

namespace {

bool ReadPortSection(const TextSection& s, Machine& m, std::string& error) {
    int port = 0;
    if (!Arg(s, MaxPorts - 1, port, error)) return false;
    // Checked before the keys are read, so a repeated port is reported even if its keys are wrong
    // as well.
    if (m.ports.count(port)) {
        error = At(s, "port " + std::to_string(port) + " is described twice");
        return false;
    }
    // The reader accepts no negative controller here, so -1 can only mean that the key was absent.
    // That is how the missing key is told apart from controller 0.
    int controller = -1;
    uint32_t instance = 0;
    SectionReader r(s, error);
    r.Signed("controller", controller, 0, MaxControllers - 1);
    r.Unsigned("instance", instance, 0xFFFFFFFFu);
    if (!r.Finish()) return false;
    // Just a non-zero instance gets an entry; the writer in turn leaves the key out when the
    // port's instance is 0.
    if (instance != 0) m.portInstances[port] = instance;
    if (controller < 0) {
        error = At(s, "[port " + std::to_string(port) + "] needs 'controller = N'");
        return false;
    }
    // Stores the number without looking for the controller, because port sections stand before the
    // controllers in a written file.
    m.ports[port] = controller;
    return true;
}

bool AddController(const TextSection& s, Machine& m, std::string& error) {
    int number = 0;
    if (!Arg(s, MaxControllers - 1, number, error)) return false;
    if (m.controllers.count(number)) {
        error = At(s, "controller " + std::to_string(number) + " is described twice");
        return false;
    }
    // The controller is filled aside and joins the map once its whole section has been accepted.
    Controller c;
    c.number = number;
    if (!ReadControllerSection(s, c, error)) return false;
    m.controllers[number] = c;
    return true;
}

// The controller a section names by its first number, which must come before it.
Controller* OwningController(const TextSection& s, Machine& m, int number, std::string& error) {
    // Returns null with the error set when the controller is not there yet. The pointer leads into
    // the machine being built, so the caller's changes go straight into it.
    Controller* c = m.Find(number);
    if (!c) error = At(s, "[" + s.name + "] of controller " + std::to_string(number) + " before its [controller] section");
    return c;
}

bool AddChannel(const TextSection& s, Machine& m, std::string& error) {
    std::vector<int> n;
    if (!Args(s, {MaxControllers - 1, MaxChannels - 1}, n, error)) return false;
    Controller* c = OwningController(s, m, n[0], error);
    if (!c) return false;
    // A channel's number is its index in the vector, so it must equal the count so far: after
    // channels 0 and 1 the next header has to say 2. This refuses gaps and repeats alike.
    if (n[1] != static_cast<int>(c->channels.size())) {
        error = At(s, "channels are listed in order: expected channel " + std::to_string(c->channels.size()));
        return false;
    }
    Channel ch;
    // These defaults go in before the section is read, so its own firmware_number and address
    // replace them.
    ch.firmwareNumber = static_cast<uint8_t>(n[1]);
    ch.address = 0x20000;
    if (!ReadChannelSection(s, ch, error)) return false;
    c->channels.push_back(std::move(ch));
    return true;
}

bool AddDevice(const TextSection& s, Machine& m, std::string& error) {
    std::vector<int> n;
    if (!Args(s, {MaxControllers - 1, MaxChannels - 1, MaxPositions - 1}, n, error)) return false;
    Controller* c = OwningController(s, m, n[0], error);
    if (!c) return false;
    // The channel has to be in the vector before it is indexed below.
    if (n[1] >= static_cast<int>(c->channels.size())) {
        error = At(s, "device on channel " + std::to_string(n[1]) + ", which is not described before it");
        return false;
    }
    Channel& ch = c->channels[n[1]];
    // The position is the device's index on its channel, by the same rule as for channels: the
    // third device has to be position 2.
    if (n[2] != static_cast<int>(ch.devices.size())) {
        error = At(s, "devices are listed in order: expected position " + std::to_string(ch.devices.size()));
        return false;
    }
    PhysicalDevice d;
    // The entry starts out equal to the position, and the key changes it where the two differ.
    d.entry = static_cast<uint16_t>(n[2]);
    if (!ReadDeviceSection(s, d, error)) return false;
    ch.devices.push_back(std::move(d));
    return true;
}

// [logical N D], [array N D] and [host N H].
bool AddDrive(const TextSection& s, Machine& m, std::string& error) {
    std::vector<int> n;
    // Drive numbers run to 254, the same bound that the lists of components and the base of a host
    // drive use.
    if (!Args(s, {MaxControllers - 1, 254}, n, error)) return false;
    Controller* c = OwningController(s, m, n[0], error);
    if (!c) return false;
    bool fresh;
    if (s.name == "logical") {
        LogicalDrive d;
        if (!ReadLogicalSection(s, d, error)) return false;
        // Inserting does not replace an existing drive; the second half of the result says whether
        // the number was new. The three kinds have separate maps, so logical 1 and array 1 can
        // exist together.
        fresh = c->logicalDrives.emplace(n[1], std::move(d)).second;
    } else if (s.name == "array") {
        ArrayDrive a;
        if (!ReadArraySection(s, a, error)) return false;
        fresh = c->arrayDrives.emplace(n[1], std::move(a)).second;
    } else {
        // ReadSection sends just three names here, so what is neither logical nor array is a host
        // drive.
        HostDrive h;
        if (!ReadHostSection(s, h, error)) return false;
        fresh = c->hostDrives.emplace(n[1], std::move(h)).second;
    }
    if (!fresh) {
        error = At(s, s.name + " drive " + std::to_string(n[1]) + " is described twice");
        return false;
    }
    return true;
}

// Faults carry no number in the header, so a repeated section is not an error: each one adds
// another fault, in file order.
bool AddFault(const TextSection& s, Machine& m, std::string& error) {
    if (!NoArgs(s, error)) return false;
    if (s.name == "driver_fault") {
        DriverFault f;
        if (!ReadDriverFaultSection(s, f, error)) return false;
        m.driverFaults.push_back(f);
    } else {
        FirmwareStatusFault f;
        if (!ReadFirmwareStatusSection(s, f, error)) return false;
        m.firmwareFaults.push_back(f);
    }
    return true;
}

// The sections of the machine's state beside its configuration, each read by its own file.
bool ReadStateSection(const TextSection& s, Machine& m, std::string& error) {
    // Last stop for a section name. The tests run from top to bottom and the first match reads the
    // section, so a name that none of them knows ends in the "unknown section" error.
    if (IsEnclosureSection(s.name)) return ReadEnclosureSection(s, m, error);
    if (s.name == "job") return ReadJobSection(s, m, error);
    if (IsMessageLogSection(s.name)) return ReadMessageLogSection(s, m, error);
    if (IsHoldSection(s.name)) return ReadHoldSection(s, m, error);
    if (s.name == "array_state") return ReadArrayStateSection(s, m, error);
    if (IsDriveAdminSection(s.name)) return ReadDriveAdminSection(s, m, error);
    if (s.name == "io") return ReadIoSection(s, m, error);
    if (s.name == "driver_queue") return ReadDriverQueueSection(s, m, error);
    if (IsHotPlugSection(s.name)) return ReadHotPlugSection(s, m, error);
    if (IsEventSection(s.name)) return ReadEventSection(s, m, error);
    if (IsFlashSection(s.name)) return ReadFlashSection(s, m, error);
    error = At(s, "unknown section [" + s.name + "]");
    return false;
}

// What has been seen so far, carried from one section to the next so that a second [machine] or
// anything after [end] can be refused.
struct FileShape {
    bool sawMachine = false, sawEnd = false;
};

bool ReadSection(const TextSection& s, Machine& m, FileShape& shape, std::string& error) {
    // Tested before the name, so even a second [end] is refused.
    if (shape.sawEnd) {
        error = At(s, "[" + s.name + "] after the [end] line");
        return false;
    }
    if (s.name == "end") {
        if (!NoArgs(s, error)) return false;
        // The message points at the first stray key, not at the [end] line itself.
        if (!s.entries.empty()) {
            error = LineError(s.entries.front().line, "the [end] line has no keys");
            return false;
        }
        shape.sawEnd = true;
        return true;
    }
    if (s.name == "machine") {
        if (shape.sawMachine) {
            error = At(s, "a second [machine] section");
            return false;
        }
        shape.sawMachine = true;
        // The keys are read after the header has passed, so a number in the header is the error
        // that gets reported.
        return NoArgs(s, error) && ReadMachineSection(s, m, error);
    }
    if (s.name == "port") return ReadPortSection(s, m, error);
    if (s.name == "controller") return AddController(s, m, error);
    if (s.name == "channel") return AddChannel(s, m, error);
    if (s.name == "device") return AddDevice(s, m, error);
    if (s.name == "logical" || s.name == "array" || s.name == "host") return AddDrive(s, m, error);
    if (s.name == "driver_fault" || s.name == "firmware_status") return AddFault(s, m, error);
    return ReadStateSection(s, m, error);
}

}  // namespace

// Reads the whole text into a machine of its own and moves it to `out` after all the checks, so a
// refused file leaves the caller's machine as it was. With EndLine::Required the [end] section
// must be present; otherwise a text without it is accepted.
bool ParseMachine(std::string_view text, Machine& out, std::string& error, EndLine end) {
    error.clear();  // the section readers stop at the first error they see
    std::vector<TextSection> sections;
    // Lines that do not form sections are refused here, before any section is given a meaning.
    if (!ReadTextSections(text, sections, error)) return false;
    Machine m;
    FileShape shape;
    for (const TextSection& s : sections)
        if (!ReadSection(s, m, shape, error)) return false;
    // This waits until the end because [machine] may stand anywhere; it just has to be there once.
    if (!shape.sawMachine) {
        error = "no [machine] section";
        return false;
    }
    if (end == EndLine::Required && !shape.sawEnd) {
        const auto lines = std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() == '\n' ? 1 : 2);
        error = LineError(static_cast<int>(lines), "the file ends without its [end] line; it was cut short and is not loaded");
        return false;
    }
    // Runs once all sections are in, so it can judge the machine as a whole. Its message is passed
    // on as it is, with no line number added here.
    if (std::string why = CheckMachine(m); !why.empty()) {
        error = why;
        return false;
    }
    out = std::move(m);
    return true;
}

namespace {

// Appends the sections of the machine file: "key = value" lines under "[section]" headers.
class TextWriter {
public:
    // Appends to a string owned by the caller, which must outlive the writer. WriteMachine uses
    // this to add the [end] line to the same string.
    explicit TextWriter(std::string& text) : t_(text) {}
    void Key(const char* key, const std::string& value) {
        t_ += key;
        t_ += " = ";
        t_ += value;
        t_ += '\n';
    }
    // The newline in front gives the blank line between sections. A key belongs to the last header
    // written, so keys must follow their own Section call.
    void Section(const std::string& header) { t_ += "\n[" + header + "]\n"; }
    // Takes over text that is already laid out, such as the sections the other writers return.
    void Raw(const std::string& text) { t_ += text; }

private:
    std::string& t_;
};

// Counterpart of SectionReader::Numbers: {1, 2, 3} becomes "1 2 3", and an empty list gives an
// empty value.
std::string NumbersText(const std::vector<uint8_t>& v) {
    std::string out;
    for (uint8_t n : v) out += (out.empty() ? "" : " ") + std::to_string(n);
    return out;
}

void WriteMachineHead(TextWriter& w, const Machine& m) {
    w.Raw("# Simulated controllers of this machine. ctrlsim and the driver stand-in rewrite this file;\n");
    w.Raw("# edit it only while no program of the suite runs.\n\n");
    // Written raw because the comment above already ends with a blank line; Section would add a
    // second one.
    w.Raw("[machine]\n");
    w.Key("platform", m.driver == DriverKind::Win9x ? "9x" : "nt");
    w.Key("driver_version", Hex(m.driverVersion, 4));
    w.Key("journal_limit", std::to_string(m.journalLimit));
    w.Key("clock", m.clock.isVirtual ? "virtual" : "real");
    // A real clock has no stored time to keep, so the key appears for a virtual clock alone. The
    // offset is written for either kind.
    if (m.clock.isVirtual) w.Key("time", std::to_string(m.clock.time));
    if (m.clock.offset != 0) w.Key("clock_offset", std::to_string(m.clock.offset));
    if (m.portArrivals != 0) w.Key("port_arrivals", std::to_string(m.portArrivals));
    // Comes after the last [machine] key, because a key written behind another header would be
    // read as part of that section.
    w.Raw(WriteEventSettings(m));
    for (const auto& [port, controller] : m.ports) {
        w.Section("port " + std::to_string(port));
        w.Key("controller", std::to_string(controller));
        // An instance of 0 is left out, as the reader stores none in that case.
        if (uint32_t instance = m.PortInstance(port)) w.Key("instance", std::to_string(instance));
    }
}

// Board record bytes 180-192: written only where they differ from a plain board.
void WriteBoardBus(TextWriter& w, const Controller& c) {
    auto words = [](const auto& values) {
        std::string t;
        for (uint8_t v : values) t += (t.empty() ? "" : " ") + std::to_string(v);
        return t;
    };
    // A fresh controller supplies the defaults to compare with, so if they change in the type, the
    // omitted keys still read back as the right values.
    const Controller plain;
    if (c.busBits != plain.busBits) w.Key("bus_widths", words(c.busBits));
    if (c.pciMhz != plain.pciMhz) w.Key("pci_mhz", words(c.pciMhz));
    // Written for "yes" alone; a controller read without this key keeps the default.
    if (c.acpi) w.Key("acpi", "yes");
    if (!c.batteryDimm.empty()) w.Key("battery_dimm", Quote(c.batteryDimm));
    if (c.batteryState) w.Key("battery_state", Hex(c.batteryState, 2));
}

// Some keys are written unconditionally, others just when they differ from a fixed value. An
// omitted key comes back as the default of a new Controller, so a condition here has to agree with
// that default.
void WriteControllerKeys(TextWriter& w, int number, const Controller& c) {
    const ControllerIdentity& id = c.identity;
    w.Section("controller " + std::to_string(number));
    w.Key("type", Hex(id.type, 2));
    w.Key("subtype", Hex(id.subtype, 4));
    if (id.word5) w.Key("word5", Hex(id.word5, 4));
    w.Key("pci_location", Hex(id.pciLocation, 4));
    if (id.word9) w.Key("word9", Hex(id.word9, 4));
    w.Key("word11", Hex(id.word11, 4));
    w.Key("word13", Hex(id.word13, 4));
    w.Key("word15", Hex(id.word15, 4));
    w.Key("firmware_version", Hex(c.firmwareVersion, 4));
    w.Key("chaining", std::to_string(c.chaining));
    w.Key("raid0", std::to_string(c.raid0));
    w.Key("raid1", std::to_string(c.raid1));
    w.Key("raid_flags", Hex(c.raidFlags, 2));
    if (c.alarmState) w.Key("alarm_state", std::to_string(c.alarmState));
    // The exception among the flags: it is written when it is off, while the other flags appear
    // when they are on.
    if (!c.responding) w.Key("responding", "no");
    if (c.removed) w.Key("removed", "yes");
    w.Key("serial", Hex(c.serialNumber, 8));
    w.Key("processor_code", std::to_string(c.processorCode));
    w.Key("memory_bytes", std::to_string(c.memoryBytes));
    w.Key("info_flag", std::to_string(c.infoFlag));
    w.Key("firmware_build", Hex(c.firmwareBuild, 8));
    w.Key("firmware_suffix", Hex(c.firmwareSuffix));
    w.Key("name", Quote(c.name));
    w.Key("parameter_word", Hex(c.parameterWord));
    w.Key("cache_on", std::to_string(c.cacheOn));
    w.Key("delayed_write", std::to_string(c.delayedWrite));
    w.Key("features", Hex(c.features));
    w.Key("clock_rate", std::to_string(c.clockRate));
    w.Key("ram_type", std::to_string(c.ramType));
    w.Key("ram_check", std::to_string(c.ramCheck));
    w.Key("ram_speed", std::to_string(c.ramSpeed));
    w.Key("ram_banks", std::to_string(c.ramBanks));
    w.Key("hardware_level", std::to_string(c.hardwareLevel));
    if (c.modules) w.Key("modules", Hex(c.modules, 2));
    w.Key("base_flash_kb", std::to_string(c.baseFlashKb));
    w.Key("board_id1", Hex(c.boardId1, 8));
    w.Key("board_id2", Hex(c.boardId2, 8));
    w.Key("board_text", Quote(c.boardText));
    w.Key("firmware_stem", Quote(c.firmwareStem));
    WriteBoardBus(w, c);
    w.Key("option_word", Hex(c.optionWord));
    w.Key("option_flags", std::to_string(c.optionFlags));
    // An empty record has to be left out, since the reader takes these keys at exactly their full
    // length and would refuse a value with no bytes.
    if (!c.settings.empty()) w.Key("settings", HexBytes(c.settings));
    if (!c.savedSettings.empty()) w.Key("saved_settings", HexBytes(c.savedSettings));
    if (!c.cacheSettings.empty()) w.Key("cache_settings", HexBytes(c.cacheSettings));
    if (!c.lacks.empty()) {
        // The codes go into one value separated by spaces, as Codes reads them.
        std::string codes;
        for (uint32_t k : c.lacks) codes += (codes.empty() ? "" : " ") + Hex(k);
        w.Key("lacks", codes);
    }
}

// `where` holds the three header numbers, controller, channel and position, already joined, as in
// "0 1 3".
void WriteDevice(TextWriter& w, const std::string& where, const PhysicalDevice& d) {
    w.Section("device " + where);
    w.Key("entry", Hex(d.entry, 4));
    // Anything that is neither of the two named types is written as a disk.
    w.Key("type", d.type == DeviceType::Processor           ? "processor"
                  : d.type == DeviceType::EnclosureServices ? "enclosure_services"
                                                            : "disk");
    w.Key("target", std::to_string(d.targetId));
    w.Key("lun", std::to_string(d.lun));
    w.Key("vendor", Quote(d.vendor));
    w.Key("product", Quote(d.product));
    w.Key("revision", Quote(d.revision));
    w.Key("serial", Quote(d.serial));
    w.Key("capacity", std::to_string(d.capacityBlocks));
    w.Key("block_size", std::to_string(d.blockSize));
    w.Key("sync_rate", std::to_string(d.syncRate));
    w.Key("initialized", d.initialized ? "yes" : "no");
    if (d.oldFormat) w.Key("old_format", "yes");
    // The array is copied to a vector for the hexadecimal form; all five bytes are written, as the
    // reader requires.
    w.Key("transfer", HexBytes(std::vector<uint8_t>(std::begin(d.transfer), std::end(d.transfer))));
    if (d.transferFlags) w.Key("transfer_flags", Hex(d.transferFlags, 8));
    if (d.lastStatus) w.Key("last_status", Hex(d.lastStatus));
    if (d.grownDefects) w.Key("grown_defects", std::to_string(d.grownDefects));
    if (d.primaryDefects) w.Key("primary_defects", std::to_string(d.primaryDefects));
    if (d.retries) w.Key("retries", std::to_string(d.retries));
    if (d.reassigns) w.Key("reassigns", std::to_string(d.reassigns));
}

// The index in the vector becomes the channel number in the header, which matches the order
// AddChannel insists on.
void WriteChannel(TextWriter& w, int number, size_t i, const Channel& ch) {
    w.Section("channel " + std::to_string(number) + " " + std::to_string(i));
    // The chip, bus, connector and termination keys below are written for both kinds, so the
    // defaults the reader sets for a loop channel do not replace the stored values.
    w.Key("kind", ch.kind == ChannelKind::FibreChannel ? "fc" : "scsi");
    w.Key("firmware_number", std::to_string(ch.firmwareNumber));
    w.Key("address", Hex(ch.address, 8));
    w.Key("own_id", std::to_string(ch.ownId));
    w.Key("flag", std::to_string(ch.flag));
    w.Key("chip", std::to_string(ch.chip));
    w.Key("chip_revision", std::to_string(ch.chipRevision));
    w.Key("bus_type", std::to_string(ch.busType));
    w.Key("connectors", ByteValuesText(ch.connectors));
    w.Key("termination", ByteValuesText(ch.termination));
    w.Key("port_word", Hex(ch.portWord, 4));
    w.Key("description", Quote(ch.description));
    // The fault bus keys go together and appear for a channel that has the bus; for others the
    // reader's defaults apply.
    if (ch.faultBus) {
        w.Key("fault_bus", "yes");
        w.Key("fault_bus_swaps", std::to_string(ch.faultBusSwaps));
        w.Key("fault_bus_shelf_ok", ch.faultBusShelfOk ? "yes" : "no");
        w.Key("fault_bus_leds", ByteValuesText(ch.faultBusLeds));
        w.Key("fault_bus_test", Hex(ch.faultBusTest, 4));
    }
    // The devices follow their channel at once and in index order, because AddDevice refuses a
    // device whose channel or preceding position is still missing.
    for (size_t p = 0; p < ch.devices.size(); ++p)
        WriteDevice(w, std::to_string(number) + " " + std::to_string(i) + " " + std::to_string(p), ch.devices[p]);
}

void WriteLogicalDrive(TextWriter& w, int number, int n, const LogicalDrive& d) {
    w.Section("logical " + std::to_string(number) + " " + std::to_string(n));
    w.Key("kind", d.kind == LogicalKind::Stripe ? "stripe" : d.kind == LogicalKind::Chain ? "chain" : "disk");
    std::string disks;
    // Builds the pairs that Disks reads, so channel 0 with positions 0 and 1 gives "0:0 0:1".
    for (DiskRef r : d.disks) disks += (disks.empty() ? "" : " ") + std::to_string(r.channel) + ":" + std::to_string(r.position);
    w.Key("disks", disks);
    w.Key("name", Quote(d.name));
    // 0xFFFF is the value that stands for leaving the key out; any other number, 0 included, is
    // written.
    if (d.next != 0xFFFF) w.Key("next", std::to_string(d.next));
    if (d.chainCount != 1) w.Key("chain_count", std::to_string(d.chainCount));
    if (!d.chainName.empty()) w.Key("chain_name", Quote(d.chainName));
    if (d.state) w.Key("state", Hex(d.state, 2));
    if (d.poolHotFix) w.Key("pool_hot_fix", "yes");
    if (d.removable) w.Key("removable", "yes");
    if (d.readOnly) w.Key("read_only", "yes");
    if (d.lastStatus) w.Key("last_status", Hex(d.lastStatus));
    if (d.componentStatus) w.Key("component_status", Hex(d.componentStatus));
    // The value left out here is 1, not 0, so a drive with hot fix access 0 keeps it through a
    // write and a read.
    if (d.hotFixAccess != 1) w.Key("hot_fix_access", std::to_string(d.hotFixAccess));
}

void WriteArrayDrive(TextWriter& w, int number, int n, const ArrayDrive& a) {
    w.Section("array " + std::to_string(number) + " " + std::to_string(n));
    w.Key("level", std::to_string(a.level));
    w.Key("state", std::to_string(a.state));
    w.Key("components", NumbersText(a.components));
    if (!a.hotFix.empty()) w.Key("hot_fix", NumbersText(a.hotFix));
    w.Key("name", Quote(a.name));
    if (a.hotFixAccess != 1) w.Key("hot_fix_access", std::to_string(a.hotFixAccess));
    // Compared with the default of a new array drive, so the number is not repeated here.
    if (a.stripe != ArrayDrive{}.stripe) w.Key("stripe", std::to_string(a.stripe));
    if (!a.missing.empty()) w.Key("missing", NumbersText(a.missing));
}

void WriteHostDrive(TextWriter& w, int number, int n, const HostDrive& h) {
    w.Section("host " + std::to_string(number) + " " + std::to_string(n));
    w.Key("base", std::to_string(h.base));
    w.Key("name", Quote(h.name));
    w.Key("size", std::to_string(h.size));
    w.Key("start", std::to_string(h.start));
    if (h.attributes) w.Key("attributes", Hex(h.attributes, 2));
    if (h.clusterType) w.Key("cluster_type", std::to_string(h.clusterType));
    if (h.owner) w.Key("owner", Hex(h.owner, 8));
    // Tests whether a value is held, not whether it is true: an explicit "no" is written, and an
    // empty optional leaves the key out.
    if (h.mountedHere) w.Key("mounted_here", *h.mountedHere ? "yes" : "no");
    if (h.mountedByOwner) w.Key("mounted_by_owner", "yes");
    if (h.foreign) w.Key("foreign", "yes");
    if (h.partitionType) w.Key("partition", Hex(h.partitionType, 2));
    if (h.partitionActive) w.Key("partition_active", "yes");
}

// A controller's sections: its own, its channels and devices, its drives, then its state.
void WriteController(TextWriter& w, int number, const Controller& c) {
    // The controller's own section has to lead, because OwningController refuses any section whose
    // controller has not been read yet.
    WriteControllerKeys(w, number, c);
    for (size_t i = 0; i < c.channels.size(); ++i) WriteChannel(w, number, i, c.channels[i]);
    for (const auto& [n, d] : c.logicalDrives) WriteLogicalDrive(w, number, n, d);
    for (const auto& [n, a] : c.arrayDrives) WriteArrayDrive(w, number, n, a);
    for (const auto& [n, h] : c.hostDrives) WriteHostDrive(w, number, n, h);
    // From here on each part returns finished text for its own sections. They come after the
    // drives, so a state section that refers to a drive finds it already read.
    w.Raw(WriteArrayStates(number, c));
    w.Raw(WriteDriveAdmin(number, c));
    w.Raw(WriteIoStatistics(number, c.io));
    w.Raw(WriteDriverQueue(number, c.driverQueue));
    w.Raw(WriteEnclosures(number, c));
    w.Raw(WriteJobs(number, c.jobs));
    w.Raw(WriteMessageLog(number, c.messageLog));
    w.Raw(WriteHolds(c));
    w.Raw(WriteHotPlugState(number, c));
    w.Raw(WriteFlashStore(number, c.flash));
    w.Raw(WriteEventRing(number, c.events));
}

void WriteFaults(TextWriter& w, const Machine& m) {
    // Written in list order, which the reader keeps by appending.
    for (const DriverFault& f : m.driverFaults) {
        w.Section("driver_fault");
        w.Key("kind", FaultKindName(f.kind));
        w.Key("count", std::to_string(f.count));
        // The code has a meaning for this kind alone, so the other kinds omit it and read back
        // with the default.
        if (f.kind == DriverFaultKind::ReturnCode) w.Key("return_code", Hex(f.returnCode));
        // A negative controller is expressed by the missing key, while controller 0 is written.
        if (f.controller >= 0) w.Key("controller", std::to_string(f.controller));
        if (f.controlCode) w.Key("control_code", Hex(f.controlCode, 4));
    }
    for (const FirmwareStatusFault& f : m.firmwareFaults) {
        w.Section("firmware_status");
        w.Key("sub_opcode", Hex(f.subOpcode));
        w.Key("status", Hex(f.status, 4));
        w.Key("info", Hex(f.info));
        w.Key("count", std::to_string(f.count));
        if (f.controller >= 0) w.Key("controller", std::to_string(f.controller));
        if (f.skip > 0) w.Key("skip", std::to_string(f.skip));
    }
}

}  // namespace

// Writes the head, the controllers with everything that belongs to them, the faults and the
// closing line into one string. It returns the text and leaves storing it to the caller.
std::string WriteMachine(const Machine& m) {
    std::string t;
    TextWriter w(t);
    WriteMachineHead(w, m);
    for (const auto& [number, c] : m.controllers) WriteController(w, number, c);
    WriteFaults(w, m);
    // Must be the last thing added: ParseMachine refuses any section after it, and a text cut off
    // before this line can be recognised by its absence.
    t += "\n[end]\n";
    return t;
}

}  // namespace sim
