#pragma once
// dolvane as a program of its own, serving one machine directory on a loopback address
// unique to this process and a free port, started and stopped under svcctl. Its users:
// "admin" with the password "Secret" (full access) and "viewer" with "Look" (read-only).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/run_program.h"

namespace sockets_e2e {

inline constexpr char kAdmin[] = "admin";
inline constexpr char kAdminPassword[] = "Secret";
inline constexpr char kViewer[] = "viewer";
inline constexpr char kViewerPassword[] = "Look";

class RemoteDolvane {
public:
    RemoteDolvane() = default;
    ~RemoteDolvane() { Stop(); }
    RemoteDolvane(const RemoteDolvane&) = delete;
    RemoteDolvane& operator=(const RemoteDolvane&) = delete;

    // Seeds `directory` with `sample` (unless it holds a machine already and `seed` is
    // false), writes the users and the network file, installs and starts the service.
    bool Start(const std::filesystem::path& directory, std::string& error, bool seed = true);
    // Stops the service (bounded), and kills its program when it does not stop.
    void Stop();

    const std::string& Address() const { return address_; }
    uint16_t Port() const { return port_; }
    // A line of a hosts file naming this machine.
    std::string HostsLine(std::string_view names) const;
    // A tool of the build, run on this machine's directory.
    raidsuite::testing::ProgramResult Tool(std::vector<std::string> argv) const;

private:
    std::filesystem::path directory_;
    std::string address_;
    uint16_t port_ = 0;
    bool running_ = false;
};

// A loopback address no other process of the tests uses at the same time: its second
// and third bytes come from the process id, its last from a counter.
std::string UniqueLoopbackAddress();

}  // namespace sockets_e2e
