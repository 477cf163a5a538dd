/*
 * Sets up the scripted transport for tests and logs what passes through it. Install empties the
 * logs, registers Enumerate and Keep as callbacks, then connects; afterwards Keep copies observed
 * requests and Enumerate notes the name asked for. The logs are shared by the whole process, and
 * the accessors return references to them, so Install also clears what a test still holds.
 */
#include "recording_transport.h"

#include "access/testing/scripted_transport.h"

namespace ctrlaccess::testing {

namespace {

std::vector<RecordedRequest> g_requests;
std::vector<std::string> g_lookups;
uint32_t g_enumerateCount = 1;

// Names "host0", "host1", ... as far as the room goes; the count is the one the test set.
ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    // Saved first, because the loop below overwrites this entry.
    g_lookups.emplace_back(entries.empty() ? "" : std::string(entries[0].Name()));
    // On entry count limits the fill; afterwards it reports the configured total, so room for 2
    // with a total of 5 fills two entries and returns 5.
    for (size_t i = 0; i < entries.size() && i < count; ++i) {
        entries[i] = SystemEntry{};
        entries[i].answeredFlag = 1;
        entries[i].SetName("host" + std::to_string(i));
    }
    count = g_enumerateCount;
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
    g_requests.push_back(std::move(r));
}

}  // namespace

ResultCode RecordingTransport::Install(const std::string& displayName) {
    g_requests.clear();
    g_lookups.clear();
    g_enumerateCount = 1;
    ScriptedSystem local;
    local.name = LOCAL_SYSTEM_NAME;
    local.overLocal = true;
    local.localControllers = true;
    ScriptedTransport::Install(displayName, {local});
    ScriptedTransport::SetEnumerator(&Enumerate);
    ScriptedTransport::SetRequestObserver(&Keep);
    return ConnectSystem(1, LOCAL_SYSTEM_NAME, "", "");
}

std::vector<RecordedRequest>& RecordingTransport::Requests() { return g_requests; }
void RecordingTransport::SetHandler(Handler handler) { ScriptedTransport::SetHandler(std::move(handler)); }
std::vector<std::string>& RecordingTransport::LookedUpNames() { return g_lookups; }
uint32_t& RecordingTransport::EnumerateCount() { return g_enumerateCount; }

}  // namespace ctrlaccess::testing
