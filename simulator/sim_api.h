#pragma once
// The simulator's interface for tests and tools: seed the current machine directory,
// read and clear the request journal, inject faults and move the clock. Every call works
// on the machine directory named by RAIDSUITE_ROOT (platform::machine::MachineRoot) and
// takes the machine's file lock, so another process on the same directory sees the change.
// No call throws; failures return false (or nullopt) and say why in `error` when given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/sim_codes.h"

namespace sim {

// ---- machine --------------------------------------------------------------------------

// Names of the built-in samples: "default", "empty", "none", "gaps", "win9x", ...
std::vector<std::string> SampleNames();

// The machine-file text of a sample; nullopt for an unknown name.
std::optional<std::string> SampleText(std::string_view name);

// Replaces the machine of the current machine directory with a sample (its machine file,
// its "os" file) and clears the journal. False for an unknown sample.
bool SeedSample(std::string_view name, std::string* error = nullptr);

// Same, from machine-file text the caller gives (tests build fixtures this way). The text
// is parsed first; malformed text leaves the machine as it was. `osFile`, when given, is
// written as the machine's "os" file; otherwise the "os" file follows the platform line.
bool SeedMachineText(std::string_view machineText, std::string* error = nullptr,
                     std::optional<std::string_view> osFile = std::nullopt);

// The current machine as machine-file text (loadable again by SeedMachineText). Creates
// and seeds the default machine when the directory has none.
std::optional<std::string> DumpMachine(std::string* error = nullptr);

// ---- journal --------------------------------------------------------------------------

enum class EntryKind : uint8_t { Open, Close, Control };

struct JournalEntry {
    uint64_t sequence = 0;  // increases by one per entry; restarts at 1 after a clear
    int64_t time = 0;       // machine clock (seconds since 1970) when the call arrived
    EntryKind kind = EntryKind::Control;
    std::string device;   // the name as opened, e.g. "\\.\Scsi1:" or "\\.\riruvi"
    int port = -1;        // SCSI port of the device, -1 for the shared Windows 9x device
    int64_t handle = -1;  // the handle the call used (Open: the handle returned, -1 on failure)
    bool ok = false;      // Open/Close succeeded, or DeviceIoControl returned true

    // Control calls.
    uint32_t ioctlCode = 0;  // IOCTL_MINIPORT or IOCTL_PROBE_9X
    uint32_t inSize = 0;     // bytes the caller passed in and the room it gave for the answer
    uint32_t outSize = 0;
    uint32_t controlCode = 0;  // SRB ControlCode (DRV_*), 0 for the probe
    uint32_t srbLength = 0;    // SRB Length field
    int controller = -1;       // driver controller number the call names, -1 when none
    uint32_t returnCode = 0;   // ReturnCode the driver wrote back (probe: the answer byte)

    // DRV_FIRMWARE_COMMAND only (zero otherwise).
    uint16_t fwClass = 0;
    uint16_t service = 0;
    uint32_t subOpcode = 0;
    uint32_t parameter = 0;
    uint32_t addressWord = 0;
    uint32_t dataLength = 0;   // FirmwareRequest data length (service 5) or block count x 512
    uint32_t dataLength2 = 0;  // class 3: the length of the second data block
    uint16_t firmwareStatus = 0;
    uint32_t infoWord = 0;

    std::string fault;           // name of the injected fault that acted on the call, empty when none
    std::vector<uint8_t> input;  // the driver buffer as received (the first JournalInputLimit bytes)
    uint32_t inputSize = 0;      // its full size
};

// Input bytes kept per entry.
inline constexpr uint32_t JournalInputLimit = 4096;

// The journal, oldest first (the machine keeps the most recent entries only; the limit is
// the machine file's "journal_limit", 4096 by default).
std::optional<std::vector<JournalEntry>> ReadJournal(std::string* error = nullptr);
bool ClearJournal(std::string* error = nullptr);

// ---- faults ---------------------------------------------------------------------------

enum class DriverFaultKind : uint8_t {
    FailCall,         // DeviceIoControl returns false; nothing is executed
    ExecuteThenFail,  // the request is executed, then DeviceIoControl returns false
    ReturnCode,       // nothing is executed; the driver answers with `returnCode`
    Unresponsive,     // the controller stops answering: every call naming it fails (until cleared)
};

struct DriverFault {
    DriverFaultKind kind = DriverFaultKind::FailCall;
    uint32_t count = 1;        // calls it acts on (ignored for Unresponsive)
    uint32_t returnCode = 0;   // for ReturnCode
    int controller = -1;       // only calls naming this driver controller number; -1 any
                               // (Unresponsive needs one)
    uint32_t controlCode = 0;  // only calls with this SRB ControlCode; 0 any
};

// Faults queue up in the order they are added; the first one that matches a call acts on it.
bool InjectDriverFault(const DriverFault& fault, std::string* error = nullptr);

// The next `count` firmware requests (class 9, service 5) with this sub-opcode on the
// controller (-1 any) get `status` and `info` without being executed.
bool SetNextFirmwareStatus(uint32_t subOpcode, uint16_t status, uint32_t info, uint32_t count = 1, int controller = -1,
                           std::string* error = nullptr);
// The same after the first `skip` matching requests have passed (executed as usual), so that
// the second of two equal requests can fail.
bool SetFirmwareStatusAfter(uint32_t skip, uint32_t subOpcode, uint16_t status, uint32_t info, uint32_t count = 1,
                            int controller = -1, std::string* error = nullptr);

// Removes every pending fault and makes every controller answer again.
bool ClearFaults(std::string* error = nullptr);

// ---- clock ----------------------------------------------------------------------------

// The machine clock in seconds since 1970.
std::optional<int64_t> Now(std::string* error = nullptr);

// Freezes the clock at `time` (a virtual clock that only AdvanceClock moves).
bool SetVirtualClock(int64_t time, std::string* error = nullptr);

// Follows the real time again (keeping any offset the clock was advanced by).
bool UseRealClock(std::string* error = nullptr);

// Moves the clock forward by `seconds` (virtual or real).
bool AdvanceClock(int64_t seconds, std::string* error = nullptr);

}  // namespace sim
