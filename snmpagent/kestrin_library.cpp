// libkestrin.so: the agent is built by the first SnmpExtensionInit, inside the entry points'
// fence, and destroyed when the library is unloaded. Nothing at load allocates: a load that
// threw (no memory for the scan, say) would end the SNMP service that loads it.

#include "simulator/driver_backend.h"
#include "snmpagent/entry_fence.h"
#include "snmpagent/snmp_agent.h"

namespace snmpagent {

namespace {

class ProcessAgent {
public:
    // The agent finds the controllers as it is built: the simulated controllers, this
    // machine's driver, are registered first.
    ProcessAgent() : driverRegistered_(sim::RegisterAsDriverBackend()) {}
    ProcessAgent(const ProcessAgent&) = delete;
    ProcessAgent& operator=(const ProcessAgent&) = delete;

    // The unload: the poll thread and every monitor end inside the fence; what is left of
    // the destruction frees memory only.
    ~ProcessAgent() {
        Fenced(
            "the unload", [&] { agent_.Shutdown(); }, [] {});
    }

    CSnmpAgent* Agent() { return &agent_; }

private:
    [[maybe_unused]] bool driverRegistered_;
    CSnmpAgent agent_;
};

CSnmpAgent* BuildProcessAgent() {
    // A static of this function, not of the library: it is complete only after every static
    // its construction made (the simulator's store, say), so the unload destroys it before
    // them. A construction that throws leaves it unbuilt, to be tried again.
    static ProcessAgent process;
    return process.Agent();
}

// A function pointer stored: no allocation.
[[maybe_unused]] const bool g_builderSet = (CSnmpAgent::SetBuilder(&BuildProcessAgent), true);

}  // namespace

}  // namespace snmpagent
