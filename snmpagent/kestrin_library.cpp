// libkestrin.so: the agent is built when the library is loaded and destroyed when it is
// unloaded.

#include "simulator/driver_backend.h"
#include "snmpagent/snmp_agent.h"

namespace snmpagent {

namespace {

// The library's start-up is its load, and the agent finds the controllers as it is built:
// the simulated controllers, this machine's driver, are registered first (same file, so
// initialised in this order).
[[maybe_unused]] const bool g_simulatedDriver = sim::RegisterAsDriverBackend();

CSnmpAgent g_agent;

}  // namespace

}  // namespace snmpagent
