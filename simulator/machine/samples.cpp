#include "simulator/machine/samples.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "simulator/machine/bus_rates.h"
#include "simulator/machine/machine.h"
#include "simulator/record_layouts.h"
#include "simulator/text_fields.h"

namespace sim {
namespace {

constexpr std::string_view kFileHead =
    R"(# Simulated controllers of this machine. ctrlsim and the driver stand-in rewrite this file;
# edit it only while no program of the suite runs.

)";

// A PCI controller of the newer series: type 254, subtype 0x61 family 2, bus 2 device 4.
constexpr std::string_view kController = R"(type = 0xFE
subtype = 0x6120
pci_location = 0x0220
word11 = 0x0001
word13 = 0x0200
word15 = 0x0008
chaining = 1
raid0 = 1
raid1 = 1
raid_flags = 0x33
processor_code = 39
clock_rate = 100
memory_bytes = 67108864
modules = 0x18
firmware_build = 0x02210105
firmware_suffix = 0x1A
board_text = "RS-PCI 3-channel"
firmware_stem = "rs6120"
bus_widths = 64 64 32
pci_mhz = 66 33
acpi = yes
battery_dimm = "BBU DIMM 64 MB"
battery_state = 0x86
)";

// The firmware build word of a firmware version: major and minor in bytes 3 and 2, the
// build number in byte 0.
uint32_t BuildOf(uint16_t firmware, uint8_t build = 5) {
    return (uint32_t{firmware} >> 8) << 24 | (uint32_t{firmware} & 0xFF) << 16 | 0x0100u | build;
}

// Replaces the value of `key` in the controller text `t`.
void SetKey(std::string& t, const std::string& key, const std::string& value) {
    const size_t at = t.find("\n" + key + " = ");
    if (at == std::string::npos) return;
    const size_t from = at + key.size() + 4, to = t.find('\n', from);
    t.replace(from, to - from, value);
}

std::string ControllerSection(int number, uint16_t firmware = 0x0221, const char* name = "RS6120") {
    std::string t = "\n[controller " + std::to_string(number) + "]\n" + std::string(kController) +
                    "firmware_version = " + Hex(firmware, 4) + "\nserial = " + std::to_string(0x10000 + number * 17) +
                    "\nname = \"" + name + "\"\n";
    SetKey(t, "firmware_build", Hex(BuildOf(firmware), 8));
    return t;
}

// A controller of another family: its identity, firmware and the requests its firmware
// lacks replace those of the standard one.
struct Family {
    int type;
    int subtype;
    int processorCode;
    uint16_t firmware;
    const char* name;
    const char* lacks;     // sub-opcodes, empty for none
    uint8_t build;         // the build number of its firmware
    uint32_t suffix;       // the firmware text's last field
    uint16_t pciLocation;  // bus in the high byte, device in bits 3-7
    uint8_t raidFlags;     // 0x30 RAID-4 and RAID-5, 0x02 RAID-10
    uint32_t memoryMb;
    uint32_t clockMhz;  // the I/O processor's clock
};

std::string FamilyController(int number, const Family& f) {
    std::string t = ControllerSection(number, f.firmware, f.name);
    SetKey(t, "type", Hex(static_cast<uint32_t>(f.type), 2));
    SetKey(t, "subtype", Hex(static_cast<uint32_t>(f.subtype), 4));
    SetKey(t, "processor_code", std::to_string(f.processorCode));
    SetKey(t, "clock_rate", std::to_string(f.clockMhz));
    SetKey(t, "firmware_build", Hex(BuildOf(f.firmware, f.build), 8));
    SetKey(t, "firmware_suffix", Hex(f.suffix, 2));
    SetKey(t, "pci_location", Hex(f.pciLocation, 4));
    SetKey(t, "raid_flags", Hex(f.raidFlags, 2));
    SetKey(t, "memory_bytes", std::to_string(f.memoryMb << 20));
    if (*f.lacks) t += std::string("lacks = ") + f.lacks + "\n";
    return t;
}

std::string Port(int port, int controller) {
    return "\n[port " + std::to_string(port) + "]\ncontroller = " + std::to_string(controller) + "\n";
}

std::string MachineSection(bool win9x) {
    return std::string(kFileHead) + "[machine]\nplatform = " + (win9x ? "9x" : "nt") +
           "\ndriver_version = 0x0203\njournal_limit = 4096\nclock = real\n";
}

// What a channel's information record reports: its I/O chip (the code follows the bus:
// 53C875 on Ultra single-ended, 53C895 on Ultra2 LVD, a loop chip on Fibre Channel), bus
// type, connectors and terminators.
struct Bus {
    const char* kind;
    const char* description;
    int chip, chipRevision, busType;
    const char* connectors;   // internal 68 pin, internal 50 pin, external 68 pin, external 50 pin
    const char* termination;  // narrow, wide
};
constexpr Bus kUltraSe{"scsi", "Ultra SE", 6, 0x14, 0, "1 0 0 255", "1 1"};
constexpr Bus kUltra2Lvd{"scsi", "Ultra2 LVD", 7, 0x02, 1, "1 255 0 255", "1 1"};
constexpr Bus kFcLoop{"fc", "FC-AL 1 Gbit", 34, 255, 255, "255 255 255 255", "255 255"};

// A disk's rate and transfer bytes (level, sync, disconnect, tagged queues, cache flags) as
// it negotiated them with the channel's chip.
std::string TransferText(const Bus& bus) {
    const DiskTransfer t = DiskTransferFor(static_cast<uint8_t>(bus.chip));
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02X%02X010128", t.widthByte, t.synchronous ? 1 : 0);
    return "sync_rate = " + std::to_string(t.rateKBs) + "\ntransfer = " + bytes + "\n";
}

// A channel whose firmware number and address differ from its index.
std::string ChannelText(int controller, int index, const Bus& bus, int firmwareNumber, uint32_t address) {
    char addr[16];
    std::snprintf(addr, sizeof addr, "0x%08X", address);
    return "\n[channel " + std::to_string(controller) + " " + std::to_string(index) + "]\nkind = " + bus.kind +
           "\nfirmware_number = " + std::to_string(firmwareNumber) + "\naddress = " + addr +
           "\nown_id = 7\nchip = " + std::to_string(bus.chip) +
           "\nchip_revision = " + std::to_string(bus.chipRevision) + "\nbus_type = " + std::to_string(bus.busType) +
           "\nconnectors = " + bus.connectors + "\ntermination = " + bus.termination + "\ndescription = \"" +
           bus.description + "\"\n";
}

// The samples' disks: each gives a drive of 17783240 sectors (channel 0's model) or
// 35566480 (channel 1's) and holds the room its format keeps on top, so that a drive the
// firmware builds over a free disk is as big as a sample's drive of that model.
constexpr uint32_t kSmallDrive = 17783240, kBigDrive = 35566480;
uint32_t DiskBlocks(uint32_t drive, uint16_t firmware) { return drive + FormatReserve(BuildOf(firmware), false); }

// A disk (or processor) at list position `position`; its entry and target id differ from it.
std::string DeviceText(int controller, int channel, int position, int target, bool processor = false,
                       uint32_t blocks = 0, const Bus& bus = kUltra2Lvd) {
    char entry[16];
    std::snprintf(entry, sizeof entry, "0x%04X", 0x0100 | (target << 4));
    std::string t = "\n[device " + std::to_string(controller) + " " + std::to_string(channel) + " " +
                    std::to_string(position) + "]\nentry = " + entry + "\ntarget = " + std::to_string(target) + "\n";
    if (processor) {
        // An enclosure processor holds no data: not initialised, asynchronous, SCSI-II, no
        // disconnect, tagged queues or caches.
        return t +
               "type = processor\nvendor = \"RAIDSIM\"\nproduct = \"RS-ENCL BAY 6\"\nrevision = \"0100\"\n"
               "serial = \"RE" +
               std::to_string(1000 + controller * 100 + channel * 10 + target) +
               "\"\ncapacity = 0\nsync_rate = 0\ninitialized = no\ntransfer = 0100000000\n";
    }
    return t + "type = disk\nvendor = \"RAIDSIM\"\nproduct = \"RS-9G2 ULTRA2\"\nrevision = \"0112\"\nserial = \"RS" +
           std::to_string(40000 + controller * 1000 + channel * 100 + target) +
           "\"\ncapacity = " + std::to_string(blocks) + "\nblock_size = 512\n" + TransferText(bus);
}

// Two SCSI channels of a controller of that firmware: channel 0 (firmware number 1) with
// five disks and a processor device, channel 1 (firmware number 0) with four disks.
std::string ScsiChannels(int c, uint16_t firmware = 0x0221) {
    std::string t = ChannelText(c, 0, kUltra2Lvd, 1, 0x00110000);
    const int targets0[] = {0, 1, 2, 3, 5};
    for (int p = 0; p < 5; ++p) t += DeviceText(c, 0, p, targets0[p], false, DiskBlocks(kSmallDrive, firmware));
    t += DeviceText(c, 0, 5, 6, true);
    t += ChannelText(c, 1, kUltra2Lvd, 0, 0x00120000);
    for (int p = 0; p < 4; ++p) t += DeviceText(c, 1, p, p, false, DiskBlocks(kBigDrive, firmware));
    return t;
}

// The drives of a working server on the two SCSI channels: a RAID-5 array drive over four
// single-disk logical drives, a RAID-1 drive of two, a single-disk drive, each with a host
// drive, and a pool hot fix drive. One disk stays free. Each drive leaves its disk's format
// reserve, as the firmware's drives do.
std::string ServerDrives(int c) {
    std::string n = std::to_string(c);
    auto logical = [&](int number, const char* disk, const char* extra = "") {
        char name[16];
        std::snprintf(name, sizeof name, "LD_%03d", number);
        return "\n[logical " + n + " " + std::to_string(number) + "]\nkind = disk\ndisks = " + disk + "\nname = \"" +
               name + "\"\nformat_reserve = yes\n" + extra;
    };
    std::string t = logical(1, "0:0") + logical(2, "1:0") + logical(3, "0:1") + logical(4, "1:1");
    t += logical(5, "0:2", "next = 6\nchain_count = 2\nchain_name = \"MIRROR1\"\n") + logical(6, "1:2");
    t += logical(7, "0:3") + logical(8, "1:3", "pool_hot_fix = yes\n");
    // 128 KB stripes, what the consoles offer first from firmware x.24 on.
    t += "\n[array " + n + " 1]\nlevel = 5\nstate = 4\ncomponents = 1 2 3 4\nname = \"RAID5\"\nstripe = 256\n";
    // Each host drive holds one NTFS partition; the first is the boot drive.
    t += "\n[host " + n +
         " 0]\nbase = 1\nname = \"HD0\"\nsize = 0\nstart = 0\npartition = 0x07\npartition_active = yes\n";
    t += "\n[host " + n + " 1]\nbase = 5\nname = \"HD1\"\nsize = 0\nstart = 0\npartition = 0x07\n";
    t += "\n[host " + n + " 2]\nbase = 7\nname = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n";
    return t;
}

// Two SCSI channels of nine disks for the scan fixtures: channel 0 (firmware number 1)
// with five, channel 1 (firmware number 0) with four.
std::string FixtureChannels(int c, uint16_t firmware) {
    std::string t = ChannelText(c, 0, kUltra2Lvd, 1, 0x00110000);
    const int targets0[] = {0, 1, 2, 3, 5};
    for (int p = 0; p < 5; ++p) t += DeviceText(c, 0, p, targets0[p], false, DiskBlocks(kSmallDrive, firmware));
    t += ChannelText(c, 1, kUltra2Lvd, 0, 0x00120000);
    for (int p = 0; p < 4; ++p) t += DeviceText(c, 1, p, p + 8, false, DiskBlocks(kBigDrive, firmware));
    return t;
}

// The configuration the scan tests read: a RAID-5 array drive over logical drives 1 to 4
// whose component 4 is missing; a RAID-1 drive 5 -> 6 -> 7 whose last member is being
// built; pool hot fix drive 8; logical drive 9 split into host drives 4 and 2 (listed in
// disk order, 4 first); a host drive 3 of another controller; one free disk (1:3).
std::string FixtureDrives(int c) {
    std::string n = std::to_string(c);
    auto logical = [&](int number, const char* disk, const char* extra = "") {
        char name[16];
        std::snprintf(name, sizeof name, "LD_%03d", number);
        return "\n[logical " + n + " " + std::to_string(number) + "]\nkind = disk\ndisks = " + disk + "\nname = \"" +
               name + "\"\nformat_reserve = yes\n" + extra;
    };
    std::string t = logical(1, "0:0") + logical(2, "1:0") + logical(3, "0:1");
    t += logical(5, "0:2", "next = 6\nchain_count = 3\nchain_name = \"MIRROR1\"\n");
    t += logical(6, "1:1", "next = 7\n") + logical(7, "0:3", "state = 0x02\n");
    t += logical(8, "1:2", "pool_hot_fix = yes\n") + logical(9, "0:4");
    t += "\n[array " + n + " 1]\nlevel = 5\nstate = 6\ncomponents = 1 2 3 4\nmissing = 4\nname = \"RAID5\"\n";
    t += "\n[host " + n + " 0]\nbase = 1\nname = \"HD0\"\nsize = 0\nstart = 0\n";
    t += "\n[host " + n + " 1]\nbase = 5\nname = \"HD1\"\nsize = 0\nstart = 0\n";
    t += "\n[host " + n + " 2]\nbase = 9\nname = \"SPLIT_B\"\nsize = 0\nstart = 8000000\n";
    t += "\n[host " + n + " 3]\nbase = 20\nname = \"FOREIGN\"\nsize = 4096000\nstart = 0\nforeign = yes\n";
    t += "\n[host " + n + " 4]\nbase = 9\nname = \"SPLIT_A\"\nsize = 8000000\nstart = 0\n";
    return t;
}

std::string ScanFixture(uint16_t firmware) {
    return MachineSection(false) + Port(0, 0) + ControllerSection(0, firmware, "RS6120") +
           FixtureChannels(0, firmware) + FixtureDrives(0);
}

// The default server with an enclosure: the processor device on channel 0 holds six
// slots, five with the channel's disks and one empty.
std::string EnclosureSample() {
    return MachineSection(false) + Port(0, 0) + ControllerSection(0) + ScsiChannels(0) + ServerDrives(0) +
           "\n[enclosure 0 0]\ndevice = 0:5\nidentity = 0x5AFE0001\nslots = 0:0 0:1 0:2 0:3 0:4 -\n"
           "power_supplies = 0 0\nfans = 0 0 2\ntemperatures = 25 26 31\n";
}

// The enclosure sample with an enclosure-services device as well: at channel 1, target id
// 6, holding the channel's four disks, with power supplies, fans and sensors of its own.
std::string SesSample() {
    return EnclosureSample() +
           "\n[device 0 1 4]\nentry = 0x0160\ntarget = 6\ntype = enclosure_services\nvendor = \"RAIDSIM\"\n"
           "product = \"RS-SES BAY 4\"\nrevision = \"0200\"\nserial = \"RE2016\"\ncapacity = 0\nsync_rate = 0\n"
           "initialized = no\ntransfer = 0100000000\n"
           "\n[enclosure 0 1]\ndevice = 1:4\nidentity = 0x5E500001\nflag = 2\nslots = 1:0 1:1 1:2 1:3\n"
           "power_supplies = 0 0 0\nfans = 0 0\ntemperatures = 28 30\n";
}
// Two enclosures whose slots hold the disks of a RAID-10 array drive (RAID-1 drives 1 -> 2
// and 3 -> 4), of a RAID-1 drive 5 -> 6 and of single drives 7 and 8, and a free disk: the
// processor on channel 0 holds the channel's five disks and an empty slot, a second
// processor on channel 1 the channel's four disks.
std::string EnclosureDrivesSample() {
    auto logical = [](int number, const char* disk, const char* extra = "") {
        return "\n[logical 0 " + std::to_string(number) + "]\nkind = disk\ndisks = " + disk + "\nname = \"LD_00" +
               std::to_string(number) + "\"\nformat_reserve = yes\n" + extra;
    };
    std::string t =
        MachineSection(false) + Port(0, 0) + ControllerSection(0) + ScsiChannels(0) + DeviceText(0, 1, 4, 6, true);
    t += logical(1, "0:0", "next = 2\nchain_count = 2\nchain_name = \"PAIR_A\"\n") + logical(2, "1:0");
    t += logical(3, "0:1", "next = 4\nchain_count = 2\nchain_name = \"PAIR_B\"\n") + logical(4, "1:1");
    t += logical(5, "0:2", "next = 6\nchain_count = 2\nchain_name = \"MIRROR1\"\n") + logical(6, "1:2");
    t += logical(7, "0:3") + logical(8, "1:3");
    t += "\n[array 0 1]\nlevel = 10\nstate = 4\ncomponents = 1 3\nname = \"RAID10\"\n";
    t += "\n[host 0 0]\nbase = 1\nname = \"HD0\"\nsize = 0\nstart = 0\n";
    t += "\n[host 0 1]\nbase = 5\nname = \"HD1\"\nsize = 0\nstart = 0\n";
    t += "\n[host 0 2]\nbase = 7\nname = \"HD2\"\nsize = 0\nstart = 0\n";
    t += "\n[enclosure 0 0]\ndevice = 0:5\nidentity = 0x5AFE0001\nslots = 0:0 0:1 0:2 0:3 0:4 -\n";
    t += "\n[enclosure 0 1]\ndevice = 1:4\nidentity = 0x5AFE0002\nslots = 1:0 1:1 1:2 1:3\n";
    return t;
}

// One controller of each family the description read tells apart, all passing it: the
// two older series (type codes 6 and 102), type 253 by processor code, type 254 of the
// 0x61 subtypes, and type 254 of the 0x62 subtypes (Fibre Channel, from firmware x.21).
std::string FamiliesSample() {
    // Each in its own PCI slot, with its own firmware build and RAID levels: the older series
    // without RAID-10.
    const Family families[] = {
        {0x06, 0x0000, 33, 0x0112, "RS1000", "0x5D 0x6E 0x20023", 3, 0x0A, 0x0040, 0x30, 16, 25},
        {0x66, 0x0000, 33, 0x0118, "RS2000", "0x6E", 7, 0x0C, 0x0058, 0x30, 32, 33},
        {0xFD, 0x0000, 37, 0x0119, "RS3037", "", 2, 0x10, 0x0160, 0x32, 32, 66},
        {0xFD, 0x0000, 40, 0x021E, "RS3040", "", 5, 0x1A, 0x0208, 0x33, 64, 100},
        {0xFE, 0x6120, 39, 0x0121, "RS6120", "", 8, 0x1A, 0x0220, 0x33, 64, 100},
        {0xFE, 0x6230, 39, 0x0215, "RS6200FC", "", 4, 0x20, 0x0318, 0x33, 128, 133},
    };
    std::string t = MachineSection(false);
    for (int i = 0; i < 6; ++i) t += Port(i, i);
    for (int i = 0; i < 6; ++i) {
        t += FamilyController(i, families[i]);
        if (i == 0) {
            // Without a channel description callers use the fixed channel address 0x20000
            // and the channel's index as its firmware number.
            t += ChannelText(i, 0, kUltraSe, 0, 0x00020000);
            for (int p = 0; p < 4; ++p)
                t += DeviceText(i, 0, p, p, false, DiskBlocks(kSmallDrive, families[i].firmware), kUltraSe);
        } else if (families[i].subtype == 0x6230) {
            t += ChannelText(i, 0, kFcLoop, 0, 0x00210000);
            for (int p = 0; p < 4; ++p)
                t += DeviceText(i, 0, p, 16 + p, false, DiskBlocks(kSmallDrive, families[i].firmware), kFcLoop);
        } else {
            t += ScsiChannels(i, families[i].firmware) + ServerDrives(i);
        }
    }
    return t;
}

// Three controllers; the second stops answering the selector record its description
// needs, so a host keeps the first and the third.
std::string FailingDescriptionSample() {
    std::string t = MachineSection(false) + Port(0, 0) + Port(1, 1) + Port(2, 2);
    for (int i = 0; i < 3; ++i) {
        t += ControllerSection(i);
        if (i == 1) t += "lacks = 0x4E\n";
        t += ScsiChannels(i) + ServerDrives(i);
    }
    return t;
}

// A few entries of a running server's message log: its start-up checks and an event.
std::string MessageLogText(int c) {
    std::string t;
    auto entry = [&](int kind, const char* source, const char* text) {
        t += "\n[message " + std::to_string(c) + "]\nkind = " + std::to_string(kind) + "\nsource = \"" + source +
             "\"\ntext = \"" + text + "\"\n";
    };
    entry(0, "Cache RAM", "64 MB SDRAM with ECC tested, no errors");
    entry(0, "SCSI-A", "Bus scan: 5 disks, 1 processor");
    entry(3, "Array Drive 1", "Parity verify finished, no parity errors found");
    return t;
}

// The default server with a fault bus on both channels: the disk swaps each counted, the
// SHELF state and the LEDs of ids 0 to 15 (a rebuild blinking slowly, a disk to remove).
std::string FaultBusSample() {
    std::string t = MachineSection(false) + Port(0, 0) + ControllerSection(0) + ScsiChannels(0) + ServerDrives(0);
    const std::pair<const char*, const char*> buses[] = {
        {"[channel 0 0]\n",
         "fault_bus = yes\nfault_bus_swaps = 3\nfault_bus_shelf_ok = yes\n"
         "fault_bus_leds = 0 0 0 0 254 0 254 254 254 254 254 254 254 254 254 254\n"},
        {"[channel 0 1]\n",
         "fault_bus = yes\nfault_bus_swaps = 100004\nfault_bus_shelf_ok = no\n"
         "fault_bus_leds = 0 2 0 1 254 254 254 254 3 0 254 254 254 254 254 2\n"},
    };
    for (const auto& [head, keys] : buses) {
        const size_t at = t.find(head);
        if (at != std::string::npos) t.insert(at + std::string_view(head).size(), keys);
    }
    return t;
}

// A settings block of 380 bytes in the machine file's hex form: the BIOS enabled, both
// channels at id 7 with termination on, and the cluster channel mask.
std::string SettingsHex(uint32_t version, uint8_t clusterMask) {
    using namespace settings_block;
    std::array<uint8_t, Size> b{};
    b[LengthAt] = Size & 0xFF;
    b[LengthAt + 1] = Size >> 8;
    for (size_t i = 0; i < 4; ++i) b[VersionAt + i] = static_cast<uint8_t>(version >> (8 * i));
    b[BiosModeAt] = BiosEnabled;
    b[OwnIdAt] = b[OwnIdAt + 1] = TerminationOn | 7;
    b[TerminationValidAt] = b[TerminationValidAt + 1] = 1;
    b[ClusterMaskAt] = clusterMask;
    b[ClusterByteAt] = 10;
    std::string t;
    char hex[4];
    for (uint8_t v : b) {
        std::snprintf(hex, sizeof hex, "%02X", v);
        t += hex;
    }
    return t;
}

// The default server as one node of a cluster: the cluster features, settings of version
// 0x60000 and the second channel shared with the other node.
std::string ClusterSample() {
    std::string t = MachineSection(false) + Port(0, 0) + ControllerSection(0);
    t += "features = 0x0D\nsettings = " + SettingsHex(0x60000, 0x02) +
         "\nsaved_settings = " + SettingsHex(0x60000, 0x02) + "\n";
    return t + ScsiChannels(0) + ServerDrives(0);
}

// The default server with two enclosures without processor of eight slots each: the first
// not configured, the second holding channel 1's disks in slots 0, 1, 2 and 4.
std::string PlainEnclosuresSample() {
    std::string t = MachineSection(false) + Port(0, 0) + ControllerSection(0) + ScsiChannels(0) + ServerDrives(0);
    t += "\n[plain_enclosure 0 0]\nslots = 8\nvendor = \"\"\nname = \"\"\n";
    t += "\n[plain_enclosure 0 1]\nslots = 8\nvendor = \"RAIDSIM\"\nname = \"SHELF B\"\nentries = 1:0:0 1:1:1 1:2:2 "
         "1:3:4\n";
    return t;
}

struct Sample {
    const char* name;
    std::string (*text)();
};

const std::array<Sample, 22> kSamples{{
    // A server: one controller with two SCSI channels, nine disks, a processor device and
    // array, RAID-1, single-disk and hot fix drives.
    {"default",
     [] {
         return MachineSection(false) + Port(0, 0) + ControllerSection(0) + ScsiChannels(0) + ServerDrives(0) +
                MessageLogText(0);
     }},
    // A controller whose disks carry no drives.
    {"empty", [] { return MachineSection(false) + Port(0, 0) + ControllerSection(0) + ScsiChannels(0); }},
    // A machine without controllers.
    {"none", [] { return MachineSection(false); }},
    // Controllers on driver numbers 0 and 2, hosted by ports 3 and 1 (gaps in both).
    {"gaps",
     [] {
         return MachineSection(false) + Port(1, 2) + Port(3, 0) + ControllerSection(0) + ScsiChannels(0) +
                ControllerSection(2) + ScsiChannels(2);
     }},
    // Windows 9x: two controllers behind the one shared virtual device.
    {"win9x",
     [] {
         return MachineSection(true) + ControllerSection(0) + ScsiChannels(0) + ControllerSection(1) + ScsiChannels(1);
     }},
    // A Fibre Channel controller of the newest series: one FC loop with four disks.
    {"fc",
     [] {
         std::string t = MachineSection(false) + Port(0, 0) + ControllerSection(0, 0x0221, "RS6200FC");
         t.replace(t.find("subtype = 0x6120"), 16, "subtype = 0x6230");
         t += ChannelText(0, 0, kFcLoop, 0, 0x00210000);
         for (int p = 0; p < 4; ++p) t += DeviceText(0, 0, p, 16 + p, false, DiskBlocks(kSmallDrive, 0x0221), kFcLoop);
         return t;
     }},
    // The oldest record layouts (parameter version word 0x106), for the access library: the
    // object library's description read refuses firmware below x.18.
    {"oldfw",
     [] {
         return MachineSection(false) + Port(0, 0) + ControllerSection(0, 0x0106, "RS4000") + ScsiChannels(0, 0x0106) +
                ServerDrives(0);
     }},
    // The middle generation of device records (version word 0x107).
    {"midfw",
     [] {
         return MachineSection(false) + Port(0, 0) + ControllerSection(0, 0x0107, "RS5000") + ScsiChannels(0, 0x0107) +
                ServerDrives(0);
     }},
    // Firmware 1.24: newest records, but the one-part drive table of firmware before x.25.
    {"fw118",
     [] {
         return MachineSection(false) + Port(0, 0) + ControllerSection(0, 0x0118, "RS6100") + ScsiChannels(0, 0x0118) +
                ServerDrives(0);
     }},
    {"families", FamiliesSample},
    {"faildesc", FailingDescriptionSample},
    {"enclosure", EnclosureSample},
    // The scan fixture at the newest firmware and at each firmware step the scan knows:
    // below x.19 (host drive lists made up by the library), x.19 (lists read), x.25 (the
    // two-part drive table), x.30 (cluster data of host drives).
    {"scanfixture", [] { return ScanFixture(0x0221); }},
    {"scan_fw18", [] { return ScanFixture(0x0112); }},
    {"scan_fw19", [] { return ScanFixture(0x0113); }},
    {"scan_fw25", [] { return ScanFixture(0x0119); }},
    {"scan_fw30", [] { return ScanFixture(0x011E); }},
    {"enclosure_drives", EnclosureDrivesSample},
    {"faultbus", FaultBusSample},
    {"cluster", ClusterSample},
    {"ses", SesSample},
    {"enclosures", PlainEnclosuresSample},
}};

struct SampleDescription {
    const char* name;
    const char* text;
};

constexpr SampleDescription kDescriptions[] = {
    {"default", "a server: two Ultra2 LVD channels, nine disks, RAID-5, RAID-1, single and hot fix drives"},
    {"empty", "the default controller with its disks and no drives"},
    {"none", "a machine without controllers"},
    {"gaps", "controllers on driver numbers 0 and 2, on SCSI ports 3 and 1"},
    {"win9x", "Windows 9x: two controllers behind the shared virtual device"},
    {"fc", "a Fibre Channel controller: one loop with four disks"},
    {"oldfw", "firmware 1.06, the oldest record layouts; the consoles list no controller (below x.18)"},
    {"midfw", "firmware 1.07, the middle device records; the consoles list no controller (below x.18)"},
    {"fw118", "firmware x.24: the one-part drive table"},
    {"families", "one controller of each family, each with its own firmware, PCI place and features"},
    {"faildesc", "three controllers; the second fails its description read"},
    {"enclosure", "the default server with a SAF-TE enclosure of six slots"},
    {"scanfixture", "the scan fixture: a RAID-5 drive with a missing component, a RAID-1 drive being built"},
    {"scan_fw18", "the scan fixture at firmware x.18"},
    {"scan_fw19", "the scan fixture at firmware x.19"},
    {"scan_fw25", "the scan fixture at firmware x.25"},
    {"scan_fw30", "the scan fixture at firmware x.30"},
    {"enclosure_drives", "two enclosures holding RAID-10, RAID-1 and single drives"},
    {"faultbus", "the default server with a fault bus on both channels"},
    {"cluster", "the default server as a cluster node: its second channel shared"},
    {"ses", "the enclosure sample and an enclosure-services device holding the second channel's disks"},
    {"enclosures", "the default server with two enclosures without processor, the second configured"},
};

}  // namespace

std::string BuiltInSampleDescription(std::string_view name) {
    for (const SampleDescription& d : kDescriptions)
        if (name == d.name) return d.text;
    return {};
}

std::vector<std::string> BuiltInSampleNames() {
    std::vector<std::string> names;
    for (const Sample& s : kSamples) names.emplace_back(s.name);
    return names;
}

std::optional<std::string> BuiltInSample(std::string_view name) {
    for (const Sample& s : kSamples)
        if (name == s.name) return s.text();
    return std::nullopt;
}

std::string OsFileForPlatform(bool win9x) {
    if (win9x) {
        return "# Operating system this machine reports (Windows 98).\nplatform = 9x\nmajor = 4\nminor = 10\n"
               "build = 2222\nmemory_kb = 131072\nprocessors = 1\narchitecture = 0\ntype = 586\nlevel = 6\n"
               "revision = 0x0801\n";
    }
    return "# Operating system this machine reports (Windows 2000).\nplatform = nt\nmajor = 5\nminor = 0\n"
           "build = 2195\nmemory_kb = 524288\nprocessors = 2\narchitecture = 0\ntype = 586\nlevel = 6\n"
           "revision = 0x0801\n";
}

}  // namespace sim
