/*
 * Puts a transport with one system into the transport table and lets a test's function answer its
 * requests. Install stores the function, registers Entry and connects. From then on each request
 * with the right handle is decoded by Request, logged, and passed to the function, which writes
 * its reply straight into the caller's record. Answer, log and controller count sit in one shared
 * state behind a mutex, so Uninstall must clear them between tests.
 */
#include "model/tests/fixture_transport.h"

#include <mutex>
#include <string>

#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/transport_table.h"

namespace model::testing {

namespace {

using namespace ctrlaccess;

// The one handle that Open gives out. Count and Request refuse any other.
constexpr SystemHandle kHandle = 7;
constexpr std::string_view kSystem = "fixture";

struct State {
    std::mutex mutex;
    FixtureAnswer answer;
    uint32_t controllers = 1;
    bool open = false;
    std::vector<FixtureRequest> requests;
};

// A local static is built on first use, so the state exists whenever a callback or test first
// needs it.
State& S() {
    static State state;
    return state;
}

ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    // On entry count is the room in the list and on return the number of entries filled in. With
    // no room, nothing is written and 0 is reported.
    if (entries.empty() || count == 0) {
        count = 0;
        return RESULT_OK;
    }
    entries[0] = SystemEntry{};
    entries[0].localFlag = 1;
    entries[0].answeredFlag = 1;
    entries[0].SetName(kSystem);
    count = 1;
    return RESULT_OK;
}

ResultCode Open(std::string_view name, uint8_t& access, SystemHandle& handle, std::string_view, std::string_view) {
    std::lock_guard lock(S().mutex);
    if (name != kSystem) return RC_TRANSPORT_BAD_HANDLE;
    S().open = true;
    access = 0;
    handle = kHandle;
    return RESULT_OK;
}

ResultCode Close(SystemHandle) {
    std::lock_guard lock(S().mutex);
    S().open = false;
    return RESULT_OK;
}

ResultCode Count(SystemHandle handle, uint32_t& count) {
    if (handle != kHandle) return RC_TRANSPORT_BAD_HANDLE;
    std::lock_guard lock(S().mutex);
    count = S().controllers;
    return RESULT_OK;
}

ResultCode Request(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    if (handle != kHandle) return RC_TRANSPORT_BAD_HANDLE;
    FixtureRequest r;
    r.controller = controller;
    r.command = record.command;
    r.requestClass = record.requestClass;
    // The view that the answer will fill: the record's data for direct requests, and block1 for
    // firmware requests, whose data holds the request body instead.
    std::span<uint8_t> data = record.data;
    if (record.command == REQ_FIRMWARE) {
        const FirmwareRequest body = FirmwareRequest::FromBytes(record.data);
        r.service = body.Service();
        r.parameter = body.Parameter();
        // The body is read in one of two ways, by sub-opcode and address or by drive and block
        // range. The fields of the other way stay 0 in the log.
        if (r.service == SVC_FIRMWARE_REQUEST) {
            r.subOpcode = body.SubOpcode();
            r.address = body.Address();
        } else {
            r.hostDrive = body.HostDrive();
            r.firstBlock = body.FirstBlock();
            r.blockCount = body.BlockCount();
        }
        data = record.block1;
    } else {
        r.parameter = record.parameter;
    }
    // Copied before the answer runs, because the answer overwrites the same bytes and the log must
    // keep what was sent.
    r.data.assign(data.begin(), data.end());
    FixtureAnswer answer;
    {
        // The lock ends before the answer is called. The mutex is not recursive, so an answer that
        // calls Requests or ClearLog would otherwise block itself.
        std::lock_guard lock(S().mutex);
        S().requests.push_back(r);
        answer = S().answer;
    }
    if (!answer) return RC_TRANSPORT_NOT_SUPPORTED;
    return answer(r, data, record.parameter);
}

ResultCode Entry(uint32_t code, void* argument) {
    switch (code) {
        case TRANSPORT_START:
        case TRANSPORT_STOP:
        case TRANSPORT_SESSION_NAME: return RESULT_OK;
        case TRANSPORT_DESCRIBE: {
            auto* d = static_cast<TransportDescriptor*>(argument);
            // The size must match before any field is written, since the argument arrives as an
            // untyped pointer.
            if (d == nullptr || d->size != TRANSPORT_DESCRIPTOR_SIZE) return RC_TRANSPORT_BAD_HANDLE;
            d->displayName = "(Fixture)";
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

}  // namespace

void FixtureTransport::Install(FixtureAnswer answer, uint32_t controllers) {
    {
        // The answer has to be in place before the connect below, which may already send requests.
        // The braces release the lock first, because Open takes it too.
        std::lock_guard lock(S().mutex);
        S().answer = std::move(answer);
        S().controllers = controllers;
        S().requests.clear();
    }
    RegisterTransport(&Entry);
    (void)ConnectSystem(kIndex, kSystem, "", "");
    // Drops whatever connecting has logged, so a test sees its own requests from the first entry
    // on.
    ClearLog();
}

void FixtureTransport::Uninstall() {
    // Runs before the lock is taken, since Close locks the same mutex.
    ResetTransportTable();
    std::lock_guard lock(S().mutex);
    S().answer = nullptr;
    S().requests.clear();
    S().open = false;
}

std::vector<FixtureRequest> FixtureTransport::Requests() {
    std::lock_guard lock(S().mutex);
    return S().requests;
}

void FixtureTransport::ClearLog() {
    std::lock_guard lock(S().mutex);
    S().requests.clear();
}

std::vector<FixtureRequest> RequestsWith(uint32_t subOpcode) {
    std::vector<FixtureRequest> out;
    for (const FixtureRequest& r : FixtureTransport::Requests())
        if (r.command == REQ_FIRMWARE && r.service == SVC_FIRMWARE_REQUEST && r.subOpcode == subOpcode) out.push_back(r);
    return out;
}

}  // namespace model::testing
