/*
 * Carries the selected transport, host and controller from one run to the next.
 * ReconnectRequestFrom merges the command line with the profile, Reconnect walks down from
 * transport to host to controller, and WriteConnection stores the selection at exit. The walk sets
 * each Selected global as soon as its level is found, so a failure lower down keeps the levels
 * above it.
 */
#include "guiconsole/app/reconnect.h"

#include "guiconsole/app/console_command_line_info.h"
#include "guiconsole/shared/app_globals.h"
#include "model/controller/child_index.h"
#include "model/fixed_text.h"

namespace guiconsole {

namespace {
constexpr char kControllerSection[] = "Controller";
}

ReconnectRequest ReconnectRequestFrom(const CConsoleCommandLineInfo& commandLine, const ProfileFile& profile) {
    ReconnectRequest r;
    // A command line value wins over the stored one, each on its own: a machine given without a
    // protocol is looked up on the stored protocol.
    r.protocol =
        !commandLine.protocol.empty() ? commandLine.protocol : profile.GetString(kControllerSection, "Protocol");
    r.address = !commandLine.machine.empty() ? commandLine.machine : profile.GetString(kControllerSection, "Address");
    r.userName = profile.GetString(kControllerSection, "UserName");
    // Counts only when the command line itself names Sockets: a machine with a dot in it gives 1,
    // one without gives 0. A protocol taken from the profile uses the stored flag.
    if (commandLine.protocol == "Sockets") r.mnameFlag = commandLine.machine.find('.') != std::string::npos ? 1 : 0;
    else r.mnameFlag = profile.GetInt(kControllerSection, "MnameFlag", 0) != 0 ? 1 : 0;
    r.ctrNo = profile.GetInt(kControllerSection, "CtrNo", -1);
    return r;
}

void Reconnect(model::CSession& session, const ReconnectRequest& request, const LoginPrompt& prompt) {
    model::CTransport* transport = nullptr;
    for (auto& t : session.transports)
        if (t.Name() == request.protocol) {
            transport = &t;
            break;
        }
    if (!transport) return;
    // The Selected pointers refer to elements of the session's own lists and own nothing.
    SelectedTransport = transport;

    // A failed list leaves no host, which ends the reconnect below.
    if (request.mnameFlag == 1) static_cast<void>(transport->ListHosts(request.address));
    else static_cast<void>(transport->ListHosts());  // a failed list leaves no host, which ends the reconnect below
    model::CHost* host = nullptr;
    for (auto& h : transport->hosts)
        if (h.Name() == request.address) {
            host = &h;
            break;
        }
    if (!host) return;
    SelectedHost = host;

    if (host->info.loginRequired) {
        // A missing prompt and a cancelled dialog both give no credentials, so no login is tried.
        std::optional<Credentials> login = prompt ? prompt(request.userName) : std::nullopt;
        // A failed login leaves no controller, which ends the reconnect below.
        if (login) static_cast<void>(host->Login(login->userName, login->password));
    } else {
        // A failed connect leaves no controller, which ends the reconnect below.
        static_cast<void>(host->ConnectNoLogin());
    }

    model::CController* chosen = model::ChildAt(host->controllers, request.ctrNo);
    if (!chosen) return;
    SelectedController = chosen;
    // A controller that cannot be scanned is dropped again, while its host stays selected.
    if (!SelectedController->Rescan()) SelectedController = nullptr;
}

bool WriteConnection(ProfileFile& profile) {
    // Each later write stands before "&& ok", so one failure does not skip the rest, yet the
    // result stays false.
    bool ok = profile.Write(kControllerSection, "Protocol", SelectedTransport ? SelectedTransport->Name() : "");
    ok =
        profile.WriteInt(kControllerSection, "MnameFlag", SelectedTransport ? int(SelectedTransport->flags & 1u) : 0) &&
        ok;
    ok = profile.Write(kControllerSection, "Address", SelectedHost ? SelectedHost->Name() : "") && ok;
    ok = profile.Write(kControllerSection, "UserName",
                       SelectedHost ? model::FixedTextView(SelectedHost->userName) : "") &&
         ok;
    ok = profile.WriteInt(kControllerSection, "CtrNo", SelectedController ? SelectedController->number : -1) && ok;
    return ok;
}

}  // namespace guiconsole
