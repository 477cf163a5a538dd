// libkestrin.so: the agent is built when the library is loaded and destroyed when it is
// unloaded.

#include "snmpagent/snmp_agent.h"

namespace snmpagent {

namespace {

CSnmpAgent g_agent;

}  // namespace

}  // namespace snmpagent
