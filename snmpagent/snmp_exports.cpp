// The four entry points of the extension agent, on the process's CSnmpAgent, each behind the
// exception fence (entry_fence.h).

#include "snmpagent/entry_fence.h"
#include "snmpagent/snmp_agent.h"

using snmpagent::CSnmpAgent;
using snmpagent::Fenced;

namespace {

// A query that cannot be served: genErr for the whole request.
BOOL AnswerGenErr(AsnInteger32* errorStatus, AsnInteger32* errorIndex) {
    // Each pointer is tested by itself, so a caller that passes only one of them still gets that
    // half of the answer.
    if (errorStatus) *errorStatus = SNMP_ERRORSTATUS_GENERR;
    if (errorIndex) *errorIndex = 0;
    // TRUE because the failure travels in errorStatus, not in the return value; index 0 blames no
    // single binding.
    return TRUE;
}

// The fence's failure answer for Init and Trap. For Trap, FALSE is also what the service reads as
// no further trap, so a throw ends its round of calls.
BOOL Refused() { return FALSE; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL SnmpExtensionInit(DWORD timeZeroReference, HANDLE* trapEvent,
                                                              AsnObjectIdentifier* supportedView) {
    return Fenced(
        "SnmpExtensionInit",
        [&] {
            // Init alone may build the agent. The other entry points use Current() and must cope
            // with null, which they meet when no agent exists yet.
            CSnmpAgent* agent = CSnmpAgent::CurrentOrBuilt();
            return agent ? agent->Init(timeZeroReference, trapEvent, supportedView) : FALSE;
        },
        Refused);
}

__attribute__((visibility("default"))) BOOL SnmpExtensionQuery(BYTE pduType, SnmpVarBindList* bindings,
                                                               AsnInteger32* errorStatus, AsnInteger32* errorIndex) {
    return Fenced(
        "SnmpExtensionQuery",
        [&] {
            CSnmpAgent* agent = CSnmpAgent::Current();
            // Without an agent the query gets the same genErr as one that throws, so the caller
            // sees one kind of failure for both.
            if (!agent) return AnswerGenErr(errorStatus, errorIndex);
            return agent->Query(pduType, bindings, errorStatus, errorIndex);
        },
        [&] { return AnswerGenErr(errorStatus, errorIndex); });
}

__attribute__((visibility("default"))) BOOL SnmpExtensionTrap(AsnObjectIdentifier* enterprise,
                                                              AsnInteger32* genericTrap, AsnInteger32* specificTrap,
                                                              AsnTimeticks* timeStamp, SnmpVarBindList* bindings) {
    return Fenced(
        "SnmpExtensionTrap",
        [&] {
            CSnmpAgent* agent = CSnmpAgent::Current();
            return agent ? agent->Trap(enterprise, genericTrap, specificTrap, timeStamp, bindings) : FALSE;
        },
        Refused);
}

__attribute__((visibility("default"))) void SnmpExtensionClose(void) {
    Fenced(
        "SnmpExtensionClose",
        [] {
            // With no agent there is nothing to close, and none is built just to be closed.
            if (CSnmpAgent* agent = CSnmpAgent::Current()) agent->Close();
        },
        [] {});
}

}  // extern "C"
