#pragma once
// For tests: the one scripted transport. It takes entry 1 of the transport table, knows a
// list of systems with their controllers and records every enumerate, open and request, so
// that tests can look at what was sent and count it. A controller answers from its table of
// answers (keyed by command, and by sub-opcode for firmware requests), its host drive block
// reads sector by sector, or passes the request on to a simulated controller of the local
// system; a handler set for the whole transport answers before all of them.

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

#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/result_code.h"
#include "access/transport.h"

namespace ctrlaccess::testing {

struct ScriptedRequest {
    std::string system;  // the system open when it was sent
    uint16_t controller = 0;
    uint16_t command = 0;
    uint8_t requestClass = 0;
    uint16_t service = 0;    // firmware requests only
    uint32_t subOpcode = 0;  // service 5 only
    uint32_t parameter = 0;  // the firmware body's parameter, else the record's
    uint32_t address = 0;    // service 5 only
    uint16_t hostDrive = 0;  // block services only
    uint32_t firstBlock = 0;
    uint32_t blockCount = 0;
    std::vector<uint8_t> data;        // the data block as sent (block 1 of a firmware request)
    RequestRecordWire record;         // the record as handed over
    FirmwareRequest body;             // firmware requests only
    std::vector<uint8_t> recordData;  // the record's own data (the body of a firmware request)
};

struct ScriptedOpen {
    std::string system;
    std::string user;
    std::string password;
};

// Fills the data block (and, for direct requests, the record parameter) and gives the result.
using Answer = std::function<ResultCode(const ScriptedRequest& request, std::span<uint8_t> data, uint32_t& parameter)>;
// Answers with the whole record in hand (the transport-wide handler).
using RecordHandler = std::function<ResultCode(uint16_t controller, RequestRecord& record)>;
// Fills the entries of an enumerate in place of the system list.
using Enumerator = std::function<ResultCode(std::span<SystemEntry> entries, uint32_t& count)>;

// The bytes copied over the start of the data block (as many as fit).
Answer Reply(std::vector<uint8_t> bytes);
Answer ReplyParameter(uint32_t parameter);
Answer Fail(ResultCode result);

struct RequestKey {
    uint16_t command = 0;
    uint32_t subOpcode = 0;
    auto operator<=>(const RequestKey&) const = default;
};
RequestKey Direct(uint16_t command);
RequestKey Firmware(uint32_t subOpcode);
RequestKey KeyOf(const ScriptedRequest& request);

// What an unanswered firmware request gets (a firmware error status).
inline constexpr ResultCode SCRIPT_UNANSWERED = 0x01000002;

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
    // The local system's controller that answers everything instead (systems opened over
    // the local system only).
    std::optional<uint16_t> local;
};

struct ScriptedSystem {
    std::string name;
    bool local = false;
    bool answered = true;
    ResultCode openResult = 0;
    // The login the open must give (none: any).
    std::optional<ScriptedOpen> login;
    // Opening the system opens the local system, whose handle it takes; controllers beyond
    // the list are the local ones of the same number.
    bool overLocal = false;
    // With overLocal: the controllers are the local system's own, all of them (the list is
    // not used).
    bool localControllers = false;
    std::vector<ScriptedController> controllers;
    // Direct requests of the system as a whole (operating-system and processor records).
    std::map<RequestKey, Answer> systemAnswers = DefaultSystemAnswers();

    static std::map<RequestKey, Answer> DefaultSystemAnswers();
};

class ScriptedTransport {
public:
    // Replaces the transport table's loadable entry with this transport. A display name
    // beginning with "(" makes it a local transport. Clears the logs and the hooks below.
    static void Install(std::string displayName, std::vector<ScriptedSystem> systems);
    // A new system list; the logs are cleared and no system is open.
    static void SetSystems(std::vector<ScriptedSystem> systems);
    // Back to the table's start state.
    static void Uninstall();

    // The server forgets its sessions (it stopped and runs again): every request fails with
    // `result` until the next successful open.
    static void DropSessions(ResultCode result);
    // Every open of the system named so gives `result` (RESULT_OK: the system's own
    // openResult), as a server that has stopped does; the logs and the open system stay.
    static void SetOpenResult(std::string_view system, ResultCode result);

    static void SetHandler(RecordHandler handler);
    static void SetEnumerator(Enumerator enumerator);
    // Hears of each request as it is logged.
    static void SetRequestObserver(std::function<void(const ScriptedRequest&)> observer);

    static std::vector<ScriptedRequest> Requests();
    static std::vector<ScriptedOpen> Opens();
    // The name each enumerate asked for ("" for all).
    static std::vector<std::string> Enumerates();
    static void ClearLog();

    static constexpr uint16_t kIndex = 1;
};

// Requests of the log with this firmware sub-opcode (service 5).
std::vector<ScriptedRequest> RequestsWith(uint32_t subOpcode);

// The operating-system and processor records the default system answers with.
inline constexpr uint32_t SCRIPT_MEMORY_KB = 262144;
inline constexpr uint16_t SCRIPT_PROCESSORS = 2;

}  // namespace ctrlaccess::testing
