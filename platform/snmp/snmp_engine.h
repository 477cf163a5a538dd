#pragma once
// snmphost's request engine: a datagram in, the answer out (or nothing). It checks the
// community and its access, hands the bindings to the agent the way the SNMP service does,
// and turns the agent's v1 answers into v1 or v2c responses.

#include "platform/snmp/agent_link.h"
#include "platform/snmp/snmp_message.h"
#include "platform/snmp/snmp_settings.h"

#include <cstdint>
#include <optional>

namespace platform::snmp {

struct EngineCounters {
    uint64_t received = 0;
    uint64_t malformed = 0;        // not SNMP, or over our limits: dropped
    uint64_t badVersion = 0;       // neither v1 nor v2c: dropped
    uint64_t badCommunity = 0;     // unknown community: dropped
    uint64_t badCommunityUse = 0;  // SET with a read-only community: refused
    uint64_t unexpectedPdu = 0;    // responses, traps, reports, GETBULK in v1: dropped
    uint64_t answered = 0;
    uint64_t tooBig = 0;
};

// The largest number of bindings one GETBULK answer carries.
inline constexpr size_t MaxBulkBindings = 1024;

class CSnmpEngine {
public:
    CSnmpEngine(const SnmpHostSettings& settings, CAgentLink& agent, size_t maxResponseSize = MaxMessageSize);

    std::optional<Bytes> HandleDatagram(ByteSpan datagram);
    const EngineCounters& Counters() const { return counters_; }

private:
    struct Outcome {
        int32_t status = 0;
        int32_t index = 0;
        std::vector<VarBind> bindings;
    };
    enum class NextKind { Found, End, Error };
    struct NextResult {
        NextKind kind = NextKind::End;
        VarBind binding;
        int32_t status = 0;
    };

    Outcome Get(const SnmpMessage& request);
    Outcome GetNext(const SnmpMessage& request);
    Outcome GetBulk(const SnmpMessage& request, size_t budget);
    Outcome Set(const SnmpMessage& request, bool writable);
    NextResult NextOf(const Oid& name, bool v1);
    bool InView(const Oid& name) const;
    Outcome Failure(const SnmpMessage& request, int32_t status, int32_t index) const;
    // The agent's status (v1, or SNMPv2 from 6 up) as the manager's version carries it.
    int32_t ForVersion(int32_t status, uint8_t pduType, int32_t version) const;

    const SnmpHostSettings& settings_;
    CAgentLink& agent_;
    size_t maxResponseSize_;
    EngineCounters counters_;
};

// The end of the region a view prefix covers: the prefix with its last number increased
// (empty when it cannot be increased).
Oid ViewEnd(const Oid& view);
bool HasPrefix(const Oid& name, const Oid& prefix);

}  // namespace platform::snmp
