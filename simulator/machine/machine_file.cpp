/*
 * Turns a Machine into sectioned text and back. Each section kind read and written here has one
 * key table that both directions use, so a key's name, range and form are stated once.
 * ParseMachine splits the text into sections and passes them in file order to ReadSection, which
 * fills a local Machine that reaches the caller only after the end line and CheckMachine have been
 * dealt with. Channels and devices are addressed by position and look up their owner, so a
 * controller must come before its channels, and a channel before its devices. WriteMachine emits
 * the sections in that order and closes with the end line, by which a truncated file is
 * recognised.
 */
#include "simulator/machine/machine_file.h"

#include <algorithm>
#include <functional>
#include <set>

#include "simulator/driver_statistics.h"
#include "simulator/machine/array_state_file.h"
#include "simulator/machine/background_file.h"
#include "simulator/machine/config_holds_file.h"
#include "simulator/machine/drive_admin_file.h"
#include "simulator/machine/enclosure_file.h"
#include "simulator/machine/event_file.h"
#include "simulator/machine/flash_file.h"
#include "simulator/machine/hot_plug_file.h"
#include "simulator/machine/io_statistics.h"
#include "simulator/machine/key_table.h"
#include "simulator/machine/message_log_file.h"
#include "simulator/machine/section_reader.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

// Reads the header of a section that takes exactly one number, such as [port 3]. The limit is
// inclusive, and out is set only on success, so a caller's initial value survives a failure.
bool Arg(const TextSection& s, int max, int& out, std::string& error) {
    if (s.args.size() != 1) {
        error = LineError(s.line, "[" + s.name + "] needs one number");
        return false;
    }
    auto v = ParseUnsigned(s.args[0], static_cast<uint64_t>(max));
    if (!v) {
        error =
            LineError(s.line, "[" + s.name + " " + s.args[0] + "]: expects a number from 0 to " + std::to_string(max));
        return false;
    }
    out = static_cast<int>(*v);
    return true;
}

// Refuses a header with numbers where the section exists once or is simply appended to a list.
// Without the check, [driver_fault 2] would look as if the number chose something.
bool NoArgs(const TextSection& s, std::string& error) {
    if (s.args.empty()) return true;
    error = LineError(s.line, "[" + s.name + "] takes no numbers");
    return false;
}

using D = Digits;
using W = Written;

constexpr int64_t kYears = int64_t{1} << 40;  // far beyond any date the suite formats

// A clock field, written only where `written` holds for the clock.
KeyField<Machine> ClockKey(const char* key, int64_t Clock::*member, int64_t min, bool (*written)(const Clock&)) {
    // The lambdas capture the member pointer, the limits and the predicate by value, because the
    // table that holds them is static and outlives this call. The read side answers with no value
    // on success, or else with the form it expected, for the error message.
    return FormKey<Machine>(
        key,
        [member, min](std::string_view v, Machine& m) -> std::optional<std::string> {
            // Only the lower limit differs between the two clock fields: time starts at 0, while
            // the offset may be as far below zero as above it.
            auto n = ParseSigned(v, min, kYears);
            if (!n) return "a number from " + std::to_string(min) + " to " + std::to_string(kYears);
            m.clock.*member = *n;
            return std::nullopt;
        },
        [member, written](const Machine& m) -> std::optional<std::string> {
            // No value means the key is left out of the text, so the field comes back as its
            // default of 0.
            if (!written(m.clock)) return std::nullopt;
            return std::to_string(m.clock.*member);
        });
}

// A time given for a real clock is still read into the field, as the reader does not look at
// isVirtual. It is dropped at the next write, since only a virtual clock uses it.
bool VirtualClock(const Clock& c) { return c.isVirtual; }
// Tests the offset alone and not the kind of clock, so an offset set on a virtual clock is kept in
// the file too.
bool OffsetClock(const Clock& c) { return c.offset != 0; }

// The table is built at the first call and shared from then on, as are the other tables here. To
// persist a new field of the machine, add its entry here; reading and writing both pick it up.
const KeyTable<Machine>& MachineKeys() {
    static const KeyTable<Machine> keys = {
        WordKey<Machine, DriverKind>("platform", &Machine::driver, {{DriverKind::NT, "nt"}, {DriverKind::Win9x, "9x"}},
                                     "nt or 9x"),
        NumberKey("driver_version", &Machine::driverVersion, 0xFFFF, D::Hex, 4),
        NumberKey("journal_limit", &Machine::journalLimit, MaxJournalLimit, D::Decimal),
        FormKey<Machine>(
            "clock",
            [](std::string_view v, Machine& m) -> std::optional<std::string> {
                // The two words are compared exactly, so any other spelling or case is refused
                // before the field is touched.
                if (v != "real" && v != "virtual") return "real or virtual";
                m.clock.isVirtual = v == "virtual";
                return std::nullopt;
            },
            [](const Machine& m) -> std::optional<std::string> { return m.clock.isVirtual ? "virtual" : "real"; }),
        ClockKey("time", &Clock::time, 0, VirtualClock),
        ClockKey("clock_offset", &Clock::offset, -kYears, OffsetClock),
        NumberKey("port_arrivals", &Machine::portArrivals, 0xFFFFFFFFu, D::Decimal, 0, W::Changed),
    };
    return keys;
}

// A [port N] section: the controller on the port, and the instance it arrived as.
struct PortRecord {
    // Marks a section that gave no controller. The key's range starts at 0, so a file cannot set
    // this value itself, and ReadPortSection can test for it afterwards.
    int controller = -1;
    // Zero stands for a port without an entry in portInstances, which is why the key is written
    // only when it differs.
    uint32_t instance = 0;
};

// The instance must survive in the file together with the machine's port_arrivals. If it were
// lost, a port would fall back to instance 0, and handles opened on an earlier instance could no
// longer be told apart.
const KeyTable<PortRecord>& PortKeys() {
    static const KeyTable<PortRecord> keys = {
        SignedKey("controller", &PortRecord::controller, 0, MaxControllers - 1),
        NumberKey("instance", &PortRecord::instance, 0xFFFFFFFFu, D::Decimal, 0, W::Changed),
    };
    return keys;
}

// These keys share the [controller] section with those of ControllerKeys, so no key name may
// appear in both tables. The words word5 and word9 are normally 0 and are written only when they
// are not.
const KeyTable<ControllerIdentity>& IdentityKeys() {
    static const KeyTable<ControllerIdentity> keys = {
        NumberKey("type", &ControllerIdentity::type, 0xFF, D::Hex, 2),
        NumberKey("subtype", &ControllerIdentity::subtype, 0xFFFF, D::Hex, 4),
        NumberKey("word5", &ControllerIdentity::word5, 0xFFFF, D::Hex, 4, W::Changed),
        NumberKey("pci_location", &ControllerIdentity::pciLocation, 0xFFFF, D::Hex, 4),
        NumberKey("word9", &ControllerIdentity::word9, 0xFFFF, D::Hex, 4, W::Changed),
        NumberKey("word11", &ControllerIdentity::word11, 0xFFFF, D::Hex, 4),
        NumberKey("word13", &ControllerIdentity::word13, 0xFFFF, D::Hex, 4),
        NumberKey("word15", &ControllerIdentity::word15, 0xFFFF, D::Hex, 4),
    };
    return keys;
}

// Holds the controller's plain values. Its number comes from the section header, and its channels,
// drives and running state have sections of their own. The limit 0x1F of modules is the sum of the
// five module bits, 1 + 2 + 4 + 8 + 16. Entries marked W::Changed appear only when they differ
// from the member defaults in machine.h, so changing such a default changes what an existing file
// without the key means.
const KeyTable<Controller>& ControllerKeys() {
    static const KeyTable<Controller> keys = {
        NumberKey("firmware_version", &Controller::firmwareVersion, 0xFFFF, D::Hex, 4),
        NumberKey("chaining", &Controller::chaining, 0xFF, D::Decimal),
        NumberKey("raid0", &Controller::raid0, 0xFF, D::Decimal),
        NumberKey("raid1", &Controller::raid1, 0xFF, D::Decimal),
        NumberKey("raid_flags", &Controller::raidFlags, 0xFF, D::Hex, 2),
        NumberKey("alarm_state", &Controller::alarmState, 0xFF, D::Decimal, 0, W::Changed),
        YesNoKey("responding", &Controller::responding, W::Changed),
        YesNoKey("removed", &Controller::removed, W::Changed),
        NumberKey("serial", &Controller::serialNumber, 0xFFFFFFFF, D::Hex, 8),
        NumberKey("processor_code", &Controller::processorCode, 0xFFFFFFFF, D::Decimal),
        NumberKey("memory_bytes", &Controller::memoryBytes, 0xFFFFFFFF, D::Decimal),
        NumberKey("info_flag", &Controller::infoFlag, 0xFF, D::Decimal),
        NumberKey("firmware_build", &Controller::firmwareBuild, 0xFFFFFFFF, D::Hex, 8),
        NumberKey("firmware_suffix", &Controller::firmwareSuffix, 0xFFFFFFFF, D::Hex),
        TextKey("name", &Controller::name, 16),
        NumberKey("parameter_word", &Controller::parameterWord, 0xFFFFFFFF, D::Hex),
        NumberKey("cache_on", &Controller::cacheOn, 0xFFFFFFFF, D::Decimal),
        NumberKey("delayed_write", &Controller::delayedWrite, 0xFFFFFFFF, D::Decimal),
        NumberKey("features", &Controller::features, 0xFFFFFFFF, D::Hex),
        NumberKey("clock_rate", &Controller::clockRate, 0xFFFFFFFF, D::Decimal),
        NumberKey("ram_type", &Controller::ramType, 0xFF, D::Decimal),
        NumberKey("ram_check", &Controller::ramCheck, 0xFF, D::Decimal),
        NumberKey("ram_speed", &Controller::ramSpeed, 0xFF, D::Decimal),
        NumberKey("ram_banks", &Controller::ramBanks, 0xFF, D::Decimal),
        NumberKey("hardware_level", &Controller::hardwareLevel, 0xFF, D::Decimal),
        NumberKey("modules", &Controller::modules, 0x1F, D::Hex, 2, W::Changed),
        NumberKey("base_flash_kb", &Controller::baseFlashKb, 0xFFFFFFFF, D::Decimal),
        NumberKey("board_id1", &Controller::boardId1, 0xFFFFFFFF, D::Hex, 8),
        NumberKey("board_id2", &Controller::boardId2, 0xFFFFFFFF, D::Hex, 8),
        TextKey("board_text", &Controller::boardText, 32),
        TextKey("firmware_stem", &Controller::firmwareStem, 16),
        // Board record bytes 180-192 (machine.h): written only where they differ from a plain board.
        ByteValuesKey("bus_widths", &Controller::busBits, {32, 64}, W::Changed),
        ByteValuesKey("pci_mhz", &Controller::pciMhz, {0, 33, 66}, W::Changed),
        YesNoKey("acpi", &Controller::acpi, W::Changed),
        TextKey("battery_dimm", &Controller::batteryDimm, BatteryTextBytes, W::Changed),
        NumberKey("battery_state", &Controller::batteryState, 0xFF, D::Hex, 2, W::Changed),
        NumberKey("option_word", &Controller::optionWord, 0xFFFFFFFF, D::Hex),
        NumberKey("option_flags", &Controller::optionFlags, 0xFF, D::Decimal),
        HexBytesKey("settings", &Controller::settings, 380),
        HexBytesKey("saved_settings", &Controller::savedSettings, 380),
        HexBytesKey("cache_settings", &Controller::cacheSettings, 72),
        CodesKey("lacks", &Controller::lacks, 64),
    };
    return keys;
}

// One reader goes over the section with both tables, and Finish is called once after both.
// Finishing after the first table would judge the section while the keys of the second had not
// been taken yet.
bool ReadControllerSection(const TextSection& s, Controller& c, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(IdentityKeys(), r, c.identity);
    ReadKeys(ControllerKeys(), r, c);
    return r.Finish();
}

// Decides whether the fault bus details are written. On a channel with no fault bus they are left
// out, so values set there do not survive a write and a read.
bool FaultBusFitted(const Channel& ch) { return ch.faultBus; }

// A loop channel has a loop chip and none of the parallel bus details: set as its kind is
// read, before the keys that may still change them.
KeyField<Channel> ChannelKindKey() {
    // Starts from the ordinary word key and wraps its read step, so the accepted words and the
    // write step stay the usual ones.
    KeyField<Channel> kind = WordKey<Channel, ChannelKind>(
        "kind", &Channel::kind, {{ChannelKind::Scsi, "scsi"}, {ChannelKind::FibreChannel, "fc"}}, "scsi or fc");
    // The original step is taken out first and captured by the new lambda. Calling kind.read from
    // inside its own replacement would recurse without end.
    auto read = std::move(kind.read);
    kind.read = [read](SectionReader& r, const char* key, Channel& ch) {
        read(r, key, ch);
        // Scsi is also the default, so a section without a kind returns here and keeps the Ultra2
        // LVD values of the member defaults.
        if (ch.kind != ChannelKind::FibreChannel) return;
        // The value 255 means that the channel does not report the item. A later key still wins:
        // with kind = fc and chip_revision = 3, the revision is first set to 255 and then to 3.
        // The keys for these fields are written for both kinds of channel, so a written file does
        // not depend on these presets.
        ch.chip = 34;
        ch.chipRevision = 255;
        ch.busType = 255;
        ch.connectors = {255, 255, 255, 255};
        ch.termination = {255, 255};
    };
    return kind;
}

// The kind must stay the first entry. Its read step overwrites the chip, bus type, connector and
// termination fields, and would wipe out values from the file if those keys were read before it.
const KeyTable<Channel>& ChannelKeys() {
    static const KeyTable<Channel> keys = {
        ChannelKindKey(),
        NumberKey("firmware_number", &Channel::firmwareNumber, 0xFF, D::Decimal),
        NumberKey("address", &Channel::address, 0xFFFFFFFF, D::Hex, 8),
        NumberKey("own_id", &Channel::ownId, 127, D::Decimal),
        NumberKey("flag", &Channel::flag, 0xFF, D::Decimal),
        NumberKey("chip", &Channel::chip, 0xFF, D::Decimal),
        NumberKey("chip_revision", &Channel::chipRevision, 0xFF, D::Decimal),
        NumberKey("bus_type", &Channel::busType, 0xFF, D::Decimal),
        ByteValuesKey("connectors", &Channel::connectors),
        ByteValuesKey("termination", &Channel::termination),
        NumberKey("port_word", &Channel::portWord, 0xFFFF, D::Hex, 4),
        TextKey("description", &Channel::description, 40),
        YesNoKey("fault_bus", &Channel::faultBus, W::Changed),
        WrittenWhen(FaultBusFitted, NumberKey("fault_bus_swaps", &Channel::faultBusSwaps, 0xFFFFFFFF, D::Decimal)),
        WrittenWhen(FaultBusFitted, YesNoKey("fault_bus_shelf_ok", &Channel::faultBusShelfOk)),
        WrittenWhen(FaultBusFitted, ByteValuesKey("fault_bus_leds", &Channel::faultBusLeds)),
        WrittenWhen(FaultBusFitted, NumberKey("fault_bus_test", &Channel::faultBusTest, 0xFFFF, D::Hex, 4)),
    };
    return keys;
}

bool ReadChannelSection(const TextSection& s, Channel& ch, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(ChannelKeys(), r, ch);
    return r.Finish();
}

// The transfer bytes are an array of the record itself: five bytes in hexadecimal.
KeyField<PhysicalDevice> TransferKey() {
    // Built by hand because the other byte keys here work on a vector member, while this one is a
    // plain array and has to pass through a temporary vector.
    return {"transfer",
            [](SectionReader& r, const char* key, PhysicalDevice& d) {
                // The vector starts with the device's present bytes, so where the reader leaves it
                // alone the copy below puts the defaults back. The copy takes its length from the
                // vector, which must therefore not grow beyond the five bytes passed as the size.
                std::vector<uint8_t> transfer(std::begin(d.transfer), std::end(d.transfer));
                r.Bytes(key, transfer, sizeof d.transfer);
                std::copy(transfer.begin(), transfer.end(), d.transfer);
            },
            [](const PhysicalDevice& d) -> std::optional<std::string> {
                return HexBytes(std::vector<uint8_t>(std::begin(d.transfer), std::end(d.transfer)));
            }};
}

// Covers what the device is and its error counters; its presence and lock state in DeviceState are
// not among these keys. The two defect counts are 32-bit fields but are limited to 0xFFFF here, so
// a larger count set in memory could not be read back.
const KeyTable<PhysicalDevice>& DeviceKeys() {
    static const KeyTable<PhysicalDevice> keys = {
        NumberKey("entry", &PhysicalDevice::entry, 0xFFFF, D::Hex, 4),
        WordKey<PhysicalDevice, DeviceType>("type", &PhysicalDevice::type,
                                            {{DeviceType::Disk, "disk"},
                                             {DeviceType::Processor, "processor"},
                                             {DeviceType::EnclosureServices, "enclosure_services"}},
                                            "disk, processor or enclosure_services"),
        NumberKey("target", &PhysicalDevice::targetId, 0xFF, D::Decimal),
        NumberKey("lun", &PhysicalDevice::lun, 0xFF, D::Decimal),
        TextKey("vendor", &PhysicalDevice::vendor, 8),
        TextKey("product", &PhysicalDevice::product, 16),
        TextKey("revision", &PhysicalDevice::revision, 4),
        TextKey("serial", &PhysicalDevice::serial, 20),
        NumberKey("capacity", &PhysicalDevice::capacityBlocks, 0xFFFFFFFF, D::Decimal),
        NumberKey("block_size", &PhysicalDevice::blockSize, 0xFFFF, D::Decimal),
        NumberKey("sync_rate", &PhysicalDevice::syncRate, 0xFFFFFFFF, D::Decimal),
        YesNoKey("initialized", &PhysicalDevice::initialized),
        YesNoKey("old_format", &PhysicalDevice::oldFormat, W::Changed),
        TransferKey(),
        NumberKey("transfer_flags", &PhysicalDevice::transferFlags, 0xFFFFFFFF, D::Hex, 8, W::Changed),
        NumberKey("last_status", &PhysicalDevice::lastStatus, 0xFFFFFFFF, D::Hex, 0, W::Changed),
        NumberKey("grown_defects", &PhysicalDevice::grownDefects, 0xFFFF, D::Decimal, 0, W::Changed),
        NumberKey("primary_defects", &PhysicalDevice::primaryDefects, 0xFFFF, D::Decimal, 0, W::Changed),
        NumberKey("retries", &PhysicalDevice::retries, 0xFFFFFFFF, D::Decimal, 0, W::Changed),
        NumberKey("reassigns", &PhysicalDevice::reassigns, 0xFFFFFFFF, D::Decimal, 0, W::Changed),
    };
    return keys;
}

bool ReadDeviceSection(const TextSection& s, PhysicalDevice& d, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(DeviceKeys(), r, d);
    return r.Finish();
}

// The limit of next is 0xFFFF and not 254 because kChainEnd must fit. As that is also the default,
// a drive at the end of its chain, or in none, is written without the key. The usedCapacity field
// is not among these keys, so a new persistent field of a drive does not reach the file by being
// added to the struct alone.
const KeyTable<LogicalDrive>& LogicalKeys() {
    static const KeyTable<LogicalDrive> keys = {
        WordKey<LogicalDrive, LogicalKind>(
            "kind", &LogicalDrive::kind,
            {{LogicalKind::Disk, "disk"}, {LogicalKind::Stripe, "stripe"}, {LogicalKind::Chain, "chain"}},
            "disk, stripe or chain"),
        DisksKey("disks", &LogicalDrive::disks),
        TextKey("name", &LogicalDrive::name, 8),
        NumberKey("next", &LogicalDrive::next, 0xFFFF, D::Decimal, 0, W::Changed),
        NumberKey("chain_count", &LogicalDrive::chainCount, 64, D::Decimal, 0, W::Changed),
        TextKey("chain_name", &LogicalDrive::chainName, 8, W::Changed),
        NumberKey("state", &LogicalDrive::state, 0xFF, D::Hex, 2, W::Changed),
        YesNoKey("pool_hot_fix", &LogicalDrive::poolHotFix, W::Changed),
        YesNoKey("removable", &LogicalDrive::removable, W::Changed),
        YesNoKey("read_only", &LogicalDrive::readOnly, W::Changed),
        NumberKey("last_status", &LogicalDrive::lastStatus, 0xFFFFFFFF, D::Hex, 0, W::Changed),
        NumberKey("component_status", &LogicalDrive::componentStatus, 0xFFFFFFFF, D::Hex, 0, W::Changed),
        NumberKey("hot_fix_access", &LogicalDrive::hotFixAccess, 1, D::Decimal, 0, W::Changed),
        YesNoKey("format_reserve", &LogicalDrive::formatReserve, W::Changed),
    };
    return keys;
}

bool ReadLogicalSection(const TextSection& s, LogicalDrive& d, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(LogicalKeys(), r, d);
    return r.Finish();
}

// The numbers in components and missing refer to logical drives but are not looked up here. The
// limit of components follows the room in the array record, 34 entries. The background state is
// not part of this table; WriteController writes it through WriteArrayStates.
const KeyTable<ArrayDrive>& ArrayKeys() {
    static const KeyTable<ArrayDrive> keys = {
        NumberKey("level", &ArrayDrive::level, 10, D::Decimal),
        NumberKey("state", &ArrayDrive::state, 0xFF, D::Decimal),
        DriveNumbersKey("components", &ArrayDrive::components, MaxArrayComponents),
        DriveNumbersKey("hot_fix", &ArrayDrive::hotFix, 8, W::Changed),
        TextKey("name", &ArrayDrive::name, 8),
        NumberKey("hot_fix_access", &ArrayDrive::hotFixAccess, 1, D::Decimal, 0, W::Changed),
        NumberKey("stripe", &ArrayDrive::stripe, kMaxStripe, D::Decimal, 0, W::Changed),
        DriveNumbersKey("missing", &ArrayDrive::missing, 34, W::Changed),
    };
    return keys;
}

bool ReadArraySection(const TextSection& s, ArrayDrive& a, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(ArrayKeys(), r, a);
    return r.Finish();
}

// The base stops at 254, the highest drive number. A size of 0 is meaningful and is written out:
// it gives the host drive the rest of its base. mounted_here belongs to an optional field, where
// unset differs from no: it leaves the answer to whether the drive is a cluster drive. The
// unloaded flag is not among these keys.
const KeyTable<HostDrive>& HostKeys() {
    static const KeyTable<HostDrive> keys = {
        NumberKey("base", &HostDrive::base, 254, D::Decimal),
        TextKey("name", &HostDrive::name, 8),
        NumberKey("size", &HostDrive::size, 0xFFFFFFFF, D::Decimal),
        NumberKey("start", &HostDrive::start, 0xFFFFFFFF, D::Decimal),
        NumberKey("attributes", &HostDrive::attributes, 0xFF, D::Hex, 2, W::Changed),
        NumberKey("cluster_type", &HostDrive::clusterType, 2, D::Decimal, 0, W::Changed),
        NumberKey("owner", &HostDrive::owner, 0xFFFFFFFF, D::Hex, 8, W::Changed),
        YesNoKey("mounted_here", &HostDrive::mountedHere),
        YesNoKey("mounted_by_owner", &HostDrive::mountedByOwner, W::Changed),
        YesNoKey("foreign", &HostDrive::foreign, W::Changed),
        NumberKey("partition", &HostDrive::partitionType, 0xFF, D::Hex, 2, W::Changed),
        YesNoKey("partition_active", &HostDrive::partitionActive, W::Changed),
    };
    return keys;
}

bool ReadHostSection(const TextSection& s, HostDrive& h, std::string& error) {
    SectionReader r(s, error);
    ReadKeys(HostKeys(), r, h);
    return r.Finish();
}

// The numbers of a section header such as [device 0 1 3].
bool Args(const TextSection& s, std::initializer_list<int> max, std::vector<int>& out, std::string& error) {
    // The count is compared first, because the loop below indexes the arguments in step with the
    // limits.
    if (s.args.size() != max.size()) {
        error = LineError(s.line, "[" + s.name + "] needs " + std::to_string(max.size()) + " numbers");
        return false;
    }
    // After a failure the list holds just the numbers accepted so far, so callers must not use it
    // then.
    out.clear();
    size_t i = 0;
    for (int m : max) {
        // Each number has its own inclusive limit. With the limits 15, 5 and 63 of a device,
        // [device 0 1 3] gives 0, 1, 3, while [device 0 6 3] stops at the second number because 6
        // is above 5.
        auto v = ParseUnsigned(s.args[i], static_cast<uint64_t>(m));
        if (!v) {
            error = LineError(s.line,
                              "[" + s.name + "]: '" + s.args[i] + "' is not a number from 0 to " + std::to_string(m));
            return false;
        }
        out.push_back(static_cast<int>(*v));
        ++i;
    }
    return true;
}

// The return code matters for this kind alone, so the key is left out of the text for the others.
bool ReturnsCode(const DriverFault& f) { return f.kind == DriverFaultKind::ReturnCode; }

// The controller may be -1 beside the real numbers, so its range starts there, unlike the one in
// PortKeys.
const KeyTable<DriverFault>& DriverFaultKeys() {
    static const KeyTable<DriverFault> keys = {
        FormKey<DriverFault>(
            "kind",
            [](std::string_view v, DriverFault& f) -> std::optional<std::string> {
                // FaultKindFromName also knows unresponsive, which is no kind for this section, so
                // it is refused separately. The field has been set by then, but the error makes
                // AddFault drop the whole fault.
                if (!FaultKindFromName(v, f.kind) || f.kind == DriverFaultKind::Unresponsive)
                    return "fail, execute_then_fail or return_code";
                return std::nullopt;
            },
            [](const DriverFault& f) -> std::optional<std::string> { return std::string(FaultKindName(f.kind)); }),
        NumberKey("count", &DriverFault::count, 0xFFFFFFFF, D::Decimal),
        WrittenWhen(ReturnsCode, NumberKey("return_code", &DriverFault::returnCode, 0xFFFFFFFF, D::Hex)),
        SignedKey("controller", &DriverFault::controller, -1, MaxControllers - 1, W::Changed),
        NumberKey("control_code", &DriverFault::controlCode, 0xFFFFFFFF, D::Hex, 4, W::Changed),
    };
    return keys;
}

// The key skip lets matching requests pass before the fault acts: skip = 2 with count = 1 lets two
// through and then acts on the third. It is written only when it is not 0.
const KeyTable<FirmwareStatusFault>& FirmwareStatusKeys() {
    static const KeyTable<FirmwareStatusFault> keys = {
        NumberKey("sub_opcode", &FirmwareStatusFault::subOpcode, 0xFFFFFFFF, D::Hex),
        NumberKey("status", &FirmwareStatusFault::status, 0xFFFF, D::Hex, 4),
        NumberKey("info", &FirmwareStatusFault::info, 0xFFFFFFFF, D::Hex),
        NumberKey("count", &FirmwareStatusFault::count, 0xFFFFFFFF, D::Decimal),
        SignedKey("controller", &FirmwareStatusFault::controller, -1, MaxControllers - 1, W::Changed),
        NumberKey("skip", &FirmwareStatusFault::skip, 0xFFFFFFFF, D::Decimal, 0, W::Changed),
    };
    return keys;
}

// After reading, a missing kind cannot be told from one that equals the default, so the section
// itself is asked whether it gave the key. A section with nothing but count = 2 is refused here.
bool ReadDriverFaultSection(const TextSection& s, DriverFault& f, std::string& error) {
    if (!ReadKeySection(DriverFaultKeys(), s, f, error)) return false;
    if (!Gives(s, "kind")) {
        error = LineError(s.line, "[driver_fault] needs a kind");
        return false;
    }
    return true;
}

// Points at the line of the section's header, for errors that concern the section as a whole and
// not one of its keys.
std::string SectionError(const TextSection& s, const std::string& what) { return LineError(s.line, what); }

}  // namespace

// The file's spelling of each kind stands only here, and FaultKindFromName compares against it.
// The switch has no default case, so a compiler can warn when a new kind lacks its name; the
// question mark is reached only by a value outside the enumeration.
const char* FaultKindName(DriverFaultKind kind) {
    switch (kind) {
        case DriverFaultKind::FailCall: return "fail";
        case DriverFaultKind::ExecuteThenFail: return "execute_then_fail";
        case DriverFaultKind::ReturnCode: return "return_code";
        case DriverFaultKind::Unresponsive: return "unresponsive";
    }
    return "?";
}

// Searches by comparing with the names that FaultKindName gives, so the two cannot disagree on a
// spelling. A new kind must be added to this list as well, or it could be written but not read. On
// failure the kind is left as it was.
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

// The controller need not exist yet: WriteMachine puts the ports ahead of the controllers, so
// whether each port names a real one is left to CheckMachine at the end.
bool ReadPortSection(const TextSection& s, Machine& m, std::string& error) {
    int port = 0;
    if (!Arg(s, MaxPorts - 1, port, error)) return false;
    if (m.ports.count(port)) {
        error = SectionError(s, "port " + std::to_string(port) + " is described twice");
        return false;
    }
    PortRecord p;
    if (!ReadKeySection(PortKeys(), s, p, error)) return false;
    // Instance 0 is not stored, as an absent entry already means 0.
    if (p.instance != 0) m.portInstances[port] = p.instance;
    if (p.controller < 0) {
        error = SectionError(s, "[port " + std::to_string(port) + "] needs 'controller = N'");
        return false;
    }
    m.ports[port] = p.controller;
    return true;
}

// The controller is read into a local object and enters the map only when its section is sound.
// The number is taken from the header, which keeps the field equal to the map's key.
bool AddController(const TextSection& s, Machine& m, std::string& error) {
    int number = 0;
    if (!Arg(s, MaxControllers - 1, number, error)) return false;
    if (m.controllers.count(number)) {
        error = SectionError(s, "controller " + std::to_string(number) + " is described twice");
        return false;
    }
    Controller c;
    c.number = number;
    if (!ReadControllerSection(s, c, error)) return false;
    m.controllers[number] = c;
    return true;
}

// The controller a section names by its first number, which must come before it.
Controller* OwningController(const TextSection& s, Machine& m, int number, std::string& error) {
    // The pointer leads into the machine's own map, so what callers add through it lands in the
    // machine. On null the error has been set, and the caller only has to return.
    Controller* c = m.Find(number);
    if (!c)
        error = SectionError(
            s, "[" + s.name + "] of controller " + std::to_string(number) + " before its [controller] section");
    return c;
}

bool AddChannel(const TextSection& s, Machine& m, std::string& error) {
    std::vector<int> n;
    if (!Args(s, {MaxControllers - 1, MaxChannels - 1}, n, error)) return false;
    Controller* c = OwningController(s, m, n[0], error);
    if (!c) return false;
    // The position in the vector is the channel's number, so the next section must name exactly
    // the present size. With channels 0 and 1 read, only 2 is accepted: 1 would be a repeat and 3
    // would leave a gap.
    if (n[1] != static_cast<int>(c->channels.size())) {
        error = SectionError(s, "channels are listed in order: expected channel " + std::to_string(c->channels.size()));
        return false;
    }
    Channel ch;
    // The presets come before the keys are read, so the file can override them. The address
    // 0x20000 is channel address 2 in the high half, with the low half 0.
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
    // Guards the index into channels below. Args has only checked the number against MaxChannels,
    // not against the channels this controller has so far.
    if (n[1] >= static_cast<int>(c->channels.size())) {
        error = SectionError(s, "device on channel " + std::to_string(n[1]) + ", which is not described before it");
        return false;
    }
    Channel& ch = c->channels[n[1]];
    // The same rule as for channels: the position is the index, so repeats and gaps are both
    // refused.
    if (n[2] != static_cast<int>(ch.devices.size())) {
        error = SectionError(s, "devices are listed in order: expected position " + std::to_string(ch.devices.size()));
        return false;
    }
    PhysicalDevice d;
    // The entry starts out equal to the list position and the entry key may replace it, since the
    // firmware's address of a device need not match its place in the list.
    d.entry = static_cast<uint16_t>(n[2]);
    if (!ReadDeviceSection(s, d, error)) return false;
    ch.devices.push_back(std::move(d));
    return true;
}

// [logical N D], [array N D] and [host N H].
bool AddDrive(const TextSection& s, Machine& m, std::string& error) {
    std::vector<int> n;
    // Drive numbers end at 254. The three kinds live in separate maps, so [logical 0 2], [array 0
    // 2] and [host 0 2] can stand side by side.
    if (!Args(s, {MaxControllers - 1, 254}, n, error)) return false;
    Controller* c = OwningController(s, m, n[0], error);
    if (!c) return false;
    bool fresh;
    if (s.name == "logical") {
        LogicalDrive d;
        if (!ReadLogicalSection(s, d, error)) return false;
        // When the number is taken, emplace inserts nothing and reports false, so the first drive
        // stays. All three branches leave the duplicate error to the one test below.
        fresh = c->logicalDrives.emplace(n[1], std::move(d)).second;
    } else if (s.name == "array") {
        ArrayDrive a;
        if (!ReadArraySection(s, a, error)) return false;
        fresh = c->arrayDrives.emplace(n[1], std::move(a)).second;
    } else {
        // Only host can arrive here, because ReadSection calls this function for the three drive
        // names alone. A fourth name added there would be read as a host drive without a branch of
        // its own.
        HostDrive h;
        if (!ReadHostSection(s, h, error)) return false;
        fresh = c->hostDrives.emplace(n[1], std::move(h)).second;
    }
    if (!fresh) {
        error = SectionError(s, s.name + " drive " + std::to_string(n[1]) + " is described twice");
        return false;
    }
    return true;
}

bool AddFault(const TextSection& s, Machine& m, std::string& error) {
    if (!NoArgs(s, error)) return false;
    if (s.name == "driver_fault") {
        DriverFault f;
        if (!ReadDriverFaultSection(s, f, error)) return false;
        // Appending keeps the order of the file, which is the order in which the faults are
        // pending.
        m.driverFaults.push_back(f);
    } else {
        FirmwareStatusFault f;
        if (!ReadKeySection(FirmwareStatusKeys(), s, f, error)) return false;
        m.firmwareFaults.push_back(f);
    }
    return true;
}

// The sections of the machine's state beside its configuration, each read by its own file.
bool ReadStateSection(const TextSection& s, Machine& m, std::string& error) {
    // The first match takes the section, so a name claimed by two readers would go to the upper
    // one. A new kind of state section needs its test above the final error, which answers for
    // names that nobody claims.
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
    error = SectionError(s, "unknown section [" + s.name + "]");
    return false;
}

// What has to be remembered from one section to the next; ParseMachine reads it after the last
// one.
struct FileShape {
    bool sawMachine = false, sawEnd = false;
};

bool ReadSection(const TextSection& s, Machine& m, FileShape& shape, std::string& error) {
    // Tested before the name is looked at, so a second [end] is refused like any other section
    // that follows the first.
    if (shape.sawEnd) {
        error = SectionError(s, "[" + s.name + "] after the [end] line");
        return false;
    }
    if (s.name == "end") {
        if (!NoArgs(s, error)) return false;
        // Key lines after the end line are taken as entries of this section, so this test catches
        // text added behind it that has no header of its own.
        if (!s.entries.empty()) {
            error = LineError(s.entries.front().line, "the [end] line has no keys");
            return false;
        }
        shape.sawEnd = true;
        return true;
    }
    if (s.name == "machine") {
        if (shape.sawMachine) {
            error = SectionError(s, "a second [machine] section");
            return false;
        }
        // Set before the keys are read, which does no harm: if they fail, the whole parse fails.
        // The section may stand anywhere before the end line, not only first.
        shape.sawMachine = true;
        return NoArgs(s, error) && ReadKeySection(MachineKeys(), s, m, error);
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

// On failure out is left untouched and error says why, so a caller can keep the machine it already
// has. The caller chooses through end whether a missing end line is an error.
bool ParseMachine(std::string_view text, Machine& out, std::string& error, EndLine end) {
    error.clear();  // the section readers stop at the first error they see
    std::vector<TextSection> sections;
    if (!ReadTextSections(text, sections, error)) return false;
    Machine m;
    FileShape shape;
    for (const TextSection& s : sections)
        if (!ReadSection(s, m, shape, error)) return false;
    // Tested ahead of the end line, so an empty text is reported as having no [machine] section
    // and not as cut short.
    if (!shape.sawMachine) {
        error = "no [machine] section";
        return false;
    }
    if (end == EndLine::Required && !shape.sawEnd) {
        const auto lines = std::count(text.begin(), text.end(), '\n') + (text.empty() || text.back() == '\n' ? 1 : 2);
        error = LineError(static_cast<int>(lines),
                          "the file ends without its [end] line; it was cut short and is not loaded");
        return false;
    }
    // The checks that span sections have to wait until all of them are read, such as a port naming
    // a controller described further down. The message therefore carries no line number of its own
    // from here.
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
    // Keeps a reference and no copy, so the string must outlive the writer, and its owner may go
    // on appending to it directly, as WriteMachine does for the end line.
    explicit TextWriter(std::string& text) : t_(text) {}
    // Starts with a newline so that a blank line separates the sections.
    void Section(const std::string& header) { t_ += "\n[" + header + "]\n"; }
    void Raw(const std::string& text) { t_ += text; }

private:
    std::string& t_;
};

// The [machine] header is written raw because the comment lines above it already end with a blank
// line. Ports come out in ascending order, and a port whose instance is 0 is written without that
// key.
void WriteMachineHead(TextWriter& w, const Machine& m) {
    w.Raw("# Simulated controllers of this machine. ctrlsim and the driver stand-in rewrite this file;\n");
    w.Raw("# edit it only while no program of the suite runs.\n\n");
    w.Raw("[machine]\n");
    w.Raw(WriteKeys(MachineKeys(), m));
    w.Raw(WriteEventSettings(m));
    for (const auto& [port, controller] : m.ports)
        w.Raw(
            WriteKeySection("port " + std::to_string(port), PortKeys(), PortRecord{controller, m.PortInstance(port)}));
}

// The header uses the map's key and not the controller's own number field. Both are equal in a
// machine that was read from a file, and the key is what the other sections refer to.
void WriteControllerKeys(TextWriter& w, int number, const Controller& c) {
    w.Section("controller " + std::to_string(number));
    w.Raw(WriteKeys(IdentityKeys(), c.identity));
    w.Raw(WriteKeys(ControllerKeys(), c));
}

void WriteChannel(TextWriter& w, int number, size_t i, const Channel& ch) {
    w.Section("channel " + std::to_string(number) + " " + std::to_string(i));
    w.Raw(WriteKeys(ChannelKeys(), ch));
    // The devices directly follow their channel, numbered from 0 without gaps, as AddDevice
    // demands when the text is read back.
    for (size_t p = 0; p < ch.devices.size(); ++p) {
        w.Section("device " + std::to_string(number) + " " + std::to_string(i) + " " + std::to_string(p));
        w.Raw(WriteKeys(DeviceKeys(), ch.devices[p]));
    }
}

// Serves the three kinds of drive, which differ only in section name and key table. The header
// carries the controller's number and then the drive's, in the order AddDrive reads them.
template <class R>
void WriteDriveSection(TextWriter& w, const char* name, int number, int n, const KeyTable<R>& keys, const R& drive) {
    w.Section(std::string(name) + " " + std::to_string(number) + " " + std::to_string(n));
    w.Raw(WriteKeys(keys, drive));
}

// A controller's sections: its own, its channels and devices, its drives, then its state.
void WriteController(TextWriter& w, int number, const Controller& c) {
    // This section must come first, because OwningController finds a controller only once its own
    // section has been read. The state sections follow the configuration they describe for the
    // same reason.
    WriteControllerKeys(w, number, c);
    for (size_t i = 0; i < c.channels.size(); ++i) WriteChannel(w, number, i, c.channels[i]);
    for (const auto& [n, d] : c.logicalDrives) WriteDriveSection(w, "logical", number, n, LogicalKeys(), d);
    for (const auto& [n, a] : c.arrayDrives) WriteDriveSection(w, "array", number, n, ArrayKeys(), a);
    for (const auto& [n, h] : c.hostDrives) WriteDriveSection(w, "host", number, n, HostKeys(), h);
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

// Faults belong to the machine and not to a controller, so they are written once, after all
// controllers. Each list keeps its order, but the two kinds are grouped, so their order relative
// to each other is not recorded.
void WriteFaults(TextWriter& w, const Machine& m) {
    for (const DriverFault& f : m.driverFaults) w.Raw(WriteKeySection("driver_fault", DriverFaultKeys(), f));
    for (const FirmwareStatusFault& f : m.firmwareFaults)
        w.Raw(WriteKeySection("firmware_status", FirmwareStatusKeys(), f));
}

}  // namespace

// Writes the machine as it stands, without calling CheckMachine, so an inconsistent one is written
// too and is refused only when the text is parsed.
std::string WriteMachine(const Machine& m) {
    std::string t;
    TextWriter w(t);
    WriteMachineHead(w, m);
    for (const auto& [number, c] : m.controllers) WriteController(w, number, c);
    WriteFaults(w, m);
    // Must remain the last thing appended. A file whose writing broke off lacks this line, and
    // ParseMachine then refuses it where the end line is required.
    t += "\n[end]\n";
    return t;
}

}  // namespace sim
