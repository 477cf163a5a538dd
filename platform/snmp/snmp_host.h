#pragma once
// snmphost's service loop: one UDP socket for requests and traps, the agent's trap event,
// and a descriptor that says stop (the signal descriptor in the program).

#include "platform/snmp/agent_link.h"
#include "platform/snmp/snmp_engine.h"
#include "platform/snmp/snmp_settings.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::snmp {

struct HostCounters {
    uint64_t oversized = 0;  // datagrams larger than any message we take: dropped
    uint64_t trapsSent = 0;  // one per trap and sink
    uint64_t trapsDropped = 0;
};

class CSnmpHost {
public:
    using LogFunction = std::function<void(const std::string&)>;

    CSnmpHost(const SnmpHostSettings& settings, CExtensionAgent& agent, LogFunction log);
    ~CSnmpHost();
    CSnmpHost(const CSnmpHost&) = delete;
    CSnmpHost& operator=(const CSnmpHost&) = delete;

    // Binds the request socket (port 0 takes a free one). False with `error`.
    bool Open(std::string& error);
    uint16_t Port() const { return port_; }

    // Serves until `stopFd` polls readable. The caller reads `stopFd` itself.
    void Run(int stopFd);

    const EngineCounters& Engine() const { return engine_.Counters(); }
    const HostCounters& Counters() const { return counters_; }

private:
    void ServeRequests();
    void SendTraps();
    // To every sink; counted and logged.
    void SendTrap(const AgentTrap& trap);
    // The generic authenticationFailure trap (4), enterprise the agent's first view.
    void SendAuthenticationFailure();

    const SnmpHostSettings& settings_;
    CExtensionAgent& agent_;
    CSnmpEngine engine_;
    LogFunction log_;
    int socket_ = -1;
    uint16_t port_ = 0;
    int32_t nextTrapRequestId_ = 1;
    DWORD startTick_ = 0;  // for the time stamps of the host's own traps
    HostCounters counters_;
};

}  // namespace platform::snmp
