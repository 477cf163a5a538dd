// A refused login through dolvane's server over loopback, for a user the table holds (a
// wrong password) and for one it lacks: the two should cost the same, so that the time of a
// refusal does not tell which names exist. Each refusal comes from a loopback address of
// its own, as the delay for a peer refused often would otherwise measure itself. The last
// line gives the ratio of the two medians, which should lie within 0.5 to 2.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "service/ulo_service.h"
#include "service/user_table.h"
#include "simulator/sim_api.h"

namespace {

namespace ca = ctrlaccess;
namespace reg = platform::registry;

class Setup {
public:
    Setup() {
        if (!sim::SeedSample("default")) std::abort();
        reg::RegKey key;
        reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kControllerSoftwareKey, reg::KEY_ALL_ACCESS, key);
        reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kUserTableKey, reg::KEY_ALL_ACCESS, key);
        key.SetValue("user_0", reg::RegValue::Sz("operator"));
        key.SetValue("passwd_0", reg::RegValue::Sz("the right one"));  // hashed when the service starts
        key.SetValue("access_0", reg::RegValue::Dword(0));
        dolvane::CUloService::Options options;
        options.network = dolvane::NetworkSettings{INADDR_LOOPBACK, 0};
        service = std::make_unique<dolvane::CUloService>(options);
        if (!service->Initialize()) std::abort();
    }
    ~Setup() { service->Handler(platform::service::SERVICE_CONTROL_STOP); }

    // One refused login from a source address not used before; its time in seconds, or a
    // negative value when the server did not refuse it.
    double Refusal(const std::string& user) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++peers_;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (2u << 16) | (peers_ / 250 % 250) << 8 | (peers_ % 250 + 1));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(service->ListenPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        ca::OpenRequest open;
        open.user.assign(user.begin(), user.end());
        const std::string guess = "a wrong guess";
        open.password.assign(guess.begin(), guess.end());
        std::vector<uint8_t> packet = ca::BuildOpenPacket(open);
        const auto began = std::chrono::steady_clock::now();
        bool refused = ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size());
        size_t got = 0;
        while (refused && got < packet.size()) {
            const ssize_t n = ::recv(fd, packet.data() + got, packet.size() - got, 0);
            refused = n > 0;
            got += refused ? static_cast<size_t>(n) : 0;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ::close(fd);
        return refused && ca::GetU16(packet, 6) == ca::RS_REFUSED ? took : -1;
    }

    platform::machine::ScopedMachineRoot root;
    std::unique_ptr<dolvane::CUloService> service;
    double knownMedian = 0, unknownMedian = 0;

private:
    uint32_t peers_ = 0;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Refusals(benchmark::State& state, const std::string& user, double& median) {
    Setup& s = TheSetup();
    std::vector<double> times;
    for (auto _ : state) {
        const double took = s.Refusal(user);
        if (took < 0) {
            state.SkipWithError("the login was not refused");
            break;
        }
        state.SetIterationTime(took);
        times.push_back(took);
    }
    median = Median(times);
    state.counters["median_ms"] = median * 1000;
}

void BM_LoginRefusedKnownUser(benchmark::State& state) { Refusals(state, "operator", TheSetup().knownMedian); }
BENCHMARK(BM_LoginRefusedKnownUser)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

void BM_LoginRefusedUnknownUser(benchmark::State& state) { Refusals(state, "no-such-user", TheSetup().unknownMedian); }
BENCHMARK(BM_LoginRefusedUnknownUser)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

// The ratio of the two medians above (unknown over known).
void BM_LoginRefusalMedianRatio(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state) benchmark::DoNotOptimize(s.knownMedian);
    const double ratio = s.knownMedian > 0 ? s.unknownMedian / s.knownMedian : 0;
    state.counters["unknown_over_known"] = ratio;
    state.SetLabel(ratio >= 0.5 && ratio <= 2 ? "within 0.5 to 2" : "OUTSIDE 0.5 to 2");
}
BENCHMARK(BM_LoginRefusalMedianRatio)->Iterations(1);

}  // namespace
