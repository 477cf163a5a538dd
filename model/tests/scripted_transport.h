#pragma once
// For tests: a transport of canned answers. It takes entry 1 of the transport table, knows a
// list of systems with their controllers, answers each request from the controller's table
// of answers (keyed by command, and by sub-opcode for firmware requests; block reads sector
// by sector), and records every open and every request, so that tests can look at what was
// sent and count it.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/result_code.h"

namespace model::testing {

struct ScriptedRequest {
    std::string system;       // the system open when it was sent
    uint16_t controller = 0;
    uint16_t command = 0;
    uint8_t requestClass = 0;
    uint16_t service = 0;     // firmware requests only
    uint32_t subOpcode = 0;   // service 5 only
    uint32_t parameter = 0;   // the firmware body's parameter, else the record's
    uint32_t address = 0;     // service 5 only
    uint16_t hostDrive = 0;   // block services only
    uint32_t firstBlock = 0;
    uint32_t blockCount = 0;
    std::vector<uint8_t> data;  // the data block as sent
};

struct ScriptedOpen {
    std::string system;
    std::string user;
    std::string password;
};

// Fills the data block (and, for direct requests, the record parameter) and gives the result.
using Answer = std::function<ctrlaccess::ResultCode(const ScriptedRequest& request, std::span<uint8_t> data,
                                                    uint32_t& parameter)>;

// The bytes copied over the start of the data block (as many as fit).
Answer Reply(std::vector<uint8_t> bytes);
Answer ReplyParameter(uint32_t parameter);
Answer Fail(ctrlaccess::ResultCode result);

struct RequestKey {
    uint16_t command = 0;
    uint32_t subOpcode = 0;
    auto operator<=>(const RequestKey&) const = default;
};
RequestKey Direct(uint16_t command);
RequestKey Firmware(uint32_t subOpcode);
RequestKey KeyOf(const ScriptedRequest& request);

// What an unanswered firmware request gets (a firmware error status).
inline constexpr ctrlaccess::ResultCode SCRIPT_UNANSWERED = 0x01000002;

// One 512-byte sector of a host drive, or none (it reads as zeros).
using ScriptedSector = std::array<uint8_t, 512>;
using ScriptedSectors = std::function<std::optional<ScriptedSector>(uint16_t hostDrive, uint32_t sector)>;

struct ScriptedController {
    std::map<RequestKey, Answer> answers;
    // Block reads of the controller's host drives, answered sector by sector (none: block
    // reads are answered like any other firmware request).
    ScriptedSectors sectors;
    // Answers every request the table has no answer for (none: the unanswered result).
    Answer fallback;
};

// The values a working controller answers the description read with.
struct ControllerScript {
    uint16_t driverVersion = 0x0203;
    uint32_t firmwareVersion = 0x0221;
    uint8_t typeCode = 0xFE;
    uint16_t subtype = 0x6120;
    uint16_t pciLocation = 0x0220;
    uint16_t identityWord1 = 0x0001;
    uint16_t identityWord2 = 0x0200;
    uint16_t identityWord3 = 0x0008;
    std::array<uint8_t, 4> capabilities{1, 1, 1, 0x33};  // chaining, RAID-0, RAID-1, RAID flags
    uint8_t infoChannels = 2;
    uint8_t infoFlag = 0;
    uint32_t processorCode = 0;
    uint32_t firmwareBuild = 0x021E0105;
    uint32_t firmwareSuffix = 0x1A;
    std::string name = "RC-2000";
    std::optional<uint8_t> describedChannels = 2;  // none: the description request fails
    uint8_t describedKind = 2;                     // channel kind in the description entries
    uint32_t cacheOn = 1;
    uint32_t delayedWrite = 0;
};

// A channel's address in the scripted description.
constexpr uint32_t ScriptedChannelAddress(uint8_t channel) { return 0x00300000u + 0x10000u * channel; }

ScriptedController BuildController(const ControllerScript& script = {});

struct ScriptedSystem {
    std::string name;
    bool local = false;
    bool answered = true;
    ctrlaccess::ResultCode openResult = 0;
    std::vector<ScriptedController> controllers;
    // Direct requests of the system as a whole (operating-system and processor records).
    std::map<RequestKey, Answer> systemAnswers = DefaultSystemAnswers();

    static std::map<RequestKey, Answer> DefaultSystemAnswers();
};

class ScriptedTransport {
public:
    // Replaces the transport table's loadable entry with this transport. A display name
    // beginning with "(" makes it a local transport.
    static void Install(std::string displayName, std::vector<ScriptedSystem> systems);
    // Back to the table's start state.
    static void Uninstall();

    static std::vector<ScriptedRequest> Requests();
    static std::vector<ScriptedOpen> Opens();
    static void ClearLog();

    static constexpr uint16_t kIndex = 1;
};

// Requests of the log with this firmware sub-opcode (service 5).
std::vector<ScriptedRequest> RequestsWith(uint32_t subOpcode);

// The operating-system and processor records the default system answers with.
inline constexpr uint32_t SCRIPT_MEMORY_KB = 262144;
inline constexpr uint16_t SCRIPT_PROCESSORS = 2;

}  // namespace model::testing
