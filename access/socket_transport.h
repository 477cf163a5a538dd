#pragma once
// The sockets transport: the client side of the remote protocol. It finds systems (one
// named TCP/IP host), logs in to dolvane on the chosen one and carries every request
// record there as one packet. Consoles register it in entry 1 of the transport table by
// starting access with the remote flag; dolvane, the agent and the notifier never do.
//
// All state is process-wide and, like the transport table, meant for one thread.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "access/net_stream.h"
#include "access/transport.h"

namespace ctrlaccess {

inline constexpr char SOCKET_TRANSPORT_NAME[] = "Sockets";
inline constexpr size_t SOCKET_CHUNK_SIZE = 534;  // the most one send carries
inline constexpr size_t KNOWN_SYSTEM_NAME_MAX = 80;

// The session-name record of entry code 2.
inline constexpr char SOCKET_SESSION_NAME[] = "MONxSOCK";
struct SessionNameRecord {
    uint16_t size = 0;
    uint8_t kind = 0;
    uint8_t reserved = 0;
    const char* name = nullptr;
};

// One system an enumerate found; open looks names up here.
struct KnownSystem {
    int32_t kind = SYSTEM_KIND_TCP;
    SocketAddress address{};
    std::array<char, KNOWN_SYSTEM_NAME_MAX + 1> name{};  // always zero-terminated

    std::string_view Name() const { return FixedNameView(name); }
};

[[nodiscard]] ResultCode SocketEnumerateSystems(std::span<SystemEntry> entries, uint32_t& count);
[[nodiscard]] ResultCode SocketOpen(std::string_view systemName, uint8_t& access, SystemHandle& handle,
                                    std::string_view user, std::string_view password);
[[nodiscard]] ResultCode SocketClose(SystemHandle handle);
[[nodiscard]] ResultCode SocketControllerCount(SystemHandle handle, uint32_t& count);
[[nodiscard]] ResultCode SocketRequest(SystemHandle handle, uint16_t controller, RequestRecord& record);

// The result of an exchange whose reply arrived intact: a server status in the Remote
// IOCTL Server layer, else a command result's low half in the Device Driver layer.
[[nodiscard]] ResultCode MapRemoteReply(uint16_t serverStatus, uint32_t commandResult);
[[nodiscard]] ResultCode NetworkResult(int socketError);

// One exchange over a stream: sets the length, magic and sender mark, sends the packet in
// chunks of at most SOCKET_CHUNK_SIZE bytes, then receives the reply of the same length
// into it. 0 or the socket error; a stream the server closes before the reply is complete
// gives WSAECONNRESET.
int SendAndReceive(NetStream& stream, std::vector<uint8_t>& packet);

// Diagnostics and tests: the systems found so far, and whether a connection is open.
std::vector<KnownSystem> KnownSystems();
bool SocketConnected();

}  // namespace ctrlaccess
