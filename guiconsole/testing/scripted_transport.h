#pragma once
// "Sockets (test)": a transport for the loadable entry of the transport table whose hosts,
// logins and controllers a test sets. Its controllers are the simulated controllers of the
// machine (controller k of a host is the local controller the script names), so requests
// get real answers without a network.

#include <string>
#include <vector>

namespace scripted {

inline constexpr char kName[] = "Sockets (test)";

struct Host {
    std::string name;
    bool answered = true;
    std::string user = "admin";
    std::string password = "secret";
    std::vector<int> controllers = {0};  // local controller of each controller
};

// Puts the transport in entry 1 (access must be started) and sets its hosts.
void Install(std::vector<Host> hosts);
void SetHosts(std::vector<Host> hosts);
// The server stopped and runs again: every request fails with `result` (a network code)
// until the next login.
void DropSessions(uint32_t result);
// The server stopped (`result`, a network code: no login reaches it) or runs again (0).
void SetOpenResult(const std::string& host, uint32_t result);
// The passwords of every open, in order.
std::vector<std::string> OpenPasswords();
// Every enumerate: the name it was asked for ("" for all).
std::vector<std::string> EnumerateRequests();

}  // namespace scripted
