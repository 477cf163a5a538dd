/*
 * Answers system enumeration and opening from a scripted list of hosts, while the requests
 * themselves go to the local transport. Entry hands the functions to the transport table; Open
 * checks the name and login, opens the local system behind the scenes, and Request forwards
 * through it. They share one static state holding a single open host, so a handle works only
 * between its Open and the next Close or SetHosts.
 */
#include "guiconsole/tests/scripted_transport.h"

#include <algorithm>

#include "access/local_transport.h"
#include "access/transport_table.h"

namespace scripted {
namespace {

using namespace ctrlaccess;

constexpr SystemHandle kFirstHandle = 100;

// `open` is the index of the open host, -1 for none; `local` is the local transport's handle
// behind it.
struct State {
    std::vector<Host> hosts;
    std::vector<std::string> enumerates;
    int open = -1;
    SystemHandle local = NO_SYSTEM;
};
State& S() {
    static State s;
    return s;
}

// A handle is 100 plus the host index. With host 1 open, 101 finds it, while 100 and 102 give
// null.
const Host* HostOf(SystemHandle handle) {
    const int i = handle - kFirstHandle;
    return i >= 0 && size_t(i) < S().hosts.size() && i == S().open ? &S().hosts[size_t(i)] : nullptr;
}

ResultCode Enumerate(std::span<SystemEntry> entries, uint32_t& count) {
    // The name must be read before the loop, which overwrites the first entry.
    const std::string asked = entries.empty() ? "" : std::string(entries[0].Name());
    S().enumerates.push_back(asked);
    uint32_t n = 0;
    for (const Host& h : S().hosts) {
        if (n >= std::min<size_t>(count, entries.size())) break;
        if (!asked.empty() && h.name != asked) continue;
        entries[n] = SystemEntry{};
        entries[n].answeredFlag = h.answered ? 1 : 0;
        entries[n].SetName(h.name);
        ++n;
    }
    count = n;
    return RESULT_OK;
}

ResultCode Open(std::string_view name, uint8_t& access, SystemHandle& handle, std::string_view user,
                std::string_view password) {
    const auto it = std::find_if(S().hosts.begin(), S().hosts.end(), [&](const Host& h) { return h.name == name; });
    if (it == S().hosts.end()) return RC_TRANSPORT_BAD_HANDLE;
    if (user != it->user || password != it->password) return RC_TRANSPORT_NOT_SUPPORTED;
    SystemHandle local = NO_SYSTEM;
    const ResultCode rc = LocalOpen(LOCAL_SYSTEM_NAME, access, local, "", "");
    // The shared state changes only once the local open has succeeded.
    if (rc != RESULT_OK) return rc;
    S().local = local;
    S().open = int(it - S().hosts.begin());
    handle = kFirstHandle + S().open;
    return RESULT_OK;
}

ResultCode Close(SystemHandle handle) {
    if (!HostOf(handle)) return RC_TRANSPORT_BAD_HANDLE;
    // Cleared first, so the handle is dead whatever LocalClose returns.
    S().open = -1;
    return LocalClose(S().local);
}

ResultCode ControllerCount(SystemHandle handle, uint32_t& count) {
    const Host* h = HostOf(handle);
    if (!h) return RC_TRANSPORT_BAD_HANDLE;
    count = uint32_t(h->controllers.size());
    return RESULT_OK;
}

ResultCode Request(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    const Host* h = HostOf(handle);
    if (!h) return RC_TRANSPORT_BAD_HANDLE;
    // Maps the host's controller number to a local one: with controllers {2, 0}, request 0 goes to
    // local 2. A number past the list, such as 5, is passed on unchanged.
    const uint16_t local = controller < h->controllers.size() ? uint16_t(h->controllers[controller]) : controller;
    return LocalRequest(S().local, local, record);
}

ResultCode Entry(uint32_t code, void* argument) {
    if (code != TRANSPORT_DESCRIBE) return RESULT_OK;
    auto* d = static_cast<TransportDescriptor*>(argument);
    d->displayName = kName;
    d->enumerate = &Enumerate;
    d->open = &Open;
    d->close = &Close;
    d->controllerCount = &ControllerCount;
    d->request = &Request;
    return RESULT_OK;
}

}  // namespace

void Install(std::vector<Host> hosts) {
    SetHosts(std::move(hosts));
    RegisterTransport(&Entry);
}

// Starts a new script: the recorded enumerations are dropped and handles given out earlier stop
// working.
void SetHosts(std::vector<Host> hosts) {
    S().hosts = std::move(hosts);
    S().enumerates.clear();
    S().open = -1;
}

const std::vector<std::string>& EnumerateRequests() { return S().enumerates; }

}  // namespace scripted
