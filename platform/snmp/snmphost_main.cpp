// snmphost: the stand-in for the SNMP service. Loads one extension agent, serves SNMP v1 and
// v2c requests over UDP for it and sends its traps to the configured trap sinks.
//
//   snmphost [--agent PATH] [--port N] [--ready-file PATH]
//
// Settings come from snmphost.conf in the machine directory (written with defaults when
// missing). Without --agent or an "agent" line it loads the kestrin agent of its own build
// (../lib/libkestrin.so beside its bin/ folder). --port overrides the listening port (0: a free one); --ready-file gets
// the port once requests are served. Logs go to standard error. SIGTERM or SIGINT stop it cleanly.

#include "platform/machine/machine_root.h"
#include "platform/snmp/agent_link.h"
#include "platform/snmp/snmp_host.h"
#include "platform/snmp/snmp_settings.h"

#include <sys/signalfd.h>
#include <unistd.h>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

using namespace platform::snmp;

namespace {

// libkestrin.so of the build this program belongs to; empty when the program's own path is
// unknown.
std::string DefaultAgentPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    return (self.parent_path().parent_path() / "lib" / "libkestrin.so").string();
}

void Log(const std::string& line) { std::cerr << "snmphost: " << line << std::endl; }

constexpr const char* kUsage =
    "usage: snmphost [--agent PATH] [--port N] [--ready-file PATH]\n"
    "  --agent PATH       the extension agent to load (default: the agent line, else the build's\n"
    "                     lib/libkestrin.so)\n"
    "  --port N           listen on port N instead of the listen line's (0: a free port)\n"
    "  --ready-file PATH  write the port there once requests are served\n"
    "Settings: snmphost.conf in the machine directory, one setting a line ('#' starts a comment),\n"
    "written with the defaults when missing:\n"
    "  listen ADDRESS:PORT                       default 127.0.0.1:1161\n"
    "  agent PATH                                the extension agent\n"
    "  community NAME read-only|read-write       default: public read-only\n"
    "  trap-sink ADDRESS:PORT v1|v2c COMMUNITY   where traps go (none by default)\n"
    "  authentication-traps on|off               an authenticationFailure trap for each request\n"
    "                                            of an unknown community (default off)\n"
    "Everything it reports goes to standard error. SIGTERM or SIGINT stop it.\n";

int Usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string agentPath, readyFile;
    int port = -1;
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string_view value = argv[++i];
        if (arg == "--agent") {
            agentPath = value;
        } else if (arg == "--ready-file") {
            readyFile = value;
        } else if (arg == "--port") {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) return Usage();
        } else {
            return Usage();
        }
    }

    // The signals are taken through a descriptor; blocked before the agent starts threads,
    // so that they all inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        Log("cannot take the stop signals");
        return 1;
    }

    SnmpHostSettings settings;
    std::string error, warning;
    if (!LoadSettings(settings, error, warning)) {
        Log(error);
        return 2;
    }
    if (!warning.empty()) Log(warning);
    if (port >= 0) settings.listenPort = static_cast<uint16_t>(port);
    if (!agentPath.empty()) settings.agentPath = agentPath;
    if (settings.agentPath.empty()) settings.agentPath = DefaultAgentPath();
    if (settings.agentPath.empty()) {
        Log("no extension agent: give --agent PATH or an \"agent\" line in the settings");
        return 2;
    }

    int status = 0;
    {
        std::unique_ptr<CExtensionAgent> agent = CExtensionAgent::Load(settings.agentPath, error);
        if (!agent) {
            Log(error);
            return 1;
        }
        if (!agent->Init(SnmpGetTickCount(), error)) {
            Log(settings.agentPath + ": " + error);
            return 1;
        }
        CSnmpHost host(settings, *agent, Log);
        if (!host.Open(error)) {
            Log(error);
            agent->Close();
            return 1;
        }
        std::string views;
        for (const Oid& v : agent->Views()) views += " " + OidText(v);
        Log("serving" + views + " on port " + std::to_string(host.Port()) + " with " +
            std::to_string(settings.communities.size()) + " communit(ies), " +
            std::to_string(settings.trapSinks.size()) + " trap sink(s)");
        if (!readyFile.empty() &&
            !platform::machine::WriteFileAtomic(readyFile, std::to_string(host.Port()) + "\n", 0600, &error)) {
            Log(error);
            status = 1;
        } else {
            host.Run(stopFd);
            Log("stopping");
        }
        const EngineCounters& e = host.Engine();
        const HostCounters& h = host.Counters();
        Log("requests " + std::to_string(e.received) + ", answered " + std::to_string(e.answered) + ", malformed " +
            std::to_string(e.malformed + h.oversized) + ", bad version " + std::to_string(e.badVersion) +
            ", bad community " + std::to_string(e.badCommunity) + ", refused writes " +
            std::to_string(e.badCommunityUse) + ", unexpected PDUs " + std::to_string(e.unexpectedPdu) + ", too big " +
            std::to_string(e.tooBig) + ", traps sent " + std::to_string(h.trapsSent) + ", traps dropped " +
            std::to_string(h.trapsDropped));
        agent->Close();
    }
    ::close(stopFd);
    return status;
}
