// ipx_responder: runs the test file server or the remote-access server on the IPX segment
// of the machine directory (RAIDSUITE_ROOT) until SIGTERM, SIGINT or the time limit.
//
//   ipx_responder fileserver BINDERY_FILE [--seconds N]
//   ipx_responder remote ADDRESS:PORT [--status N] [--answer TEXT] [--seconds N]

#include <arpa/inet.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/usage.h"
#include "tests/e2e/ipx/responders.h"

namespace {

// A handler may safely write just this kind of object, so it sets a flag and leaves the cleanup to
// the loop in main.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: ipx_responder fileserver BINDERY_FILE [--seconds N]\n"
    "       ipx_responder remote ADDRESS:PORT [--status N] [--answer TEXT] [--seconds N]\n"
    "Runs on the IPX settings (file ipx) of the machine directory, until stopped or N seconds\n"
    "(default 600).\n";

int Usage() { return platform::machine::UsageError(kUsage); }

// Accepts plain decimal digits that use up the whole text: "12x" fails because parsing stops at
// the x, and empty text, signs and overflow fail as well. A number above `most` is still written
// to value, so callers must use value only after true.
bool Number(const std::string& text, unsigned& value, unsigned most) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value <= most;
}

bool Target(const std::string& text, ipx_test::RemoteAccessOptions& o) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    in_addr a{};
    unsigned port = 0;
    if (::inet_pton(AF_INET, text.substr(0, colon).c_str(), &a) != 1 || !Number(text.substr(colon + 1), port, 65535) ||
        port == 0)
        return false;
    o.targetAddress = ntohl(a.s_addr);
    o.targetPort = static_cast<uint16_t>(port);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return Usage();
    unsigned seconds = 600;
    ipx_test::RemoteAccessOptions options;
    // Options come in pairs of name and value after the role and its operand, so a name without a
    // value is a usage error.
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return Usage();
        unsigned value = 0;
        // A value out of range makes its condition false and falls through to the usage text, just
        // like an unknown option. --answer needs exactly 10 characters because the copy fills the
        // fixed array of 10 bytes.
        if (args[i] == "--seconds" && Number(args[i + 1], value, 86400)) {
            seconds = value;
        } else if (args[i] == "--status" && Number(args[i + 1], value, 65535)) {
            options.status = static_cast<uint16_t>(value);
        } else if (args[i] == "--answer" && args[i + 1].size() == 10) {
            std::copy(args[i + 1].begin(), args[i + 1].end(), options.discoverAnswer.begin());
        } else {
            return Usage();
        }
    }
    std::string error;
    const auto settings = platform::net::LoadIpxSettings(error);
    if (!settings) {
        std::fprintf(stderr, "ipx_responder: %s\n", error.c_str());
        return 1;
    }
    // Declared outside the branches so that the chosen server lives until main returns; its
    // destructor then stops and joins the threads.
    std::unique_ptr<ipx_test::FileServerResponder> fileServer;
    std::unique_ptr<ipx_test::RemoteAccessResponder> remote;
    int failed = 0;
    if (args[0] == "fileserver") {
        auto bindery = ipx_test::LoadBindery(args[1], error);
        if (!bindery) {
            std::fprintf(stderr, "ipx_responder: %s\n", error.c_str());
            return 1;
        }
        fileServer = std::make_unique<ipx_test::FileServerResponder>(*settings, *bindery);
        failed = fileServer->Start();
    } else if (args[0] == "remote" && Target(args[1], options)) {
        remote = std::make_unique<ipx_test::RemoteAccessResponder>(*settings, options);
        failed = remote->Start();
    } else {
        return Usage();
    }
    if (failed != 0) {
        std::fprintf(stderr, "ipx_responder: cannot bind its sockets (errno %d)\n", failed);
        return 1;
    }
    ::signal(SIGTERM, OnSignal);
    ::signal(SIGINT, OnSignal);
    // Printed after the sockets are bound and the handlers set, so a script that waits for this
    // line can send requests or signals at once. The flush matters when stdout is a pipe, where
    // the line would otherwise sit in the buffer.
    std::printf("ready %s\n", platform::net::FormatIpxAddress({settings->network, settings->node, 0}).c_str());
    std::fflush(stdout);
    // The steady clock keeps the limit independent of changes to the system time. With --seconds 0
    // the loop ends at its first check.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
