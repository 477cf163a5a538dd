#include "recording_transport.h"

#include "access/testing/scripted_transport.h"

namespace ctrlaccess::testing {

namespace {

std::vector<RecordedRequest> gRequests;
std::vector<std::string> gLookups;
uint32_t gEnumerateCount = 1;

// Names "host0", "host1", ... as far as the room goes; the count is the one the test set.
ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    gLookups.emplace_back(entries.empty() ? "" : std::string(entries[0].Name()));
    for (size_t i = 0; i < entries.size() && i < count; ++i) {
        entries[i] = SystemEntry{};
        entries[i].answeredFlag = 1;
        entries[i].SetName("host" + std::to_string(i));
    }
    count = gEnumerateCount;
    return RESULT_OK;
}

void Keep(const ScriptedRequest& request) {
    RecordedRequest r;
    r.controller = request.controller;
    r.record = request.record;
    r.data = request.recordData;
    if (request.command == REQ_FIRMWARE) {
        r.body = request.body;
        r.block1 = request.data;
    }
    gRequests.push_back(std::move(r));
}

}  // namespace

ResultCode RecordingTransport::Install(const std::string& displayName) {
    gRequests.clear();
    gLookups.clear();
    gEnumerateCount = 1;
    ScriptedSystem local;
    local.name = LOCAL_SYSTEM_NAME;
    local.overLocal = true;
    local.localControllers = true;
    ScriptedTransport::Install(displayName, {local});
    ScriptedTransport::SetEnumerator(&Enumerate);
    ScriptedTransport::SetRequestObserver(&Keep);
    return ConnectSystem(1, LOCAL_SYSTEM_NAME, "", "");
}

std::vector<RecordedRequest>& RecordingTransport::Requests() { return gRequests; }
void RecordingTransport::SetHandler(Handler handler) { ScriptedTransport::SetHandler(std::move(handler)); }
std::vector<std::string>& RecordingTransport::LookedUpNames() { return gLookups; }
uint32_t& RecordingTransport::EnumerateCount() { return gEnumerateCount; }

}  // namespace ctrlaccess::testing
