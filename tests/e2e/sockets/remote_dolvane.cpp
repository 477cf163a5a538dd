/*
 * Sets up a dolvane service on a machine directory by running the build's command line tools, and
 * takes it down again. Start picks an address and port, runs the registry and install steps in
 * order, writes the network file and only then asks svcctl to start the service. The steps all go
 * through Tool, which points each program at the stored directory, so that directory must be set
 * before the first one runs. The running flag ties Start to Stop and makes repeated stops
 * harmless.
 */
#include "remote_dolvane.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace sockets_e2e {

namespace {

constexpr char kServices[] = "HKLM\\SYSTEM\\CurrentControlSet\\Services";
constexpr auto kToolWait = std::chrono::seconds(30);

// The environment variable takes precedence over the directory built in at compile time.
std::string BinDirectory() {
    const char* bin = std::getenv("RAIDSUITE_BIN");
    return bin != nullptr ? bin : RAIDSUITE_BIN_DEFAULT;
}

// A port free on `address` right now.
uint16_t FreePort(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t length = sizeof a;
    uint16_t port = 0;
    // The port in the address is still zero, so bind lets the kernel choose one and getsockname
    // reads it back. If either fails the result stays 0, which Start reports as an error.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

std::string UniqueLoopbackAddress() {
    static std::atomic<unsigned> counter{0};
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(60 + pid % 150) + "." + std::to_string(1 + (pid / 150) % 254) + "." +
           std::to_string(2 + counter++ % 250);
}

// The first element must be a bare program name; it is replaced by its full path in this copy of
// the arguments.
raidsuite::testing::ProgramResult RemoteDolvane::Tool(std::vector<std::string> argv) const {
    argv[0] = BinDirectory() + "/" + argv[0];
    return raidsuite::testing::RunProgram(argv, {}, kToolWait, {{"RAIDSUITE_ROOT", directory_.string()}});
}

bool RemoteDolvane::Start(const std::filesystem::path& directory, std::string& error, bool seed) {
    directory_ = directory;
    std::filesystem::create_directories(directory_);
    address_ = UniqueLoopbackAddress();
    port_ = FreePort(address_);
    if (port_ == 0) {
        error = "no free port on " + address_;
        return false;
    }
    const std::string users = std::string(kServices) + "\\Ombrix\\Parameters\\IOCTLSrv";
    std::vector<std::vector<std::string>> steps;
    if (seed) steps.push_back({"ctrlsim", "init", "--sample", "default", "--force"});
    steps.push_back({"regtool", "create", std::string(kServices) + "\\zozarad"});
    const std::vector<std::vector<std::string>> table = {
        {"user_0", kAdmin, "passwd_0", kAdminPassword, "access_0", "0"},
        {"user_1", kViewer, "passwd_1", kViewerPassword, "access_1", "1"},
    };
    for (const auto& u : table) {
        steps.push_back({"regtool", "set", users, u[0], "sz", u[1]});
        steps.push_back({"regtool", "set", users, u[2], "sz", u[3]});
        steps.push_back({"regtool", "set", users, u[4], "dword", u[5]});
    }
    steps.push_back({"dolvane", "-i"});
    // Stops at the first failing step. The message reads step[1], so a step needs at least two
    // elements.
    for (const auto& step : steps) {
        const auto r = Tool(step);
        if (r.exitCode != 0) {
            error = step[0] + " " + step[1] + ": " + r.out + r.err;
            return false;
        }
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // service starts.
    std::ofstream(directory_ / "network")
        << "# this machine's own address\naddress = " << address_ << "\nport = " << port_ << "\n";
    const auto started = Tool({"svcctl", "start", "Ombrix"});
    // Set before the outcome is checked, because Stop does nothing without it and a start that
    // failed halfway still has to be cleaned up.
    running_ = true;
    if (started.out.rfind("Ombrix: RUNNING", 0) != 0) {
        error = "svcctl start: " + started.out + started.err;
        Stop();
        return false;
    }
    return true;
}

void RemoteDolvane::Stop() {
    if (!running_) return;
    running_ = false;
    // The 10 second limit given to svcctl is well inside kToolWait, so svcctl can report its own
    // timeout and the kill can follow.
    if (Tool({"svcctl", "--timeout", "10", "stop", "Ombrix"}).exitCode != 0)
        Tool({"svcctl", "--timeout", "10", "kill", "Ombrix"});
}

std::string RemoteDolvane::HostsLine(std::string_view names) const {
    return address_ + ":" + std::to_string(port_) + " " + std::string(names) + "\n";
}

}  // namespace sockets_e2e
