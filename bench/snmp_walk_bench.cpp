// A full GETNEXT walk of the agent's view through SnmpExtensionQuery, in process, on the
// default machine and on machines with 2 and 4 times its controllers (and so its objects).
// The counter "per_instance" is the time of one GETNEXT; it should stay flat as the machine
// grows (the walker looks only at the controller a name lies under).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "access/transport_table.h"
#include "machine_copies.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/snmp_agent.h"

using namespace snmpagent;

extern "C" BOOL SnmpExtensionQuery(BYTE, SnmpVarBindList*, AsnInteger32*, AsnInteger32*);

namespace {

// The agent on a machine of `copies` times the default's controllers.
class AgentMachine {
public:
    explicit AgentMachine(int copies) {
        if (!sim::SeedSample("default")) std::abort();
        const std::optional<std::string> text = sim::DumpMachine();
        if (!text || !sim::SeedMachineText(kestrin_testing::RepeatFirstController(*text, copies))) std::abort();
        agent_ = std::make_unique<CSnmpAgent>();
    }
    ~AgentMachine() {
        agent_.reset();
        ctrlaccess::ResetTransportTable();
    }

private:
    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CSnmpAgent> agent_;
};

// GETNEXT from the view root to its end; the number of instances seen.
int64_t Walk() {
    SnmpVarBindList list{static_cast<SnmpVarBind*>(SnmpUtilMemAlloc(sizeof(SnmpVarBind))), 1};
    MibViewRoot().ToAsnOid(&list.list[0].name);
    list.list[0].value.asnType = ASN_NULL;
    int64_t instances = 0;
    for (;;) {
        AsnInteger32 status = 0, index = 0;
        SnmpExtensionQuery(SNMP_PDU_GETNEXT, &list, &status, &index);
        CMibOid name;
        name.FromAsnOid(list.list[0].name);
        if (status != SNMP_ERRORSTATUS_NOERROR || !MibViewRoot().IsPrefixOf(name)) break;
        ++instances;
    }
    SnmpUtilVarBindListFree(&list);
    return instances;
}

void BM_SnmpWalk(benchmark::State& state) {
    AgentMachine machine(static_cast<int>(state.range(0)));
    int64_t instances = 0;
    for (auto _ : state) {
        instances = Walk();
        benchmark::DoNotOptimize(instances);
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["per_instance"] = benchmark::Counter(
        static_cast<double>(instances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_SnmpWalk)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
