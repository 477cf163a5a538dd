/*
 * Gives the service tests a machine with known contents, a running service and a TCP client with
 * time limits on its socket. SetUp seeds the simulated machine, writes the controller key and two
 * users to the registry and then starts the service, which reads them on its way up. A test that
 * wants other contents turns that start off, writes its own values and calls StartService itself.
 * Trouble in the client comes back as nullopt or false, while trouble in the fixture is a failed
 * test assertion.
 */
#include "ulo_service_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "access/transport_table.h"
#include "platform/registry/registry.h"
#include "service/user_table.h"
#include "simulator/sim_api.h"

namespace dolvane::testing {

namespace ca = ctrlaccess;
namespace reg = platform::registry;

// Binds to `source` before connecting, so that one test can appear to the server as several peers.
// When any of socket, bind or connect fails, fd_ is -1 and Connected() says so.
TestClient::TestClient(uint16_t port, std::chrono::milliseconds timeout, uint32_t source) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The port is picked at connect, never one whose last connection the server still remembers.
    ::setsockopt(fd_, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        Close();
}

TestClient::~TestClient() { Close(); }

void TestClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TestClient::SendRaw(const uint8_t* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error here;
        // without it SIGPIPE would end the test program.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TestClient::Send(const std::vector<uint8_t>& bytes) { return SendRaw(bytes.data(), bytes.size()); }

std::optional<std::vector<uint8_t>> TestClient::Receive(size_t size) {
    std::vector<uint8_t> out(size);
    size_t got = 0;
    // TCP may deliver a reply in pieces, so reading goes on until `size` bytes are in. The time
    // limit applies to each recv, and bytes read before a failure are lost.
    while (got < size) {
        const ssize_t n = ::recv(fd_, out.data() + got, size - got, 0);
        if (n <= 0) return std::nullopt;
        got += static_cast<size_t>(n);
    }
    return out;
}

std::optional<std::vector<uint8_t>> TestClient::Exchange(const std::vector<uint8_t>& packet) {
    if (!Send(packet)) return std::nullopt;
    return Receive(packet.size());
}

// A reset counts as closed too. A timeout gives false, and so does a waiting byte, which this call
// consumes: read pending replies first.
bool TestClient::ClosedByServer() {
    uint8_t b;
    const ssize_t n = ::recv(fd_, &b, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// The password is scrambled in place with the key that travels in the same request. In the reply,
// the word at offset 6 is the result and the one at offset 14 the session word.
std::optional<uint16_t> TestClient::Login(const std::string& user, const std::string& password, uint8_t kind) {
    ca::OpenRequest r;
    r.user.assign(user.begin(), user.end());
    r.password.assign(password.begin(), password.end());
    r.kind = kind;
    r.key = ca::ScrambleKeyOfSeed(ca::ScrambleSeedFromTime(static_cast<uint64_t>(std::time(nullptr))));
    ca::ApplyScramble(kind, r.key, r.password);
    auto reply = Exchange(ca::BuildOpenPacket(r));
    if (!reply || ca::GetU16(*reply, 6) != ca::RS_DONE) return std::nullopt;
    return ca::GetU16(*reply, 14);
}

// The order matters: the service refuses to start without the controller key, and it hashes the
// users' passwords while starting, so both must be in the registry before StartService.
void UloServiceFixture::SetUp() {
    std::string error;
    ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, kControllerSoftwareKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    WriteUsers({{"admin", "Secret", 0}, {"viewer", "Look", 1}});
    if (startInSetUp_) StartService();
}

void UloServiceFixture::TearDown() {
    // The service goes first, so that its threads have ended before the transport table is reset
    // under them.
    StopService();
    ca::ResetTransportTable();
}

void UloServiceFixture::StartService() {
    CUloService::Options options;
    // Port 0 lets the system pick a free port, which ListenPort() then reports; test programs
    // running side by side do not collide.
    options.network = NetworkSettings{INADDR_LOOPBACK, 0};
    service_ = std::make_unique<CUloService>(options);
    ASSERT_TRUE(service_->Initialize());
    ASSERT_NE(service_->ListenPort(), 0);
}

void UloServiceFixture::StopService() {
    // A test may have stopped the service itself; the second call from TearDown then does nothing.
    if (!service_) return;
    service_->Handler(platform::service::SERVICE_CONTROL_STOP);
    service_.reset();
}

void UloServiceFixture::WriteUsers(const std::vector<TestUser>& users) {
    // Starts from an empty table, or the last entries of a longer earlier one would survive. The
    // result is ignored because the key may not exist yet.
    reg::DeleteKeyTree(reg::RootKey::LocalMachine, kUserTableKey);
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    for (size_t n = 0; n < users.size(); ++n) {
        const std::string i = std::to_string(n);
        ASSERT_EQ(key.SetValue("user_" + i, reg::RegValue::Sz(users[n].name)), reg::ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue("passwd_" + i, reg::RegValue::Sz(users[n].password)), reg::ERROR_SUCCESS);
        // 0xFFFFFFFF stands for an entry without access_N, which no DWORD written here could
        // express.
        if (users[n].access != 0xFFFFFFFF) {
            ASSERT_EQ(key.SetValue("access_" + i, reg::RegValue::Dword(users[n].access)), reg::ERROR_SUCCESS);
        }
    }
}

void UloServiceFixture::WriteEventSettings(std::optional<uint32_t> logEvents,
                                           const std::vector<std::string>& workstations) {
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, kEventSettingsKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    // nullopt leaves a LogEvents value already there as it is, whereas an empty workstation list
    // removes its value.
    if (logEvents) {
        ASSERT_EQ(key.SetValue("LogEvents", reg::RegValue::Dword(*logEvents)), reg::ERROR_SUCCESS);
    }
    if (workstations.empty()) {
        key.DeleteValue("Workstations");
    } else {
        ASSERT_EQ(key.SetValue("Workstations", reg::RegValue::MultiSz(workstations)), reg::ERROR_SUCCESS);
    }
}

void UloServiceFixture::WriteParameters(const std::vector<std::pair<std::string, uint32_t>>& values) {
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, kParametersKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    for (const auto& [name, value] : values) {
        ASSERT_EQ(key.SetValue(name, reg::RegValue::Dword(value)), reg::ERROR_SUCCESS);
    }
}

bool UloServiceFixture::WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is tried before the clock is read, so it runs at least once even with a
    // timeout of 0.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<uint8_t> UloServiceFixture::FirmwareRead(uint16_t session, uint32_t subOpcode, size_t length,
                                                     uint32_t parameter, uint32_t address) {
    ca::FirmwareRequest body =
        ca::FirmwareRequest::ForFirmware(parameter, static_cast<uint16_t>(length), subOpcode, address);
    // A read still carries a block of the full length, since the reply has the same length as the
    // request. `length` must fit the 16 bits of the firmware request.
    std::vector<uint8_t> block(length);
    ca::RequestRecord r = ca::FirmwareRecord(ca::CLASS_FIRMWARE, ca::ACCESS_READ, body.Span(), block);
    std::vector<uint8_t> p;
    EXPECT_EQ(ca::BuildRequestPacket(session, 0, r, p), ca::RESULT_OK);
    return p;
}

}  // namespace dolvane::testing
