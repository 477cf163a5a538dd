#pragma once
// A remote-access server of the tests' own on a free loopback port: it reads whole packets
// by their length word and answers each with what the test's handler returns, one
// connection at a time. Every wait is bounded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ctrlaccess::testing {

class FakeRemoteServer {
public:
    struct Answer {
        std::vector<uint8_t> bytes;  // sent back as they are
        bool close = false;          // then the connection is closed
    };
    using Handler = std::function<Answer(const std::vector<uint8_t>& request)>;

    FakeRemoteServer();
    ~FakeRemoteServer();
    FakeRemoteServer(const FakeRemoteServer&) = delete;
    FakeRemoteServer& operator=(const FakeRemoteServer&) = delete;

    uint16_t Port() const { return port_; }
    void SetHandler(Handler handler);
    std::vector<std::vector<uint8_t>> Requests() const;
    size_t RequestCount() const;
    int Connections() const { return connections_.load(); }
    // Waits (bounded) until the client ended the current connection.
    bool WaitClientClosed() const;

    // A dolvane-like answer: status 0, logins granted level 0 with session word 0x4242,
    // two controllers, requests answered by filling the data after the record with 0xA5.
    static Answer Serve(const std::vector<uint8_t>& request);

private:
    void Run();
    void ServeConnection(int fd);

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<bool> clientClosed_{false};
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<std::vector<uint8_t>> requests_;
    std::thread thread_;
};

}  // namespace ctrlaccess::testing
