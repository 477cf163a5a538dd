// The configuration scan a console waits on when it connects (CHost::Connect) and after every
// change (CController::Rescan), on the default sample machine and on machines of two and four
// times its drives and devices (the default controller with its channels, disks and drives
// repeated), beside one bare call of the simulated driver. Each scan reports the driver
// requests it sent and the time per request, so that a scan that grows faster than the
// machine shows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "access/driver_buffer.h"
#include "access/local_transport.h"
#include "access/system_records.h"
#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "model/host.h"
#include "model/session.h"
#include "platform/driver/driver.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace {

// The default machine with its controller `copies` times, each copy on a port and driver
// number of its own.
std::string ScaledDefault(int copies) {
    const std::optional<std::string> text = sim::SampleText("default");
    if (!text) std::abort();
    const size_t controllers = text->find("\n[port 0]");
    if (controllers == std::string::npos) std::abort();
    std::string machine = *text;
    const std::string first = text->substr(controllers);
    for (int k = 1; k < copies; ++k) {
        const std::string n = std::to_string(k);
        std::string copy = std::regex_replace(
            first, std::regex(R"(\n\[(port|controller|channel|device|logical|array|host) 0\b)"), "\n[$1 " + n);
        copy = std::regex_replace(copy, std::regex(R"(\ncontroller = 0\n)"), "\ncontroller = " + n + "\n");
        copy = std::regex_replace(copy, std::regex(R"(\nserial = 65536\n)"),
                                  "\nserial = " + std::to_string(65536 + 17 * k) + "\n");
        machine += copy;
    }
    return machine;
}

// A machine directory of its own, seeded with the scaled machine, and the local system open.
class Machine {
public:
    explicit Machine(int copies) {
        std::string error;
        if (!sim::SeedMachineText(ScaledDefault(copies), &error) || ctrlaccess::AccessInit(0) != 0) std::abort();
    }
    ~Machine() {
        (void)ctrlaccess::AccessExit();  // tearing down the benchmark machine
        ctrlaccess::ResetTransportTable();
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

private:
    platform::machine::ScopedMachineRoot root_;
};

// The driver calls the journal holds since it was last cleared: every call (device opens and
// closes too) and the requests among them.
struct ScanCalls {
    int64_t requests = 0;
    int64_t calls = 0;
};

ScanCalls CallsSinceClear() {
    const auto journal = sim::ReadJournal();
    if (!journal || journal->empty()) return {};
    int64_t controls = 0;
    for (const sim::JournalEntry& e : *journal) controls += e.kind == sim::EntryKind::Control ? 1 : 0;
    // A journal that dropped its oldest entries still numbers every call it saw.
    const auto calls = static_cast<int64_t>(journal->back().sequence);
    if (journal->back().sequence > journal->size()) controls = calls * controls / static_cast<int64_t>(journal->size());
    return {controls, calls};
}

bool ConnectLocal(model::CSession& session, model::CHost*& host) {
    if (!session.Open(0) || !session.ListTransports() || session.transports.empty() ||
        !session.transports[0].ListHosts() || session.transports[0].hosts.empty())
        return false;
    host = &session.transports[0].hosts[0];
    return host->ConnectNoLogin();
}

void ReportPerRequest(benchmark::State& state, const ScanCalls& scan) {
    using benchmark::Counter;
    state.counters["requests_per_scan"] = static_cast<double>(scan.requests);
    // Seconds of a scan (wall clock) divided by its requests: the time per request.
    state.counters["time_per_request"] =
        Counter(static_cast<double>(scan.requests), Counter::kIsIterationInvariantRate | Counter::kInvert);
    // A connect also opens and closes a device at every port for every controller number.
    state.counters["calls_per_scan"] = static_cast<double>(scan.calls);
    state.counters["time_per_call"] =
        Counter(static_cast<double>(scan.calls), Counter::kIsIterationInvariantRate | Counter::kInvert);
}

void BM_Connect(benchmark::State& state) {
    Machine machine(static_cast<int>(state.range(0)));
    model::CSession session;
    model::CHost* host = nullptr;
    sim::ClearJournal();
    if (!ConnectLocal(session, host)) {
        state.SkipWithError("connect failed");
        return;
    }
    sim::ClearJournal();
    if (!host->ConnectNoLogin()) {
        state.SkipWithError("connect failed");
        return;
    }
    const ScanCalls scan = CallsSinceClear();
    for (auto _ : state) {
        if (!host->ConnectNoLogin()) {
            state.SkipWithError("connect failed");
            break;
        }
        benchmark::DoNotOptimize(host->controllers.size());
    }
    ReportPerRequest(state, scan);
}
BENCHMARK(BM_Connect)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rescan(benchmark::State& state) {
    Machine machine(static_cast<int>(state.range(0)));
    model::CSession session;
    model::CHost* host = nullptr;
    if (!ConnectLocal(session, host) || host->controllers.empty()) {
        state.SkipWithError("connect failed");
        return;
    }
    auto rescanAll = [&] {
        for (model::CController& c : host->controllers)
            if (!c.Rescan()) return false;
        return true;
    };
    sim::ClearJournal();
    if (!rescanAll()) {
        state.SkipWithError("rescan failed");
        return;
    }
    const ScanCalls scan = CallsSinceClear();
    for (auto _ : state) {
        if (!rescanAll()) {
            state.SkipWithError("rescan failed");
            break;
        }
    }
    ReportPerRequest(state, scan);
}
BENCHMARK(BM_Rescan)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One call of the simulated driver without the library around it: the controller identity
// read the local transport sends first.
void BM_BareDriverCall(benchmark::State& state) {
    Machine machine(1);
    const platform::driver::DeviceHandle device = platform::driver::OpenDevice(ctrlaccess::NtDeviceName(0));
    if (device == platform::driver::INVALID_DEVICE_HANDLE) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        ctrlaccess::DriverBuffer buffer(ctrlaccess::DRV_CONTROLLER_INFO, ctrlaccess::DRIVER_IDENTITY_SIZE,
                                        ctrlaccess::PROBE_TIMEOUT_SECONDS);
        uint32_t returned = 0;
        const auto size = static_cast<uint32_t>(buffer.Size());
        if (!platform::driver::DeviceIoControl(device, platform::driver::IOCTL_SCSI_MINIPORT, buffer.Bytes().data(),
                                               size, size, &returned) ||
            buffer.ReturnCode() != ctrlaccess::DRIVER_RETURN_SUCCESS) {
            state.SkipWithError("driver call failed");
            break;
        }
        benchmark::DoNotOptimize(returned);
    }
    platform::driver::CloseDevice(device);
}
BENCHMARK(BM_BareDriverCall)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
