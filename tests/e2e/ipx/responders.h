#pragma once
// Two IPX servers for tests and for trying the IPX path by hand (no program of the suite
// serves IPX): a NetWare file server answering the SAP nearest-server query and the NCP
// bindery requests from a small bindery, and a remote-access server answering both pings
// at socket 0x68B2 and carrying each SPX stream to a dolvane's TCP listener. Each runs on
// a thread of its own until stopped; every wait is bounded so Stop returns promptly.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/ipx_socket.h"
#include "tests/e2e/ipx/bindery_file.h"

namespace ipx_test {

// What the file server was asked, in order: "create", "scan <last id>", "read <name>",
// "destroy".
class FileServerResponder {
public:
    FileServerResponder(platform::net::IpxSettings settings, Bindery bindery);
    ~FileServerResponder() { Stop(); }
    FileServerResponder(const FileServerResponder&) = delete;
    FileServerResponder& operator=(const FileServerResponder&) = delete;

    int Start();  // 0 or an errno of the binds
    void Stop();
    std::vector<std::string> Seen() const;
    // The answers to single datagrams, for the tests of malformed requests.
    std::vector<uint8_t> AnswerSap(std::span<const uint8_t> query) const;
    std::vector<uint8_t> AnswerNcp(std::span<const uint8_t> request);

private:
    void Loop();
    void Note(std::string what);
    platform::net::IpxSettings settings_;
    Bindery bindery_;
    platform::net::IpxDatagramSocket sap_, ncp_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

struct RemoteAccessOptions {
    uint32_t targetAddress = 0x7F000001;  // dolvane's listener, host order
    uint16_t targetPort = 0;
    uint16_t status = 0;     // of the connect ping's answer
    uint16_t spxSocket = 0;  // 0: a dynamic number
    std::array<uint8_t, 10> discoverAnswer = {'H', 'U', 'U', 'Z', 'W', 'I', 'g', 'n', 'o', 'P'};
};

class RemoteAccessResponder {
public:
    RemoteAccessResponder(platform::net::IpxSettings settings, RemoteAccessOptions options);
    ~RemoteAccessResponder() { Stop(); }
    RemoteAccessResponder(const RemoteAccessResponder&) = delete;
    RemoteAccessResponder& operator=(const RemoteAccessResponder&) = delete;

    int Start();
    void Stop();
    uint16_t SpxSocket() const { return listener_.LocalAddress().socket; }
    // The answer to one ping datagram; empty for anything else.
    std::vector<uint8_t> AnswerPing(std::span<const uint8_t> ping) const;

private:
    void PingLoop();
    void AcceptLoop();
    void Relay(int spx);
    RemoteAccessOptions options_;
    platform::net::IpxDatagramSocket ping_;
    platform::net::SpxListener listener_;
    std::atomic<bool> stop_{false};
    std::thread pingThread_, acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> relays_;
};

}  // namespace ipx_test
