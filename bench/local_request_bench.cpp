// One request through the local driver transport against the default sample machine,
// in a machine directory of its own.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/local_transport.h"
#include "access/request_record.h"
#include "access/transport_table.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace {

using namespace ctrlaccess;

// The machine directory and the open local system, shared by the benchmarks of a run.
class Machine {
public:
    Machine() {
        if (!sim::SeedSample("default") || AccessInit(0) != 0) std::abort();
    }
    ~Machine() { (void)AccessExit(); }  // tearing down the benchmark machine

private:
    platform::machine::ScopedMachineRoot root_;
};

Machine& TheMachine() {
    static Machine machine;
    return machine;
}

void BM_FirmwareRequest(benchmark::State& state) {
    TheMachine();
    std::array<uint8_t, 4> capabilities{};
    for (auto _ : state) {
        const ResultCode rc = ReadControllerOp15(0, 0, ADDRESS_CONTROLLER, capabilities);
        if (rc != RESULT_OK) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(capabilities);
    }
}
BENCHMARK(BM_FirmwareRequest);

void BM_DriverVersion(benchmark::State& state) {
    TheMachine();
    for (auto _ : state) {
        RequestRecord record;
        record.command = REQ_DRIVER_VERSION;
        record.access = ACCESS_READ;
        const ResultCode rc = SendRequest(0, record);
        if (rc != RESULT_OK) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(record.parameter);
    }
}
BENCHMARK(BM_DriverVersion);

}  // namespace
