// The main of the benchmark programs, which all run on the simulated machine: like the
// library's own, after it has made the simulator the driver backend.

#include <benchmark/benchmark.h>

#include "simulator/driver_backend.h"

int main(int argc, char** argv) {
    sim::RegisterAsDriverBackend();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;  // a command line it cannot take
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
