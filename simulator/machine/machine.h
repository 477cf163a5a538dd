#pragma once
// The simulated machine in memory: which driver it has, which SCSI port hosts which
// controller, the controllers themselves, the clock, and the faults waiting to act on the
// next driver calls. The machine file (machine_file.h) is its text form.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulator/driver_statistics.h"
#include "simulator/event_ring.h"
#include "simulator/machine/array_state.h"
#include "simulator/machine/background_job.h"
#include "simulator/machine/config_holds.h"
#include "simulator/machine/enclosure.h"
#include "simulator/machine/flash_store.h"
#include "simulator/machine/hot_plug.h"
#include "simulator/machine/io_statistics.h"
#include "simulator/machine/message_log.h"
#include "simulator/sim_api.h"

namespace sim {

inline constexpr int MaxPorts = 16;
inline constexpr int MaxControllers = 16;
inline constexpr uint32_t DefaultJournalLimit = 4096;
inline constexpr uint32_t MaxJournalLimit = 1u << 20;

enum class DriverKind : uint8_t { NT, Win9x };  // one device per SCSI port, or one shared device

// The 17-byte record DRV_CONTROLLER_INFO answers, by field. Bytes 0-1 carry the controller
// number; the other bytes are kept in `raw` positions 5, 6, 9, 10 (unnamed, normally 0).
struct ControllerIdentity {
    uint8_t type = 0;          // byte 2: controller type code
    uint16_t subtype = 0;      // bytes 3-4
    uint16_t word5 = 0;        // bytes 5-6
    uint16_t pciLocation = 0;  // bytes 7-8: bus in the high byte, device in bits 3-7 of the low byte
    uint16_t word9 = 0;        // bytes 9-10
    uint16_t word11 = 0;       // bytes 11-12
    uint16_t word13 = 0;       // bytes 13-14 (0x0600 marks the variant the driver's callers re-type)
    uint16_t word15 = 0;       // bytes 15-16
};

enum class ChannelKind : uint8_t { Scsi = 2, FibreChannel = 3 };
enum class DeviceType : uint8_t { Disk = 0, Processor = 3, EnclosureServices = 0x0D };

inline constexpr int MaxChannels = 6;
inline constexpr int MaxPositions = 64;             // device positions a channel lists
inline constexpr size_t MaxJobsPerController = 64;  // background jobs a controller runs at once

// A physical device at one position of its channel's device list. The firmware names it
// by the channel address OR its entry, and reports its own target id and lun: all three
// differ from the list position on purpose.
struct PhysicalDevice {
    uint16_t entry = 0;  // low half of the device's address word
    DeviceType type = DeviceType::Disk;
    uint8_t targetId = 0;
    uint8_t lun = 0;
    std::string vendor, product, revision, serial;
    uint32_t capacityBlocks = 0;
    uint16_t blockSize = 512;
    uint32_t syncRate = 20000;  // kB/s
    bool initialized = true;
    bool oldFormat = false;                       // initialised in the old disk format (parameter record byte 103 = 1)
    uint8_t transfer[5] = {0x11, 1, 1, 1, 0x28};  // SCSI level, sync, disconnect, tagged queues, cache flags
    uint32_t transferFlags = 0;                   // bits 2 and 3 domain validation, bit 1 write cache fixed
    uint32_t lastStatus = 0;
    uint32_t grownDefects = 0, primaryDefects = 0;  // entries of the two defect lists
    uint32_t retries = 0, reassigns = 0;            // commands it retried and blocks it reassigned (statistics entry)
    DeviceState state;                              // presence, lock, surface check (hot_plug.h)
};

struct Channel {
    ChannelKind kind = ChannelKind::Scsi;
    uint8_t firmwareNumber = 0;  // the firmware's own channel number
    uint32_t address = 0;        // high half the channel address, low half 0
    uint8_t ownId = 7;           // the controller's id on the channel (its I/O processor entry)
    uint8_t flag = 0;
    uint16_t portWord = 0x806F;
    // The channel information record (README: "Channel information record"). 255 in a byte
    // below: the channel does not report it. The defaults are an Ultra2 LVD channel.
    uint8_t chip = 7;  // I/O chip code: 7 53C895
    uint8_t chipRevision = 2;
    uint8_t busType = 1;                                // 0 single-ended, 1 LVDS
    std::array<uint8_t, 4> connectors{1, 255, 0, 255};  // internal 68/50 pin, external 68/50 pin: 1 connected
    std::array<uint8_t, 2> termination{1, 1};           // narrow, wide: 1 active
    std::string description;                            // what the channel is, for ctrlsim show; no record carries it
    // The fault bus fitted on the channel: the disk swaps it counted, whether the SHELF
    // reports OK, the LED code of each of its sixteen ids (0 off, 1 on, 2 slow, 3 quick
    // blinking, 254 no such id) and the pattern word of a running LED test (0 none).
    bool faultBus = false;
    uint32_t faultBusSwaps = 0;
    bool faultBusShelfOk = true;
    std::array<uint8_t, 16> faultBusLeds{};
    uint16_t faultBusTest = 0;
    std::vector<PhysicalDevice> devices;  // by list position
};

// Drive configuration. Drive numbers are 0 to 254.
enum class LogicalKind : uint8_t { Disk = 0, Stripe = 16, Chain = 32 };

struct DiskRef {
    uint8_t channel = 0;   // channel index
    uint8_t position = 0;  // position in the channel's device list
    bool operator==(const DiskRef&) const = default;
};

// The `next` of a logical drive that ends its RAID-1 chain (or is in none).
inline constexpr uint16_t kChainEnd = 0xFFFF;

// A logical drive: one disk, a chain or a stripe set. RAID-1 drives are chains of logical
// drives linked by `next`; the first (master) carries the member count and the chain name.
struct LogicalDrive {
    LogicalKind kind = LogicalKind::Disk;
    std::vector<DiskRef> disks;
    std::string name;
    uint16_t next = kChainEnd;  // next member of its RAID-1 chain
    uint32_t chainCount = 1;    // RAID-1 members the firmware counts (master only)
    std::string chainName;
    uint8_t state = 0;  // bit 0 fault, bit 1 being built as a RAID-1 member
    bool poolHotFix = false;
    bool removable = false, readOnly = false;
    uint32_t lastStatus = 0;
    uint32_t componentStatus = 0;
    uint8_t hotFixAccess = 1;   // RAID-1 masters: the hot fix pool may serve it
    uint32_t usedCapacity = 0;  // sectors the drive uses, set by 0x1F (0: all its disks give; drive_admin.h)
    // Leaves the room each disk's format keeps (FormatReserve), as every drive the firmware
    // builds does; a machine file's drive may cover its disks whole.
    bool formatReserve = false;
};

// Component entries of the 324-byte array record run from byte 40 up to the count at byte
// 316: room for 34.
inline constexpr size_t MaxArrayComponents = 34;
inline constexpr uint32_t kMaxStripe = 0xFFFF;  // sectors; what a machine file holds

// An array drive over logical drives (or RAID-1 masters for level 10); its number is the
// master component's.
struct ArrayDrive {
    uint8_t level = 5;
    uint8_t state = 4;                // 0 idle, 2 build, 4 ready, 6 fail, 8/10 rebuild, 12 error (data lost)
    std::vector<uint8_t> components;  // drive numbers, master first
    std::vector<uint8_t> hotFix;      // private hot fix drives
    std::string name;
    uint8_t hotFixAccess = 1;
    uint32_t stripe = 128;         // stripe size in sectors (64 KB), record u32 at 12
    std::vector<uint8_t> missing;  // components and private hot fix drives the record names but the firmware lost
    ArrayState background;         // verify state, record flags, parity errors, size in use (array_state.h)
};

struct HostDrive {
    uint8_t base = 0;  // drive it lies on
    std::string name;
    uint32_t size = 0;  // sectors; 0: the rest of the base drive
    uint32_t start = 0;
    uint8_t attributes = 0;
    uint8_t clusterType = 0;  // list head byte 11, one value for every host drive of the base
    uint32_t owner = 0;       // list head word at 12: the serial of another node owning it, or 0
    // Cluster bits of 0x10010006: mounted on this node (unset: when it is a cluster drive) and
    // mounted by its owner.
    std::optional<bool> mountedHere;
    bool mountedByOwner = false;
    bool foreign = false;   // owned by another controller: listed whole-controller only
    bool unloaded = false;  // taken off line for the server by 0xA until a load-all (drive_admin.h)
    // The partition its sector 0 gets when the machine is set up (partition_seed.h): the
    // type byte (0 none) and whether it is the boot partition.
    uint8_t partitionType = 0;
    bool partitionActive = false;
};

// The battery backed DIMM's text: board record bytes 192 to 215.
inline constexpr size_t BatteryTextBytes = 24;

struct Controller {
    int number = 0;  // the driver's controller number
    ControllerIdentity identity;
    std::vector<Channel> channels;  // by channel index
    // Information, parameter and board records.
    uint32_t serialNumber = 0;
    uint32_t processorCode = 0;
    uint32_t memoryBytes = 32u << 20;
    uint8_t infoFlag = 0;
    uint32_t firmwareBuild = 0;
    uint32_t firmwareSuffix = 0;
    std::string name;
    uint32_t parameterWord = 0;
    uint32_t cacheOn = 1;
    uint32_t delayedWrite = 1;
    uint32_t features = 0;
    // The I/O processor's clock in MHz (board record byte 36). The statistics time stamps
    // count microseconds whatever it is; on the newer series it sets where they wrap
    // (StampPeriod, io_statistics.h).
    uint32_t clockRate = 100;
    // The cache memory the board carries (board record bytes 24-26, information record byte
    // 16): SDRAM (5) with ECC (2) at 10 ns in two banks; the hardware level (information
    // record bytes 81 and 82), the base flash size (board word 104) and the board ids (board
    // words 28 and 32).
    uint8_t ramType = 5, ramCheck = 2, ramSpeed = 10, ramBanks = 2;
    uint8_t hardwareLevel = 3;
    // Modules the board carries (information record byte 20, a bit each): 1 duplexing,
    // 2 third channel, 4 cache RAM expansion, 8 XOR engine, 16 ECC/parity support.
    uint8_t modules = 0;
    uint32_t baseFlashKb = 512;
    uint32_t boardId1 = 0x00C20001, boardId2 = 0x00004120;
    std::string boardText, firmwareStem;
    // Board record bytes 180-192: the memory and PCI bus widths (bits: 32 or 64), ACPI, the
    // PCI speeds (MHz: 33, 66, 0 unknown), the battery backed DIMM's text and the battery
    // state byte (0: no state reported). The defaults are a board without either.
    std::array<uint8_t, 3> busBits{32, 32, 32};  // memory, primary PCI, secondary PCI
    std::array<uint8_t, 2> pciMhz{33, 33};       // primary, secondary
    bool acpi = false;
    std::string batteryDimm;  // at most BatteryTextBytes
    uint8_t batteryState = 0;
    uint32_t optionWord = 0;
    uint8_t optionFlags = 0;
    std::map<int, LogicalDrive> logicalDrives;
    std::map<int, ArrayDrive> arrayDrives;
    std::map<int, HostDrive> hostDrives;
    // Records the firmware keeps for the suite and gives back as written (empty: never written).
    std::vector<uint8_t> settings, savedSettings, cacheSettings;
    uint16_t firmwareVersion = 0x0221;  // major in the high byte, minor (x.NN) in the low byte
    uint8_t chaining = 1, raid0 = 1, raid1 = 1, raidFlags = 0x33;  // capability bytes
    uint8_t alarmState = 0;                                        // 1-byte alarm state the firmware stores
    bool responding = true;                                        // false: the controller stopped answering (a fault)
    bool removed = false;  // taken off its port (hot removal); on no port until put back
    EventRing events;      // the driver's event buffer for this controller
    std::vector<Enclosure> enclosures;
    std::vector<PlainEnclosure> plainEnclosures;  // enclosures without processor (enclosure.h)
    std::vector<uint32_t> lacks;                  // sub-opcodes this firmware does not have (older series)
    std::vector<BackgroundJob> jobs;              // work running on the clock (background.h)
    MessageLog messageLog;                        // screen service messages and events the report reads (message_log.h)
    std::vector<DriverLock> locks;                // driver locks held (config_holds.h)
    std::vector<MaintenanceHold> maintenance;     // maintenance mode held (config_holds.h)
    IoStatistics io;                              // I/O counted into the statistics (io_statistics.h)
    DriverQueue driverQueue;                      // the driver's queue counters of it (driver_statistics.h)
    HotPlugState hotPlug;                         // pause, suspended I/O, plugged disks (hot_plug.h)
    SettingsStore settingsStore;                  // flash preparation of a store, cache parameter sets (hot_plug.h)
    FlashStore flash;  // flash areas, held sections and flash access of an update (flash_store.h, flash_file.h)
};

// Sizes the firmware derives from the configuration.
uint32_t LogicalCapacity(const Controller& c, const LogicalDrive& d);  // what it uses
uint32_t DisksCapacity(const Controller& c, const LogicalDrive& d);    // what its disks give
// The sectors at a disk's end its format keeps for the firmware, from firmware build 0x210000
// on (the low 24 bits of the build word): 1200 in the old disk format, 66736 in the new;
// older firmware keeps none.
uint32_t FormatReserve(uint32_t firmwareBuild, bool oldFormat);
uint32_t FormatReserve(const Controller& c, const PhysicalDevice& disk);
uint32_t ArrayCapacity(const Controller& c, const ArrayDrive& a);
uint32_t BaseCapacity(const Controller& c, int drive);  // a host drive's base drive
const PhysicalDevice* DiskAt(const Controller& c, DiskRef r);
// A logical drive that heads a RAID-1 chain (no other drive names it as its next member).
bool IsMirrorMaster(const Controller& c, int drive);
// A component or private hot fix drive of some array drive.
bool InAnyArray(const Controller& c, int drive);
// The array drive whose record names `drive` as lost (component or hot fix drive), null when none.
const ArrayDrive* ArrayMissing(const Controller& c, int drive);
ArrayDrive* ArrayMissing(Controller& c, int drive);
// How many of the drives an array lost are components (the others are private hot fix drives).
size_t LostComponents(const ArrayDrive& a);
// The base of one of this controller's own host drives.
bool CarriesHostDrive(const Controller& c, int drive);

struct Clock {
    bool isVirtual = false;
    int64_t time = 0;    // virtual: the frozen time
    int64_t offset = 0;  // real: added to the system time
};

struct FirmwareStatusFault {
    uint32_t subOpcode = 0;
    uint16_t status = 0;
    uint32_t info = 0;
    uint32_t count = 1;
    int controller = -1;
    uint32_t skip = 0;  // matching requests that pass first
};

struct Machine {
    DriverKind driver = DriverKind::NT;
    uint16_t driverVersion = 0x0203;
    uint32_t journalLimit = DefaultJournalLimit;
    Clock clock;
    std::map<int, int> ports;  // SCSI port -> driver controller number (NT driver)
    // Each arrival on a port gives the port a new instance: a handle opened before a
    // removal never reaches the controller put there afterwards.
    std::map<int, uint32_t> portInstances;  // absent: 0
    uint32_t portArrivals = 0;              // the last instance given
    std::map<int, Controller> controllers;  // by driver controller number
    std::vector<DriverFault> driverFaults;  // pending one-shot faults, in order
    std::vector<FirmwareStatusFault> firmwareFaults;
    EventSettings events;  // event handles and the ring size

    const Controller* Find(int number) const;
    Controller* Find(int number);
    // The port hosting a controller, -1 when none.
    int PortOf(int controller) const;
    uint32_t PortInstance(int port) const;
};

// The machine clock now.
int64_t MachineNow(const Machine& m);

// Consistency of a machine built by hand or read from a file: ports and controllers in
// range, each port names an existing controller, no controller on two ports. Empty when
// sound, else what is wrong.
std::string CheckMachine(const Machine& m);

}  // namespace sim
