/*
 * Plays a whole transport from memory: a list of systems, each with controllers whose replies are
 * functions looked up by request key. Install fills the shared state and registers Entry, which
 * hands the table its list, open, close, count and request functions. Open selects one system, and
 * Count and Request then work only with the handle it gave. Request logs what was sent before it
 * looks for an answer, so tests can check both the result and the traffic. BuildController
 * supplies a full set of default answers, which a test can replace one by one.
 */
#include "model/tests/scripted_transport.h"

#include <algorithm>
#include <mutex>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/system_records.h"
#include "access/transport_table.h"

namespace model::testing {

namespace {

using namespace ctrlaccess;

// The mutex guards all the other fields and is not recursive, so a function that holds it must not
// call another that takes it. Only one system is open at a time; opening another one makes the
// earlier handle stale.
struct State {
    std::mutex mutex;
    std::string displayName;
    std::vector<ScriptedSystem> systems;
    int open = -1;  // index of the open system
    std::vector<ScriptedRequest> requests;
    std::vector<ScriptedOpen> opens;
};

State& S() {
    static State state;
    return state;
}

// The handle of a system is 100 plus its index, so the third system gets 102 and a bare small
// index does not pass for a handle.
constexpr SystemHandle kHandleBase = 100;

// The first entry carries the wanted name in, and an empty name lists every system. On entry count
// is the room the caller allows, on return the number filled. No match is still a success, with
// count 0.
ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    std::lock_guard lock(S().mutex);
    // The name is copied because the loop clears entries[0], where it lies, before later systems
    // are compared with it.
    const std::string wanted(entries.empty() ? std::string_view{} : entries[0].Name());
    size_t n = 0;
    for (const ScriptedSystem& s : S().systems) {
        if (!wanted.empty() && s.name != wanted) continue;
        // Both limits apply: with 8 entries and a count of 2, two are filled.
        if (n >= entries.size() || n >= count) break;
        entries[n] = SystemEntry{};
        entries[n].localFlag = s.local ? 1 : 0;
        entries[n].answeredFlag = s.answered ? 1 : 0;
        entries[n].SetName(s.name);
        ++n;
    }
    count = static_cast<uint32_t>(n);
    return RESULT_OK;
}

ResultCode Open(std::string_view name, uint8_t& access, SystemHandle& handle, std::string_view user,
                std::string_view password) {
    std::lock_guard lock(S().mutex);
    // Logged before anything can fail, so refused opens and unknown names are recorded too.
    S().opens.push_back({std::string(name), std::string(user), std::string(password)});
    handle = NO_SYSTEM;
    // The system opened before is let go first, so a failed open leaves none open and no old
    // handle works.
    S().open = -1;
    for (size_t i = 0; i < S().systems.size(); ++i) {
        if (S().systems[i].name != name) continue;
        // The first system of that name decides. Its scripted failure is returned with the handle
        // still at NO_SYSTEM.
        if (S().systems[i].openResult != RESULT_OK) return S().systems[i].openResult;
        S().open = static_cast<int>(i);
        handle = kHandleBase + static_cast<SystemHandle>(i);
        access = 0;
        return RESULT_OK;
    }
    return RC_TRANSPORT_BAD_HANDLE;
}

ResultCode Close(SystemHandle handle) {
    std::lock_guard lock(S().mutex);
    if (handle == NO_SYSTEM) return RC_TRANSPORT_BAD_HANDLE;
    S().open = -1;
    return RESULT_OK;
}

// The caller must hold the mutex. With index 1 open only handle 101 is accepted. The pointer leads
// into the list of systems and is good only until the list is replaced.
ScriptedSystem* OpenSystem(SystemHandle handle) {
    const int i = S().open;
    if (i < 0 || handle != kHandleBase + i) return nullptr;
    return &S().systems[static_cast<size_t>(i)];
}

ResultCode Count(SystemHandle handle, uint32_t& count) {
    std::lock_guard lock(S().mutex);
    ScriptedSystem* s = OpenSystem(handle);
    if (s == nullptr) return RC_TRANSPORT_BAD_HANDLE;
    count = static_cast<uint32_t>(s->controllers.size());
    return RESULT_OK;
}

// Answers are searched for in a fixed order: those of the addressed controller, then, for
// controller 0 only, those of the system. That is how a system without controllers still answers
// for its operating system and memory.
ResultCode Request(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    // The answers run without the lock so that they may be slow or look at the log.
    Answer answer;
    ScriptedRequest request;
    {
        std::lock_guard lock(S().mutex);
        ScriptedSystem* s = OpenSystem(handle);
        if (s == nullptr) return RC_TRANSPORT_BAD_HANDLE;
        request.system = s->name;
        request.controller = controller;
        request.command = record.command;
        request.requestClass = record.requestClass;
        std::span<uint8_t> data = record.data;
        if (record.command == REQ_FIRMWARE) {
            // In a firmware request the record's data holds the request body, so the payload the
            // answer works on is block1. Other requests carry their payload in data itself.
            const FirmwareRequest body = FirmwareRequest::FromBytes(record.data);
            request.subOpcode = body.SubOpcode();
            request.parameter = body.Parameter();
            request.address = body.Address();
            data = record.block1;
        } else {
            request.parameter = record.parameter;
        }
        // The bytes are copied before the answer writes into the same buffer, so the log shows
        // what was sent and not the reply.
        request.data.assign(data.begin(), data.end());
        S().requests.push_back(request);

        const RequestKey key = KeyOf(request);
        if (controller < s->controllers.size()) {
            auto& answers = s->controllers[controller].answers;
            // The answer is copied out of the map, so it stays usable after the lock is released
            // even if the systems are replaced meanwhile.
            if (auto it = answers.find(key); it != answers.end()) answer = it->second;
        }
        if (!answer && controller == 0) {
            if (auto it = s->systemAnswers.find(key); it != s->systemAnswers.end()) answer = it->second;
        }
        if (!answer) {
            // The status tells a controller number the system does not have from a controller that
            // has no script for this request.
            if (controller >= s->controllers.size()) return RC_TRANSPORT_BAD_HANDLE;
            return record.command == REQ_FIRMWARE ? SCRIPT_UNANSWERED : RC_TRANSPORT_NOT_SUPPORTED;
        }
    }
    std::span<uint8_t> data = record.command == REQ_FIRMWARE ? record.block1 : record.data;
    // The parameter goes in by reference, which is how ReplyParameter returns its value.
    return answer(request, data, record.parameter);
}

ResultCode Entry(uint32_t code, void* argument) {
    switch (code) {
        case TRANSPORT_START:
        case TRANSPORT_STOP:
        case TRANSPORT_SESSION_NAME: return RESULT_OK;
        case TRANSPORT_DESCRIBE: {
            auto* d = static_cast<TransportDescriptor*>(argument);
            // The size is checked before any field is written, so a caller with a different
            // descriptor layout is refused and its memory left alone.
            if (d == nullptr || d->size != TRANSPORT_DESCRIPTOR_SIZE) return RC_TRANSPORT_BAD_HANDLE;
            // The descriptor borrows this text; the pointer holds only until the next Install
            // replaces the name.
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

// Copies the shorter of the two lengths: a reply that is too long is cut, and buffer bytes beyond
// a short reply keep what the request put there.
void CopyOver(std::span<uint8_t> data, std::span<const uint8_t> bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
}

std::vector<uint8_t> Record(size_t size) { return std::vector<uint8_t>(size, 0); }

// The channel description: the head asks for no entry (the count only), one channel, or a
// range of channels.
Answer ChannelDescription(const ControllerScript& script) {
    if (!script.describedChannels.has_value()) return Fail(0x01000007);
    const uint8_t channels = *script.describedChannels;
    const uint8_t kind = script.describedKind;
    // The two values are captured by copy because the answer outlives the script it was built
    // from.
    return [channels, kind](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) -> ResultCode {
        if (data.size() < CHANNEL_DESCRIPTION_HEAD_SIZE) return 0x01000006;
        // The count is written before the entries, so a request for no entry still gets it.
        data[7] = channels;
        const uint8_t wanted = data[4];
        const uint8_t first = data[5];
        for (uint8_t i = 0; i < wanted; ++i) {
            const size_t at = CHANNEL_DESCRIPTION_HEAD_SIZE + CHANNEL_ENTRY_SIZE * i;
            // Checked for each entry, so a buffer with room for two of three wanted entries has
            // two written and then fails.
            if (at + CHANNEL_ENTRY_SIZE > data.size()) return 0x01000006;
            // The range starts at the channel asked for: first 2 and wanted 3 describe channels 2,
            // 3 and 4, with 0x7002 to 0x7004 in their last word.
            const auto ch = static_cast<uint8_t>(first + i);
            PutU32(data, at, ScriptedChannelAddress(ch));
            data[at + 4] = kind;
            data[at + 5] = ch;
            PutU16(data, at + 6, static_cast<uint16_t>(0x7000 + ch));
        }
        return RESULT_OK;
    };
}

}  // namespace

// The answer owns its bytes and can be called again and again. It succeeds even when the buffer is
// too short for them.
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

// The payload and the parameter are left as the request had them.
Answer Fail(ResultCode result) {
    return [result](const ScriptedRequest&, std::span<uint8_t>, uint32_t&) { return result; };
}

RequestKey Direct(uint16_t command) { return RequestKey{command, 0}; }
RequestKey Firmware(uint32_t subOpcode) { return RequestKey{REQ_FIRMWARE, subOpcode}; }
// Firmware requests are told apart by sub-opcode, others by command alone. Parameter and address
// are not in the key, so an answer that depends on them must read them from the request.
RequestKey KeyOf(const ScriptedRequest& r) {
    return r.command == REQ_FIRMWARE ? Firmware(r.subOpcode) : Direct(r.command);
}

// The answers stand in a plain map, so a test can overwrite any of them after the call, for
// example with Fail.
ScriptedController BuildController(const ControllerScript& script) {
    ScriptedController c;
    auto& a = c.answers;
    a[Direct(REQ_DRIVER_VERSION)] = ReplyParameter(script.driverVersion);

    std::vector<uint8_t> identity = Record(CONTROLLER_IDENTITY_SIZE);
    PutU16(identity, 0, script.pciLocation);
    identity[2] = script.typeCode;
    PutU16(identity, 4, script.subtype);
    PutU16(identity, 10, script.identityWord1);
    PutU16(identity, 12, script.identityWord2);
    PutU16(identity, 14, script.identityWord3);
    a[Direct(REQ_CONTROLLER_IDENTITY)] = Reply(identity);

    std::vector<uint8_t> parameters = Record(CONTROLLER_PARAMETERS_SIZE);
    PutU32(parameters, 0, script.firmwareVersion);
    PutU32(parameters, 4, script.cacheOn);
    PutU32(parameters, 8, script.delayedWrite);
    a[Firmware(0x4)] = Reply(parameters);

    a[Firmware(0x15)] = Reply({script.capabilities.begin(), script.capabilities.end()});

    std::vector<uint8_t> info = Record(84);
    PutU32(info, 0, 0x00C0FFEE);
    PutU32(info, 8, script.processorCode);
    PutU32(info, 12, 32u << 20);
    info[18] = script.infoChannels;
    info[19] = script.infoFlag;
    PutU32(info, 24, script.firmwareBuild);
    PutU32(info, 28, script.firmwareSuffix);
    // The name gets the 84 - 32 = 52 bytes left in the block; a longer one is cut, and one of 52
    // or more leaves no zero at the end.
    std::copy_n(script.name.begin(), std::min<size_t>(script.name.size(), 84 - 32), info.begin() + 32);
    a[Firmware(0x28)] = Reply(info);

    a[Firmware(0x5D)] = ChannelDescription(script);

    std::vector<uint8_t> board = Record(236);  // the last byte is left as the request set it
    PutU32(board, 20, 0x0000A5A5);
    PutU32(board, 36, 1000000);
    const std::string boardText = "BOARD-TEXT";
    std::copy(boardText.begin(), boardText.end(), board.begin() + 40);
    const std::string stem = "FW2000";
    std::copy(stem.begin(), stem.end(), board.begin() + 220);
    a[Firmware(0x5F)] = Reply(board);

    // The settings blocks come back with a version word and a recognisable byte.
    auto settings = [](uint8_t mark) -> Answer {
        // Writes into the request's own block and leaves the other bytes alone. The block must
        // have at least 13 bytes, as byte 12 is written unchecked.
        return [mark](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
            PutU32(data, 4, 0x50001);
            data[12] = mark;
            return RESULT_OK;
        };
    };
    a[Firmware(0x29)] = settings(1);
    a[Firmware(0x2A)] = settings(2);

    a[Firmware(0x4E)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        data[4] = static_cast<uint8_t>(0x40 + data[0]);  // tells the two selectors apart
        return RESULT_OK;
    };
    a[Firmware(0x2000002F)] = Reply({0x78, 0x56, 0x34, 0x12});

    // For address 0x00020000 byte 5 becomes 5 + 2 = 7, so a byte copied to the wrong place or
    // taken from the wrong channel shows.
    a[Firmware(0x2000003E)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        // Byte k + 1 holds k + the channel's address bits 16-23, so each byte shows where it lands.
        for (size_t k = 1; k < data.size(); ++k) data[k] = static_cast<uint8_t>(k + (r.address >> 16));
        data[0] = 0xEE;  // the firmware's own channel number; the caller's comes back
        return RESULT_OK;
    };
    a[Firmware(0x20000080)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        PutU32(data, 0, r.address);
        return RESULT_OK;
    };
    // The inverted address keeps this reply distinct from that of 0x20000080: 0x00010000 comes
    // back as 0xFFFEFFFF.
    a[Firmware(0x20000081)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
        PutU32(data, 0, r.address ^ 0xFFFFFFFF);
        return RESULT_OK;
    };

    a[Firmware(0x31)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        data[8] = static_cast<uint8_t>(0x80 | data[4]);  // echoes the parameter set asked for
        return RESULT_OK;
    };
    a[Firmware(0x20023)] = Reply({0x00, 0x00, 0x03, 0x00, 2, 0, 0, 0, 9, 0, 0, 0});
    a[Firmware(0x6E)] = Reply({1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    return c;
}

// These belong to the system and not to a controller, and Request serves them under controller
// number 0.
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
        info.processors = {ProcessorEntry{1, 6, 0, 8, 1}, ProcessorEntry{1, 15, 0, 2, 7}};
        EncodeSystemInfo(info, data);
        return RESULT_OK;
    };
    return a;
}

void ScriptedTransport::Install(std::string displayName, std::vector<ScriptedSystem> systems) {
    {
        std::lock_guard lock(S().mutex);
        S().displayName = std::move(displayName);
        S().systems = std::move(systems);
        S().open = -1;
        S().requests.clear();
        S().opens.clear();
    }
    // Registered last and without the lock: the name is in place when Entry is asked to describe
    // itself, and a transport function called from here could still take the mutex.
    RegisterTransport(&Entry);
}

// Resets the whole transport table, not only this entry, before the systems are cleared.
void ScriptedTransport::Uninstall() {
    ResetTransportTable();
    std::lock_guard lock(S().mutex);
    S().systems.clear();
    S().open = -1;
    S().requests.clear();
    S().opens.clear();
}

// Returns a copy, so the caller can walk it while further requests are logged. An answer may call
// this as well, since it runs without the lock.
std::vector<ScriptedRequest> ScriptedTransport::Requests() {
    std::lock_guard lock(S().mutex);
    return S().requests;
}

std::vector<ScriptedOpen> ScriptedTransport::Opens() {
    std::lock_guard lock(S().mutex);
    return S().opens;
}

// Clears only the two logs; the systems and the open handle stay, so a connected host can go on.
void ScriptedTransport::ClearLog() {
    std::lock_guard lock(S().mutex);
    S().requests.clear();
    S().opens.clear();
}

}  // namespace model::testing
