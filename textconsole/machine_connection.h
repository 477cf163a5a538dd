#pragma once
// The choice of the machine to work on. With the local transport alone and one local
// system, no dialog is shown and the local machine is taken at once.

#include <optional>
#include <string>

#include "textconsole/console_model.h"

namespace textconsole {

inline constexpr const char* kLocalSystemName = "Local_Sys";
inline constexpr const char* kSocketsTransportName = "Sockets";

// The connected machine, or null when the user gave up (or nothing could be reached).
ConsoleHost* ConnectToMachine(ConsoleSession& session);
// The only transport at once; otherwise a menu (F10 changes the colours). Null for Esc.
ConsoleTransport* SelectInterface(ConsoleSession& session);
// The only host at once; otherwise a menu in which hosts that did not answer are disabled.
ConsoleHost* SelectMachine(ConsoleTransport& transport);

inline constexpr int kProtocolTcpIp = 0;
inline constexpr int kProtocolIpxSpx = 1;
// kProtocolTcpIp, kProtocolIpxSpx, or -1 for Esc.
int SelectProtocol();
// The machine name or address typed; nothing for Esc or an empty entry.
std::optional<std::string> AskRemoteAddress();
// The title of the login box: a name is cut at its first '.', a numeric address shown whole.
std::string LoginTitle(const char* machineName);
// Asks the user name, then the password (shown as '*'); false for Esc at either.
bool AskLogin(std::string& user, std::string& password, const char* machineName);

// How access is opened anew: the host's controllers built again (the controller menu reads
// its controller again), or kept for the screens that still work on them.
enum class Reopening { Rebuild, Keep };

// Opens access to the connected machine anew: a local one at once, a remote one with a new
// login (name and password asked again). False when the user gave up or it failed.
bool ReopenAccess(ConsoleHost& host, Reopening how = Reopening::Rebuild);

}  // namespace textconsole
