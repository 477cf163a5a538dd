/*
 * Answers transport calls from a script held in memory. Entry hands out the functions that list,
 * open, close, count and request, and a caller then opens a system and sends requests with the
 * handle it got. One process-wide State holds the script, the single open system, the hooks and
 * the logs, and the static methods of ScriptedTransport change or copy it under the same mutex. A
 * request is logged and routed under that lock, then answered after it is released. Install must
 * run first, because it fills the state before it registers Entry.
 */
#include "access/testing/scripted_transport.h"

#include <algorithm>
#include <mutex>

#include "access/local_transport.h"
#include "access/system_records.h"
#include "access/transport_table.h"

namespace ctrlaccess::testing {

namespace {

// Only one system is open at a time: each open replaces the index and handle together, and
// OpenSystem relies on the two belonging to each other.
struct State {
    std::mutex mutex;
    std::string displayName;
    std::vector<ScriptedSystem> systems;
    int open = -1;  // index of the open system
    SystemHandle openHandle = NO_SYSTEM;
    RecordHandler handler;
    Enumerator enumerator;
    std::function<void(const ScriptedRequest&)> observer;
    std::vector<ScriptedRequest> requests;
    std::vector<ScriptedOpen> opens;
    std::vector<std::string> enumerates;
    ResultCode dropped = RESULT_OK;  // what every request gets until the next open
};

// The state is built on first use, so it does not depend on the order in which static objects are
// constructed. The reference comes back unlocked; taking the mutex is up to the caller.
State& S() {
    static State state;
    return state;
}

// A system's handle is this base plus its index, so the third system gets 102. A system opened
// over the local one carries the local handle instead.
constexpr SystemHandle kHandleBase = 100;

// The caller holds the lock. `count` goes in as a limit and comes out as the number written,
// bounded by the span as well: with three systems and a count of 2, two entries are filled and the
// result is still RESULT_OK.
ResultCode ListSystems(std::span<SystemEntry> entries, uint32_t& count, const std::string& wanted) {
    size_t n = 0;
    for (const ScriptedSystem& s : S().systems) {
        if (!wanted.empty() && s.name != wanted) continue;
        if (n >= entries.size() || n >= count) break;
        // The first entry may still hold the name the caller asked for, so each entry is reset
        // before it is filled.
        entries[n] = SystemEntry{};
        entries[n].localFlag = s.local ? 1 : 0;
        entries[n].answeredFlag = s.answered ? 1 : 0;
        entries[n].SetName(s.name);
        ++n;
    }
    count = static_cast<uint32_t>(n);
    return RESULT_OK;
}

ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    Enumerator enumerator;
    std::string wanted;
    {
        std::lock_guard lock(S().mutex);
        // The wanted name is copied out of entry 0 before ListSystems overwrites that entry; an
        // empty span or an empty name asks for all systems.
        wanted = entries.empty() ? std::string() : std::string(entries[0].Name());
        S().enumerates.push_back(wanted);
        if (!S().enumerator) return ListSystems(entries, count, wanted);
        // The hook is copied and then called without the lock, so it may itself use the
        // ScriptedTransport methods, which lock the same mutex.
        enumerator = S().enumerator;
    }
    return enumerator(entries, count);
}

// Without a scripted login anything is accepted. With one, only user and password are compared;
// its system field plays no part.
bool LoginAccepted(const ScriptedSystem& s, std::string_view user, std::string_view password) {
    return !s.login || (s.login->user == user && s.login->password == password);
}

ResultCode Open(std::string_view name, uint8_t& access, SystemHandle& handle, std::string_view user,
                std::string_view password) {
    std::lock_guard lock(S().mutex);
    // The attempt is logged before it is judged, so refused opens show up in Opens() too.
    S().opens.push_back({std::string(name), std::string(user), std::string(password)});
    // The earlier session ends here even if this open fails later, and a failed open leaves the
    // caller with NO_SYSTEM.
    handle = NO_SYSTEM;
    S().open = -1;
    S().openHandle = NO_SYSTEM;
    for (size_t i = 0; i < S().systems.size(); ++i) {
        const ScriptedSystem& s = S().systems[i];
        // The first system of that name decides, since every path below returns; a later one with
        // the same name is not reached.
        if (s.name != name) continue;
        if (s.openResult != RESULT_OK) return s.openResult;
        if (!LoginAccepted(s, user, password)) return RC_TRANSPORT_NOT_SUPPORTED;
        SystemHandle opened = kHandleBase + static_cast<SystemHandle>(i);
        access = 0;
        if (s.overLocal) {
            // LocalOpen replaces the provisional handle with its own, which RouteOf later passes
            // to LocalRequest and Close to LocalClose.
            const ResultCode rc = LocalOpen(LOCAL_SYSTEM_NAME, access, opened, "", "");
            if (rc != RESULT_OK) return rc;
        }
        // The session is recorded only once every check has passed, and only here does an open
        // lift the result set by DropSessions.
        S().open = static_cast<int>(i);
        S().openHandle = handle = opened;
        S().dropped = RESULT_OK;
        return RESULT_OK;
    }
    return RC_TRANSPORT_BAD_HANDLE;
}

// The pointer goes into the systems vector, which SetSystems replaces, so it may be used only
// while the lock is held.
ScriptedSystem* OpenSystem(SystemHandle handle) {
    const int i = S().open;
    if (i < 0 || handle == NO_SYSTEM || handle != S().openHandle) return nullptr;
    return &S().systems[static_cast<size_t>(i)];
}

ResultCode Close(SystemHandle handle) {
    std::lock_guard lock(S().mutex);
    if (handle == NO_SYSTEM) return RC_TRANSPORT_BAD_HANDLE;
    // The lookup has to come before the reset, because OpenSystem compares against the very fields
    // cleared next; its answer tells whether the local system must be closed as well.
    const ScriptedSystem* s = OpenSystem(handle);
    S().open = -1;
    S().openHandle = NO_SYSTEM;
    return s && s->overLocal ? LocalClose(handle) : RESULT_OK;
}

ResultCode Count(SystemHandle handle, uint32_t& count) {
    std::lock_guard lock(S().mutex);
    ScriptedSystem* s = OpenSystem(handle);
    if (s == nullptr) return RC_TRANSPORT_BAD_HANDLE;
    // Without localControllers the length of the list is reported, even for a system over the
    // local one: one listed controller gives 1, although higher numbers are passed on.
    if (s->overLocal && s->localControllers) return LocalControllerCount(handle, count);
    count = static_cast<uint32_t>(s->controllers.size());
    return RESULT_OK;
}

// Each block of the read from `sectors`, zeros where it gives none.
Answer SectorReads(const ScriptedSectors& sectors) {
    // The sector function is captured by value, because the answer runs after the lock is released
    // and the system list may have been replaced by then.
    return [sectors](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) -> ResultCode {
        for (uint32_t b = 0; b < r.blockCount; ++b) {
            const size_t at = size_t{512} * b;
            // A block must fit whole. With 1000 bytes of room and two blocks, block 0 is written,
            // block 1 would end at 1024 and the read fails with block 0 already in place.
            if (at + 512 > data.size()) return 0x01000006;
            const std::optional<ScriptedSector> sector = sectors(r.hostDrive, r.firstBlock + b);
            if (sector) {
                std::copy(sector->begin(), sector->end(), data.begin() + static_cast<ptrdiff_t>(at));
            } else {
                std::fill_n(data.begin() + static_cast<ptrdiff_t>(at), 512, uint8_t{0});
            }
        }
        return RESULT_OK;
    };
}

// Everything is copied out of the record, so the log keeps what was sent even after the answer
// overwrites the caller's buffers.
ScriptedRequest Decode(const ScriptedSystem& s, uint16_t controller, const RequestRecord& record) {
    ScriptedRequest request;
    request.system = s.name;
    request.controller = controller;
    request.command = record.command;
    request.requestClass = record.requestClass;
    request.record = ToWire(record);
    request.recordData.assign(record.data.begin(), record.data.end());
    std::span<const uint8_t> data = record.data;
    if (record.command == REQ_FIRMWARE) {
        request.body = FirmwareRequest::FromBytes(record.data);
        request.service = request.body.Service();
        request.parameter = request.body.Parameter();
        // Other services leave the sub-opcode at 0, so KeyOf files block requests under
        // REQ_FIRMWARE with sub-opcode 0.
        if (request.service == SVC_FIRMWARE_REQUEST) {
            request.subOpcode = request.body.SubOpcode();
            request.address = request.body.Address();
        } else {
            request.hostDrive = request.body.HostDrive();
            request.firstBlock = request.body.FirstBlock();
            request.blockCount = request.body.BlockCount();
        }
        data = record.block1;
    } else {
        request.parameter = record.parameter;
    }
    request.data.assign(data.begin(), data.end());
    return request;
}

// How a request is answered: by a record handler, or by an answer on the data block; neither
// when the result is already known.
struct Route {
    RecordHandler handler;
    Answer answer;
    ResultCode result = RESULT_OK;
};

// A system opened over the local one passes the request to a local controller.
std::optional<uint16_t> LocalController(const ScriptedSystem& s, uint16_t controller) {
    if (!s.overLocal) return std::nullopt;
    // With two listed controllers, number 2 goes to local controller 2. A listed one goes where
    // its `local` points, or has no value and is answered by the script.
    if (s.localControllers || controller >= s.controllers.size()) return controller;
    return s.controllers[controller].local;
}

// The first match wins: transport-wide handler, local controller, sector reads, answer table,
// fallback, system answers, and last a fixed result. The caller holds the lock, and the functions
// are copied into the route so that they outlive it.
Route RouteOf(const ScriptedSystem& s, const ScriptedRequest& request, SystemHandle handle) {
    Route route;
    if (S().handler) {
        route.handler = S().handler;
        return route;
    }
    if (const std::optional<uint16_t> local = LocalController(s, request.controller)) {
        route.handler = [handle, to = *local](uint16_t, RequestRecord& record) {
            return LocalRequest(handle, to, record);
        };
        return route;
    }
    const RequestKey key = KeyOf(request);
    if (request.controller < s.controllers.size()) {
        const ScriptedController& c = s.controllers[request.controller];
        if (c.sectors && request.command == REQ_FIRMWARE && request.service == SVC_READ_BLOCKS) {
            route.answer = SectorReads(c.sectors);
        } else if (auto it = c.answers.find(key); it != c.answers.end()) {
            route.answer = it->second;
        } else {
            // A fallback on controller 0 also takes the direct requests that systemAnswers would
            // otherwise get.
            route.answer = c.fallback;
        }
    }
    // This does not depend on the controller list, so a system without controllers still answers
    // for itself under number 0.
    if (!route.answer && request.controller == 0) {
        if (auto it = s.systemAnswers.find(key); it != s.systemAnswers.end()) route.answer = it->second;
    }
    if (!route.answer) {
        if (request.controller >= s.controllers.size()) route.result = RC_TRANSPORT_BAD_HANDLE;
        else route.result = request.command == REQ_FIRMWARE ? SCRIPT_UNANSWERED : RC_TRANSPORT_NOT_SUPPORTED;
    }
    return route;
}

ResultCode Request(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    // The answers run without the lock so that they may be slow or look at the log.
    Route route;
    ScriptedRequest request;
    std::function<void(const ScriptedRequest&)> observer;
    {
        std::lock_guard lock(S().mutex);
        ScriptedSystem* s = OpenSystem(handle);
        if (s == nullptr) return RC_TRANSPORT_BAD_HANDLE;
        // Requests of a dropped session are refused before they are logged, so Requests() does not
        // show them.
        if (S().dropped != RESULT_OK) return S().dropped;
        request = Decode(*s, controller, record);
        S().requests.push_back(request);
        observer = S().observer;
        route = RouteOf(*s, request, handle);
    }
    // The route is already chosen, so a hook the observer changes takes effect from the next
    // request on.
    if (observer) observer(request);
    if (route.handler) return route.handler(controller, record);
    if (!route.answer) return route.result;
    std::span<uint8_t> data = record.command == REQ_FIRMWARE ? record.block1 : record.data;
    return route.answer(request, data, record.parameter);
}

ResultCode Entry(uint32_t code, void* argument) {
    switch (code) {
        case TRANSPORT_START:
        case TRANSPORT_STOP:
        case TRANSPORT_SESSION_NAME: return RESULT_OK;
        case TRANSPORT_DESCRIBE: {
            auto* d = static_cast<TransportDescriptor*>(argument);
            if (d == nullptr || d->size != TRANSPORT_DESCRIPTOR_SIZE) return RC_TRANSPORT_BAD_HANDLE;
            // The pointer goes into the state's own string and holds until Install assigns another
            // name.
            d->displayName = S().displayName.c_str();
            d->enumerate = &Enumerate;
            d->open = &Open;
            d->close = &Close;
            d->request = &Request;
            d->controllerCount = &Count;
            return RESULT_OK;
        }
        default: return RC_TRANSPORT_NOT_SUPPORTED;
    }
}

void CopyOver(std::span<uint8_t> data, std::span<const uint8_t> bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
}

// The caller must already hold the mutex, which cannot be locked twice by one thread. Systems and
// hooks stay as they are.
void ClearLocked() {
    S().dropped = RESULT_OK;
    S().open = -1;
    S().openHandle = NO_SYSTEM;
    S().requests.clear();
    S().opens.clear();
    S().enumerates.clear();
}

}  // namespace

Answer Reply(std::vector<uint8_t> bytes) {
    return [bytes = std::move(bytes)](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        CopyOver(data, bytes);
        return RESULT_OK;
    };
}

Answer ReplyParameter(uint32_t value) {
    return [value](const ScriptedRequest&, std::span<uint8_t>, uint32_t& parameter) {
        parameter = value;
        return RESULT_OK;
    };
}

Answer Fail(ResultCode result) {
    return [result](const ScriptedRequest&, std::span<uint8_t>, uint32_t&) { return result; };
}

RequestKey Direct(uint16_t command) { return RequestKey{command, 0}; }
RequestKey Firmware(uint32_t subOpcode) { return RequestKey{REQ_FIRMWARE, subOpcode}; }
RequestKey KeyOf(const ScriptedRequest& r) {
    return r.command == REQ_FIRMWARE ? Firmware(r.subOpcode) : Direct(r.command);
}

std::map<RequestKey, Answer> ScriptedSystem::DefaultSystemAnswers() {
    std::map<RequestKey, Answer> a;
    a[Direct(REQ_OS_INFO)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        EncodeOsInfo(OsInfo{OS_PLATFORM_NT, 5, 0, 2195, "Scripted OS"}, data);
        return RESULT_OK;
    };
    a[Direct(REQ_SYSTEM_INFO)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        SystemInfo info;
        info.memoryKb = SCRIPT_MEMORY_KB;
        info.processorCount = SCRIPT_PROCESSORS;
        // A 15-byte block has room for the first entry only and a 22-byte block for both; the
        // count in the head says two either way.
        info.processors = {ProcessorEntry{1, 6, 0, 8, 1}, ProcessorEntry{1, 15, 0, 2, 7}};
        EncodeSystemInfo(info, data);
        return RESULT_OK;
    };
    return a;
}

// The inner block ends the lock before SetSystems takes it again. Registration comes last, so the
// table never meets a half-filled script.
void ScriptedTransport::Install(std::string displayName, std::vector<ScriptedSystem> systems) {
    {
        std::lock_guard lock(S().mutex);
        S().displayName = std::move(displayName);
        S().handler = nullptr;
        S().enumerator = nullptr;
        S().observer = nullptr;
    }
    SetSystems(std::move(systems));
    RegisterTransport(&Entry);
}

void ScriptedTransport::SetSystems(std::vector<ScriptedSystem> systems) {
    std::lock_guard lock(S().mutex);
    S().systems = std::move(systems);
    ClearLocked();
}

void ScriptedTransport::Uninstall() {
    ResetTransportTable();
    std::lock_guard lock(S().mutex);
    S().systems.clear();
    S().handler = nullptr;
    S().enumerator = nullptr;
    S().observer = nullptr;
    ClearLocked();
}

// The open system and its handle stay, so requests get `result` and not RC_TRANSPORT_BAD_HANDLE.
void ScriptedTransport::DropSessions(ResultCode result) {
    std::lock_guard lock(S().mutex);
    S().dropped = result;
}

void ScriptedTransport::SetOpenResult(std::string_view system, ResultCode result) {
    std::lock_guard lock(S().mutex);
    for (ScriptedSystem& s : S().systems)
        if (s.name == system) s.openResult = result;
}

void ScriptedTransport::SetHandler(RecordHandler handler) {
    std::lock_guard lock(S().mutex);
    S().handler = std::move(handler);
}

void ScriptedTransport::SetEnumerator(Enumerator enumerator) {
    std::lock_guard lock(S().mutex);
    S().enumerator = std::move(enumerator);
}

void ScriptedTransport::SetRequestObserver(std::function<void(const ScriptedRequest&)> observer) {
    std::lock_guard lock(S().mutex);
    S().observer = std::move(observer);
}

std::vector<ScriptedRequest> ScriptedTransport::Requests() {
    std::lock_guard lock(S().mutex);
    return S().requests;
}

std::vector<ScriptedOpen> ScriptedTransport::Opens() {
    std::lock_guard lock(S().mutex);
    return S().opens;
}

std::vector<std::string> ScriptedTransport::Enumerates() {
    std::lock_guard lock(S().mutex);
    return S().enumerates;
}

// Unlike ClearLocked, this keeps the open system and a dropped session's result, so a test can
// clear the log in mid-session.
void ScriptedTransport::ClearLog() {
    std::lock_guard lock(S().mutex);
    S().requests.clear();
    S().opens.clear();
    S().enumerates.clear();
}

std::vector<ScriptedRequest> RequestsWith(uint32_t subOpcode) {
    std::vector<ScriptedRequest> out;
    // The service is compared too, since block requests carry sub-opcode 0 and would otherwise
    // match a search for 0.
    for (const ScriptedRequest& r : ScriptedTransport::Requests())
        if (r.command == REQ_FIRMWARE && r.service == SVC_FIRMWARE_REQUEST && r.subOpcode == subOpcode)
            out.push_back(r);
    return out;
}

}  // namespace ctrlaccess::testing
