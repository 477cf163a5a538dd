/*
 * Translates the short host descriptions of the tests into the systems of the access layer's
 * scripted transport and passes the other calls through to it. Install and SetHosts share that
 * translation, so both describe hosts in the same way.
 */
#include "guiconsole/testing/scripted_transport.h"

#include "access/testing/scripted_transport.h"

namespace scripted {
namespace {

using ctrlaccess::testing::ScriptedSystem;
using ctrlaccess::testing::ScriptedTransport;

std::vector<ScriptedSystem> Systems(const std::vector<Host>& hosts) {
    std::vector<ScriptedSystem> systems;
    for (const Host& h : hosts) {
        // The reference is used up before the next emplace_back, which may move the elements.
        ScriptedSystem& s = systems.emplace_back();
        s.name = h.name;
        s.answered = h.answered;
        s.login = ctrlaccess::testing::ScriptedOpen{h.name, h.user, h.password};
        s.overLocal = true;
        // The position in the list is the controller's number on the host, the value the local
        // controller that answers for it.
        for (int local : h.controllers) s.controllers.emplace_back().local = uint16_t(local);
    }
    return systems;
}

}  // namespace

void Install(std::vector<Host> hosts) { ScriptedTransport::Install(kName, Systems(hosts)); }

void SetHosts(std::vector<Host> hosts) { ScriptedTransport::SetSystems(Systems(hosts)); }

void DropSessions(uint32_t result) { ScriptedTransport::DropSessions(result); }

void SetOpenResult(const std::string& host, uint32_t result) { ScriptedTransport::SetOpenResult(host, result); }

std::vector<std::string> OpenPasswords() {
    std::vector<std::string> out;
    for (const ctrlaccess::testing::ScriptedOpen& o : ScriptedTransport::Opens()) out.push_back(o.password);
    return out;
}

std::vector<std::string> EnumerateRequests() { return ScriptedTransport::Enumerates(); }

}  // namespace scripted
