#pragma once
// Start-up's reconnect: the transport, machine and controller used last time (profile section
// Controller), unless the command line names others.

#include <functional>
#include <optional>
#include <string>

#include "model/session.h"
#include "platform/gui/profile_file.h"

namespace guiconsole {

class CConsoleCommandLineInfo;

struct ReconnectRequest {
    std::string protocol;
    std::string address;
    std::string userName;
    int mnameFlag = 0;
    int ctrNo = -1;
};

struct Credentials {
    std::string userName;
    std::string password;
};

// What to reconnect to, from the command line first and the profile second.
ReconnectRequest ReconnectRequestFrom(const CConsoleCommandLineInfo& commandLine, const ProfileFile& profile);

// Asks for a login to a machine that needs one (the user name preset); nullopt: cancelled.
using LoginPrompt = std::function<std::optional<Credentials>(const std::string& userName)>;

// Selects the transport, host and controller of the request in the session (SelectedTransport,
// SelectedHost, SelectedController) as far as they are found; a controller is selected only
// when its rescan succeeds. Without a prompt, a machine that needs a login is not connected.
void Reconnect(model::CSession& session, const ReconnectRequest& request, const LoginPrompt& prompt);

// Writes the selection to section Controller (never the password).
bool WriteConnection(ProfileFile& profile);

}  // namespace guiconsole
