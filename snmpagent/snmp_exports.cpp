// The four entry points of the extension agent, on the process's CSnmpAgent.

#include "snmpagent/snmp_agent.h"

using snmpagent::CSnmpAgent;

extern "C" {

__attribute__((visibility("default"))) BOOL SnmpExtensionInit(DWORD timeZeroReference, HANDLE* trapEvent,
                                                               AsnObjectIdentifier* supportedView) {
    CSnmpAgent* agent = CSnmpAgent::Current();
    return agent ? agent->Init(timeZeroReference, trapEvent, supportedView) : FALSE;
}

__attribute__((visibility("default"))) BOOL SnmpExtensionQuery(BYTE pduType, SnmpVarBindList* bindings,
                                                                AsnInteger32* errorStatus, AsnInteger32* errorIndex) {
    CSnmpAgent* agent = CSnmpAgent::Current();
    if (!agent) {
        if (errorStatus) *errorStatus = SNMP_ERRORSTATUS_GENERR;
        if (errorIndex) *errorIndex = 0;
        return TRUE;
    }
    return agent->Query(pduType, bindings, errorStatus, errorIndex);
}

__attribute__((visibility("default"))) BOOL SnmpExtensionTrap(AsnObjectIdentifier* enterprise, AsnInteger32* genericTrap,
                                                               AsnInteger32* specificTrap, AsnTimeticks* timeStamp,
                                                               SnmpVarBindList* bindings) {
    CSnmpAgent* agent = CSnmpAgent::Current();
    return agent ? agent->Trap(enterprise, genericTrap, specificTrap, timeStamp, bindings) : FALSE;
}

__attribute__((visibility("default"))) void SnmpExtensionClose(void) {
    if (CSnmpAgent* agent = CSnmpAgent::Current()) agent->Close();
}

}  // extern "C"
