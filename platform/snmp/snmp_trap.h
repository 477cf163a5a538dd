#pragma once
// A trap of the agent as each trap sink takes it: a v1 trap, or a v2c notification with
// sysUpTime.0, snmpTrapOID.0 and snmpTrapEnterprise.0 around the agent's bindings.

#include "platform/snmp/agent_link.h"
#include "platform/snmp/snmp_message.h"
#include "platform/snmp/snmp_settings.h"

#include <optional>

namespace platform::snmp {

inline const Oid SysUpTimeOid{1, 3, 6, 1, 2, 1, 1, 3, 0};
inline const Oid SnmpTrapOidOid{1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
inline const Oid SnmpTrapEnterpriseOid{1, 3, 6, 1, 6, 3, 1, 1, 4, 3, 0};
inline const Oid StandardTrapsOid{1, 3, 6, 1, 6, 3, 1, 1, 5};

// The notification's identity: enterprise.0.specific for enterprise-specific traps, the
// standard trap (coldStart ... egpNeighborLoss) for the generic ones.
Oid NotificationOid(const AgentTrap& trap);

// nullopt when the trap cannot be put on the wire.
std::optional<Bytes> EncodeTrapForSink(const TrapSink& sink, const AgentTrap& trap,
                                       const std::array<uint8_t, 4>& agentAddress, int32_t requestId);

}  // namespace platform::snmp
