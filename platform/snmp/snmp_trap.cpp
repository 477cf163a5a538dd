/*
 * Turns one trap of the agent into the bytes for one sink, in the form that the sink's version
 * asks for. EncodeTrapForSink copies the fields into a v1 trap message, or builds a v2c
 * notification whose identity comes from NotificationOid.
 */
#include "platform/snmp/snmp_trap.h"

#include <algorithm>

namespace platform::snmp {

Oid NotificationOid(const AgentTrap& trap) {
    if (trap.genericTrap >= 0 && trap.genericTrap < SNMP_GENERICTRAP_ENTERSPECIFIC) {
        Oid oid = StandardTrapsOid;
        // Standard traps are numbered from 1 but generic codes from 0: coldStart, code 0, becomes
        // 1.3.6.1.6.3.1.1.5.1.
        oid.push_back(static_cast<uint32_t>(trap.genericTrap) + 1);
        return oid;
    }
    Oid oid = trap.enterprise;
    oid.push_back(0);
    oid.push_back(static_cast<uint32_t>(trap.specificTrap));
    return oid;
}

std::optional<Bytes> EncodeTrapForSink(const TrapSink& sink, const AgentTrap& trap,
                                       const std::array<uint8_t, 4>& agentAddress, int32_t requestId) {
    if (sink.version == SnmpVersion1) {
        TrapV1Message v1;
        v1.community = sink.community;
        v1.enterprise = trap.enterprise;
        v1.agentAddress = agentAddress;
        v1.genericTrap = trap.genericTrap;
        v1.specificTrap = trap.specificTrap;
        v1.timeStamp = trap.timeStamp;
        // v1 has no Counter64: such bindings are left out.
        for (const VarBind& b : trap.bindings)
            if (b.value.tag != tag::Counter64) v1.bindings.push_back(b);
        return EncodeTrapV1(v1);
    }
    SnmpMessage v2;
    v2.version = SnmpVersion2c;
    v2.community = sink.community;
    v2.pduType = pdu::TrapV2;
    v2.requestId = requestId;
    // SNMPv2 requires sysUpTime.0 and snmpTrapOID.0 as the first two bindings, in this order, so
    // the agent's own bindings come after them.
    v2.bindings.push_back({SysUpTimeOid, SnmpValue::Unsigned(tag::TimeTicks, trap.timeStamp)});
    v2.bindings.push_back({SnmpTrapOidOid, SnmpValue::ObjectId(NotificationOid(trap))});
    v2.bindings.insert(v2.bindings.end(), trap.bindings.begin(), trap.bindings.end());
    v2.bindings.push_back({SnmpTrapEnterpriseOid, SnmpValue::ObjectId(trap.enterprise)});
    return EncodeMessage(v2);
}

}  // namespace platform::snmp
