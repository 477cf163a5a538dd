#pragma once
// IPX server discovery for the sockets transport: the nearest NetWare file server (SAP)
// names the file servers of its bindery, their NET_ADDRESS properties (NCP) give their
// addresses, and a ping at the remote-access socket tells whether a server answers there.
// Also the ping before an SPX connection, which learns the stream's socket number.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "access/socket_transport.h"

namespace ctrlaccess {

inline constexpr uint16_t IPX_NCP_SOCKET = 0x451;
inline constexpr uint16_t IPX_SAP_SOCKET = 0x452;
inline constexpr uint16_t IPX_PING_SOCKET = 0x68B2;
inline constexpr uint8_t IPX_PACKET_SAP = 4;
inline constexpr uint8_t IPX_PACKET_NCP = 17;
inline constexpr uint16_t BINDERY_FILE_SERVER = 4;
inline constexpr size_t BINDERY_NAME_SIZE = 48;
inline constexpr size_t DATAGRAM_RECEIVE_MAX = 200;
// A bindery that keeps naming objects cannot hold the scan for ever.
inline constexpr int BINDERY_SCAN_LIMIT = 4096;

// The ping: the discovery ping and its answer, and the ping before a connection, whose
// 10-byte answer is "HUUZWI", a status word (0: ready) and the stream's socket number in
// network order.
inline constexpr std::array<uint8_t, 10> PING_DISCOVER = {'Z', 'O', 'Z', 'U', 'V', 'I', 'g', 'n', 'i', 'P'};
inline constexpr std::array<uint8_t, 10> PING_DISCOVER_ANSWER = {'H', 'U', 'U', 'Z', 'W', 'I', 'g', 'n', 'o', 'P'};
inline constexpr std::array<uint8_t, 10> PING_CONNECT = {'Z', 'O', 'Z', 'U', 'V', 'I', 0, 0, 0, 0};
inline constexpr std::array<uint8_t, 6> PING_ANSWER_MARK = {'H', 'U', 'U', 'Z', 'W', 'I'};
inline constexpr int PING_CONNECT_WAITS = 3;
inline constexpr ResultCode RC_PING_NO_ANSWER = 0x4000274A;

// Fields of the answers: the ping answer's status word and socket number (in network
// order); the NCP reply's completion code and data (a NET_ADDRESS property value: the
// network and node; a bindery object: its id, name and properties flag); the SAP answer's
// server address.
inline constexpr size_t PING_ANSWER_STATUS_AT = 6;
inline constexpr size_t PING_ANSWER_SOCKET_AT = 8;
inline constexpr uint16_t NCP_REPLY_TYPE = 0x3333;
inline constexpr size_t NCP_CONNECTION_LOW_AT = 3;
inline constexpr size_t NCP_CONNECTION_HIGH_AT = 5;
inline constexpr size_t NCP_COMPLETION_AT = 6;
inline constexpr uint8_t NCP_NO_SUCH_OBJECT = 0xFC;
inline constexpr size_t NCP_CREATED_SIZE = 8;
inline constexpr size_t NCP_NET_ADDRESS_NETWORK_AT = 8;
inline constexpr size_t NCP_NET_ADDRESS_NODE_AT = 12;
inline constexpr size_t NCP_NET_ADDRESS_SIZE = 138;
inline constexpr size_t NCP_OBJECT_ID_AT = 8;
inline constexpr size_t NCP_OBJECT_NAME_AT = 14;
inline constexpr size_t NCP_OBJECT_PROPERTIES_AT = 64;
inline constexpr uint16_t SAP_NEAREST_ANSWER = 4;
inline constexpr size_t SAP_ANSWER_NETWORK_AT = 52;
inline constexpr size_t SAP_ANSWER_NODE_AT = 56;
inline constexpr size_t SAP_ANSWER_SIZE = 66;

using BinderyName = std::array<uint8_t, BINDERY_NAME_SIZE>;

// The packets as they go out (the NetWare fields in network order).
std::vector<uint8_t> SapNearestServerQuery();
std::vector<uint8_t> NcpCreateConnection();
std::vector<uint8_t> NcpScanObject(uint8_t sequence, uint16_t connection, uint32_t lastObject);
std::vector<uint8_t> NcpReadNetAddress(uint8_t sequence, uint16_t connection, const BinderyName& name);
std::vector<uint8_t> NcpDestroyConnection(uint8_t sequence, uint16_t connection);

// A bindery name as text: up to its terminator, or all 48 bytes when it has none.
std::string_view BinderyNameText(const BinderyName& name);

// Fills `entries` with the servers found (at most entries.size()), appending each to
// `known`; `count` is the number filled. No file server: 0 systems, result 0.
[[nodiscard]] ResultCode DiscoverIpxSystems(std::span<SystemEntry> entries, uint32_t& count,
                                            std::vector<KnownSystem>& known);

// Pings the server at `address` before a connection; on success the address's socket
// number is the one of the server's stream.
[[nodiscard]] ResultCode PingIpxServer(SocketAddress& address);

}  // namespace ctrlaccess
