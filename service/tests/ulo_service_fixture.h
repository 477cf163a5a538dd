#pragma once
// The service object in this process on a fresh machine directory with the default
// simulated machine, a user table and a listener on a free loopback port; and a small
// blocking client with bounded waits.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/test_root.h"
#include "service/ulo_service.h"

namespace dolvane::testing {

// One TCP connection to the server; every receive waits at most `timeout`.
class TestClient {
public:
    // `source`: the client's own address (host order), a loopback address 127.x.y.z.
    explicit TestClient(uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                        uint32_t source = 0x7F000001);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool Send(const std::vector<uint8_t>& bytes);
    bool SendRaw(const uint8_t* data, size_t size);
    // Exactly `size` bytes; nullopt on a closed connection or timeout.
    std::optional<std::vector<uint8_t>> Receive(size_t size);
    // One request, its reply of the same length.
    std::optional<std::vector<uint8_t>> Exchange(const std::vector<uint8_t>& packet);
    // True when the server closed the connection (end of stream within the timeout).
    bool ClosedByServer();
    // Logs in; the session word, or nullopt.
    std::optional<uint16_t> Login(const std::string& user, const std::string& password, uint8_t kind = 2);
    void Close();

private:
    int fd_ = -1;
};

struct TestUser {
    std::string name;
    std::string password;
    uint32_t access;
};

class UloServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the service (not yet started); SetUp starts it unless `startInSetUp_` is false.
    void StartService();
    void StopService();
    void WriteUsers(const std::vector<TestUser>& users);
    void WriteEventSettings(std::optional<uint32_t> logEvents, const std::vector<std::string>& workstations);
    // DWORD values of the service's Parameters key (the server's limits).
    void WriteParameters(const std::vector<std::pair<std::string, uint32_t>>& values);
    uint16_t Port() const { return service_->ListenPort(); }
    // Waits (bounded) until `predicate` holds.
    static bool WaitFor(const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<uint8_t> FirmwareRead(uint16_t session, uint32_t subOpcode, size_t length, uint32_t parameter = 0,
                                      uint32_t address = 0xFFFF);

    bool startInSetUp_ = true;
    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CUloService> service_;
};

}  // namespace dolvane::testing
