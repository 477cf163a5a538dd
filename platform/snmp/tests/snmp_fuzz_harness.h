#pragma once
// What every fuzzed datagram must satisfy, shared by the seeded mutation driver (a normal
// test) and the libFuzzer target: the decoder never reads out of bounds, what it accepts
// encodes again to the same message, and the engine answers only with well-formed
// responses that fit the size limit.

#include "platform/snmp/agent_link.h"
#include "platform/snmp/snmp_engine.h"

#include <map>
#include <string>
#include <vector>

namespace platform::snmp::fuzz {

// An in-memory agent with a few instances of every type under 1.3.6.1.4.1.54321.999.1,
// answering like a v1 extension agent.
class CMemoryAgent : public CAgentLink {
public:
    CMemoryAgent();
    const std::vector<Oid>& Views() const override { return views_; }
    bool Query(uint8_t pduType, std::vector<VarBind>& bindings, int32_t& errorStatus, int32_t& errorIndex) override;

private:
    std::vector<Oid> views_;
    std::map<Oid, SnmpValue> values_;
};

// Settings with a read-only "public" and a read-write "private".
SnmpHostSettings FuzzSettings();

// Well-formed requests of every kind to start mutating from.
std::vector<Bytes> Seeds();

// Empty when every property held; else what broke.
std::string CheckOneInput(CSnmpEngine& engine, ByteSpan datagram);

}  // namespace platform::snmp::fuzz
