// One firmware request (the controller information read) four ways in one run: an
// RF_REQUEST round trip over loopback through dolvane's server to the simulated
// controller, by a bare client of the benchmark's own and by the sockets transport; the
// same request through the local transport; and a bare TCP echo round trip of the packet's
// size. The remote request should cost at most 1.5 times the echo plus the local request,
// and the sockets transport at most 1.2 times the bare client.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "access/socket_transport.h"
#include "access/transport_table.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "service/ulo_service.h"
#include "service/user_table.h"
#include "simulator/sim_api.h"

namespace {

namespace ca = ctrlaccess;
namespace reg = platform::registry;

// Serves as both the length in the request body and the size of the data block, which keeps the
// two equal.
constexpr size_t kInfoLength = 84;

// Returns a connected loopback socket that the caller must close. A refused connection aborts the
// run, so the listener has to be up before this is called.
int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With Nagle's algorithm left on, a small packet could wait for an earlier acknowledgement,
    // and that wait would show up in the measured time.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return fd;
}

// The controller information read as the request layer builds it.
ca::FirmwareRequest InfoBody() {
    return ca::FirmwareRequest::ForFirmware(0, kInfoLength, 0x28, ca::ADDRESS_CONTROLLER);
}

// The callers own body and block and keep both alive until the record has been used.
ca::RequestRecord InfoRecord(ca::FirmwareRequest& body, std::vector<uint8_t>& block) {
    return ca::FirmwareRecord(ca::ACCESS_READ, body, block);
}

// Sends the packet and overwrites it with the reply, which must be exactly as long as the request.
// A shorter reply would leave recv waiting, and a longer one would leave bytes behind for the next
// round trip.
bool RoundTrip(int fd, std::vector<uint8_t>& packet) {
    if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(packet.size())) return false;
    size_t got = 0;
    // TCP may deliver the reply in pieces: for a 100-byte packet arriving as 60 and 40 bytes, got
    // goes 0, 60, 100.
    while (got < packet.size()) {
        const ssize_t n = ::recv(fd, packet.data() + got, packet.size() - got, 0);
        // Zero means the peer closed the connection and a negative value is an error; either way
        // the reply is incomplete.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The machine, the service on a free loopback port, one logged-in connection, and an echo
// server; shared by the benchmarks of a run.
class Setup {
public:
    // The order matters: the machine and the user table come before the service, and the service
    // must be listening before the bare client and the sockets transport connect to it.
    Setup() {
        if (!sim::SeedSample("default")) std::abort();
        reg::RegKey key;
        reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kControllerSoftwareKey, reg::KEY_ALL_ACCESS, key);
        reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kUserTableKey, reg::KEY_ALL_ACCESS, key);
        key.SetValue("user_0", reg::RegValue::Sz("bench"));
        key.SetValue("passwd_0", reg::RegValue::Sz("bench"));
        key.SetValue("access_0", reg::RegValue::Dword(0));
        dolvane::CUloService::Options options;
        // Port 0 lets the system pick a free port, so the clients ask ListenPort for the number
        // after Initialize.
        options.network = dolvane::NetworkSettings{INADDR_LOOPBACK, 0};
        service = std::make_unique<dolvane::CUloService>(options);
        if (!service->Initialize()) std::abort();
        remote = Connect(service->ListenPort());
        ca::OpenRequest open;
        open.user = {'b', 'e', 'n', 'c', 'h'};
        open.password = open.user;
        auto login = ca::BuildOpenPacket(open);
        if (!RoundTrip(remote, login) || ca::GetU16(login, 6) != 0) std::abort();
        // InfoPacket puts this number from the login reply into the request packets, so it can be
        // called only after the login.
        session = ca::GetU16(login, 14);
        StartEcho();
        StartSocketTransport();
    }
    ~Setup() {
        (void)ca::SocketClose(0);  // tearing down the benchmark session
        (void)ca::SocketTransportEntry(ca::TRANSPORT_STOP, nullptr);
        ::close(remote);
        // Set before the shutdown, which wakes the echo thread from recv with 0 bytes so that it
        // leaves its loop.
        stopEcho = true;
        ::shutdown(echoClient, SHUT_RDWR);
        ::close(echoClient);
        // Without the shutdown above, this join would wait on a blocked recv; without the join,
        // destroying a joinable thread would terminate the process.
        if (echo.joinable()) echo.join();
        ::close(echoListen);
        service->Handler(platform::service::SERVICE_CONTROL_STOP);
    }

    std::vector<uint8_t> InfoPacket() const {
        ca::FirmwareRequest body = InfoBody();
        std::vector<uint8_t> block(kInfoLength);
        std::vector<uint8_t> p;
        if (ca::BuildRequestPacket(session, 0, InfoRecord(body, block), p) != ca::RESULT_OK) std::abort();
        return p;
    }

    // Declared before the service, so it is built first and destroyed last, and the machine
    // directory outlasts the service.
    platform::machine::ScopedMachineRoot root;
    std::unique_ptr<dolvane::CUloService> service;
    int remote = -1;
    uint16_t session = 0;
    int echoListen = -1;
    int echoClient = -1;
    // Atomic because the destructor writes it while the echo thread reads it.
    std::atomic<bool> stopEcho{false};
    std::thread echo;

private:
    // The transport's own functions are called directly: the table's current transport
    // stays the local one, which the in-process server runs its requests through.
    void StartSocketTransport() {
        const std::string hosts = "127.0.0.1:" + std::to_string(service->ListenPort()) + " bench-server\n";
        if (!platform::machine::WriteFileAtomic(platform::machine::MachinePath("hosts"), hosts) ||
            ca::SocketTransportEntry(ca::TRANSPORT_START, nullptr) != ca::RESULT_OK)
            std::abort();
        std::array<ca::SystemEntry, 1> entries;
        entries[0].SetName("bench-server");
        // Holds the room in entries on the way in and the number of systems found on return, hence
        // the check for exactly 1.
        uint32_t count = 1;
        uint8_t access = ca::OPEN_ACCESS_ANY;
        ca::SystemHandle handle = ca::NO_SYSTEM;
        if (ca::SocketEnumerateSystems(entries, count) != ca::RESULT_OK || count != 1 ||
            ca::SocketOpen("bench-server", access, handle, "bench", "bench") != ca::RESULT_OK)
            std::abort();
    }

    void StartEcho() {
        echoListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        // The address asks for port 0; getsockname then writes the port really bound back into it,
        // for the connect at the end.
        if (::bind(echoListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(echoListen, 1) != 0 ||
            ::getsockname(echoListen, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            std::abort();
        // Starts after the listening socket is ready, since the thread reads echoListen at once.
        echo = std::thread([this] {
            // Accepts a single client, the one connected below.
            const int fd = ::accept(echoListen, nullptr, nullptr);
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::vector<uint8_t> buffer(ca::REMOTE_MAX_PACKET);
            while (!stopEcho) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                // Returns whatever piece arrived without waiting for a whole packet; RoundTrip
                // puts the pieces together.
                if (n <= 0 || ::send(fd, buffer.data(), static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
            }
            ::close(fd);
        });
        // The connection can complete from the listen queue even if the thread has not reached
        // accept yet.
        echoClient = Connect(ntohs(a.sin_port));
    }
};

// Built on the first call and destroyed at process exit. The benchmarks call it ahead of their
// loops, so its cost stays out of the timings.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_RemoteRequestThroughDolvane(benchmark::State& state) {
    Setup& s = TheSetup();
    const std::vector<uint8_t> request = s.InfoPacket();
    std::vector<uint8_t> packet;
    for (auto _ : state) {
        // RoundTrip left the previous reply in packet, so the request is copied in again. The
        // vector keeps its storage, so later copies need no allocation.
        packet = request;
        // Both the 16-bit status at offset 6 and the 32-bit value at offset 8 must be zero for the
        // request to count as done.
        if (!RoundTrip(s.remote, packet) || ca::GetU16(packet, 6) != 0 || ca::GetU32(packet, 8) != 0) {
            state.SkipWithError("remote request failed");
            break;
        }
    }
    state.SetLabel(std::to_string(request.size()) + " bytes");
}
BENCHMARK(BM_RemoteRequestThroughDolvane);

void BM_RemoteRequestThroughSocketTransport(benchmark::State& state) {
    // Called for its effect alone: a filter may run this benchmark by itself, and the transport
    // must be started and logged in first.
    TheSetup();
    std::vector<uint8_t> block(kInfoLength);
    for (auto _ : state) {
        // Body and record are rebuilt on each pass, so their cost is part of the measured time.
        ca::FirmwareRequest body = InfoBody();
        ca::RequestRecord r = InfoRecord(body, block);
        if (ca::SocketRequest(0, 0, r) != ca::RESULT_OK) {
            state.SkipWithError("request through the sockets transport failed");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_RemoteRequestThroughSocketTransport);

void BM_LocalRequest(benchmark::State& state) {
    TheSetup();
    std::vector<uint8_t> block(kInfoLength);
    for (auto _ : state) {
        // Takes the path through the table's current transport, unlike the direct SocketRequest
        // call above.
        if (ca::ReadControllerInfo(0, block) != ca::RESULT_OK) {
            state.SkipWithError("local request failed");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_LocalRequest);

void BM_TcpEchoRoundTrip(benchmark::State& state) {
    Setup& s = TheSetup();
    // Has the size of the remote request, so the two round trips compare. The echo returns the
    // same bytes, so no fresh copy is needed per pass.
    std::vector<uint8_t> packet = s.InfoPacket();
    for (auto _ : state) {
        if (!RoundTrip(s.echoClient, packet)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetLabel(std::to_string(packet.size()) + " bytes");
}
BENCHMARK(BM_TcpEchoRoundTrip);

}  // namespace
