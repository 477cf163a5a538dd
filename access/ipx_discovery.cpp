/*
 * Finds IPX file servers by broadcasting for the nearest one, opening an NCP connection to it and
 * walking its bindery, with a ping to each server whose address can be read. DiscoverIpxSystems
 * runs these steps over a single socket, whose packet type must match the current step, and
 * carries the position in a Scan shared by ScanBindery and TakeServer. Packet builders produce the
 * request bytes, and the replies are checked for error and size before their fields are read.
 * PingIpxServer stands apart with its own socket.
 */
#include "access/ipx_discovery.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "access/byte_order.h"
#include "access/winsock_errors.h"

namespace ctrlaccess {

namespace {

using std::chrono::milliseconds;
// Bounds a single receive in discovery, but a whole round of receives in PingIpxServer.
constexpr milliseconds kOneWait{1000};

void PutBig16(std::vector<uint8_t>& p, uint16_t v) {
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}

uint16_t Big16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }
uint32_t Big32(std::span<const uint8_t> b, size_t at) {
    return (static_cast<uint32_t>(Big16(b, at)) << 16) | Big16(b, at + 2);
}

// The connection number is split around the task byte: 0x1234 goes out as 34 01 12, at offsets 3
// to 5, where the create reply also carries its two halves.
std::vector<uint8_t> NcpHead(uint16_t type, uint8_t sequence, uint16_t connection) {
    std::vector<uint8_t> p;
    PutBig16(p, type);
    p.push_back(sequence);
    p.push_back(static_cast<uint8_t>(connection));
    p.push_back(1);  // task
    p.push_back(static_cast<uint8_t>(connection >> 8));
    return p;
}

// A reply that arrived but was unusable has error 0; it is reported as a timeout, so the caller
// still gets an error code.
ResultCode Failure(int error) { return NetworkResult(error != 0 ? error : WSAETIMEDOUT); }

// One datagram of at most DATAGRAM_RECEIVE_MAX bytes within one wait.
struct Datagram {
    std::array<uint8_t, DATAGRAM_RECEIVE_MAX> bytes{};
    size_t size = 0;
    int error = 0;
    std::span<const uint8_t> View() const { return {bytes.data(), size}; }
};

Datagram ReceiveOnce(NetDatagram& socket) {
    Datagram d;
    SocketAddress from{};
    const NetIo io = socket.ReceiveFrom(d.bytes, from, kOneWait);
    d.size = io.bytes;
    d.error = io.error;
    return d;
}

// The size test must precede the type read. Callers pass a `least` beyond the completion byte, so
// they may index that byte once this returns true.
bool NcpReply(const Datagram& d, size_t least) {
    return d.error == 0 && d.size >= least && Big16(d.View(), 0) == NCP_REPLY_TYPE;
}

// The exchange of one NCP request: sent to the server, its reply within one wait.
Datagram NcpExchange(NetDatagram& socket, const SocketAddress& server, const std::vector<uint8_t>& request) {
    // A failed send comes back as an empty datagram with the error set, so callers test one field
    // for both directions.
    if (const int error = socket.SendTo(server, request); error != 0) {
        Datagram d;
        d.error = error;
        return d;
    }
    return ReceiveOnce(socket);
}

bool PingAnswered(NetDatagram& socket, const SocketAddress& server) {
    socket.SetPacketType(IPX_PACKET_SAP);
    SocketAddress at = server;
    SetIpxSocket(at, IPX_PING_SOCKET);
    bool answered = false;
    if (socket.SendTo(at, PING_DISCOVER) == 0) {
        const Datagram d = ReceiveOnce(socket);
        answered = d.error == 0 && d.size == PING_DISCOVER_ANSWER.size() &&
                   std::equal(PING_DISCOVER_ANSWER.begin(), PING_DISCOVER_ANSWER.end(), d.bytes.begin());
    }
    // The bindery scan goes on over this same socket, so the NCP type is restored whether or not
    // the ping was answered.
    socket.SetPacketType(IPX_PACKET_NCP);
    return answered;
}

// The nearest file server's address; nullopt when none answers.
std::optional<SocketAddress> NearestServer(NetDatagram& socket) {
    socket.SetPacketType(IPX_PACKET_SAP);
    socket.SetBroadcast(true);
    const SocketAddress all = IpxSocketAddress({}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, IPX_SAP_SOCKET);
    if (socket.SendTo(all, SapNearestServerQuery()) != 0) return std::nullopt;
    const Datagram d = ReceiveOnce(socket);
    if (d.error != 0 || d.size < SAP_ANSWER_SIZE || Big16(d.View(), 0) != SAP_NEAREST_ANSWER) return std::nullopt;
    IpxNetworkBytes network{};
    IpxNodeBytes node{};
    std::copy_n(d.bytes.begin() + SAP_ANSWER_NETWORK_AT, network.size(), network.begin());
    std::copy_n(d.bytes.begin() + SAP_ANSWER_NODE_AT, node.size(), node.begin());
    // Further answers of other servers are read and dropped, boundedly.
    for (int i = 0; i < BINDERY_SCAN_LIMIT && ReceiveOnce(socket).error == 0; ++i) {}
    // Only network and node come from the answer; the socket number is replaced by the one NCP
    // requests go to.
    return IpxSocketAddress(network, node, IPX_NCP_SOCKET);
}

// State of one scan. `sequence` is the number for the next request, raised after each use and
// wrapping from 255 to 0; `filled` counts the entries written and is the index of the next.
struct Scan {
    NetDatagram& socket;
    SocketAddress server;
    uint16_t connection = 0;
    uint8_t sequence = 1;
    std::span<SystemEntry> entries;
    std::vector<KnownSystem>& known;
    uint32_t filled = 0;
};

// Reads one server's address and, when it has one, fills the next entry; false ends the
// scan with `result`.
bool TakeServer(Scan& s, const BinderyName& name, ResultCode& result) {
    const Datagram d = NcpExchange(s.socket, s.server, NcpReadNetAddress(s.sequence++, s.connection, name));
    if (d.error != 0) {
        result = Failure(d.error);
        return false;
    }
    // An unusable reply skips just this server and the scan continues, whereas a network error
    // above ends it.
    if (!NcpReply(d, NCP_NET_ADDRESS_SIZE) || d.bytes[NCP_COMPLETION_AT] != 0) return true;
    IpxNetworkBytes network{};
    IpxNodeBytes node{};
    std::copy_n(d.bytes.begin() + NCP_NET_ADDRESS_NETWORK_AT, network.size(), network.begin());
    std::copy_n(d.bytes.begin() + NCP_NET_ADDRESS_NODE_AT, node.size(), node.begin());
    KnownSystem system;
    system.kind = SYSTEM_KIND_IPX;
    system.address = IpxSocketAddress(network, node, IPX_PING_SOCKET);
    CopyFixedName(system.name, BinderyNameText(name));
    // Appended before `filled` is raised: if this throws for lack of memory, the count does not
    // include a half-made entry.
    s.known.push_back(system);
    SystemEntry& e = s.entries[s.filled++];
    e = SystemEntry{};
    e.localFlag = 0;
    e.SetName(BinderyNameText(name));
    // A silent server stays in the list with flag 0, after costing up to one wait.
    e.answeredFlag = PingAnswered(s.socket, system.address) ? 1 : 0;
    return true;
}

ResultCode ScanBindery(Scan& s) {
    // All ones asks for the first object; afterwards the id of the last object received is the
    // cursor.
    uint32_t last = 0xFFFFFFFF;
    for (int i = 0; i < BINDERY_SCAN_LIMIT && s.filled < s.entries.size(); ++i) {
        const Datagram d = NcpExchange(s.socket, s.server, NcpScanObject(s.sequence++, s.connection, last));
        if (d.error != 0) return Failure(d.error);
        if (d.size <= NCP_OBJECT_PROPERTIES_AT || !NcpReply(d, NCP_OBJECT_PROPERTIES_AT + 1) ||
            d.bytes[NCP_COMPLETION_AT] == NCP_NO_SUCH_OBJECT)
            return RESULT_OK;
        // Advanced before the skip below, otherwise a skipped object would be requested again
        // until the limit.
        last = Big32(d.View(), NCP_OBJECT_ID_AT);
        if (d.bytes[NCP_COMPLETION_AT] != 0 || d.bytes[NCP_OBJECT_PROPERTIES_AT] == 0) continue;
        BinderyName name{};
        std::copy_n(d.bytes.begin() + NCP_OBJECT_NAME_AT, BINDERY_NAME_SIZE, name.begin());
        ResultCode result = RESULT_OK;
        if (!TakeServer(s, name, result)) return result;
    }
    return RESULT_OK;
}

}  // namespace

std::vector<uint8_t> SapNearestServerQuery() {
    std::vector<uint8_t> p;
    PutBig16(p, 3);
    PutBig16(p, BINDERY_FILE_SERVER);
    return p;
}

std::vector<uint8_t> NcpCreateConnection() {
    std::vector<uint8_t> p = NcpHead(0x1111, 0, 0xFFFF);
    p.push_back(0);
    return p;
}

std::vector<uint8_t> NcpScanObject(uint8_t sequence, uint16_t connection, uint32_t lastObject) {
    std::vector<uint8_t> p = NcpHead(0x2222, sequence, connection);
    // The 9 counts the bytes from 0x37 on: 1 + 4 for the id + 2 for the type + 2 for the
    // one-character pattern. It must change with the body.
    p.insert(p.end(), {0x17, 9, 0, 0x37});
    PutBig16(p, static_cast<uint16_t>(lastObject >> 16));
    PutBig16(p, static_cast<uint16_t>(lastObject));
    PutBig16(p, BINDERY_FILE_SERVER);
    p.insert(p.end(), {1, '*'});
    return p;
}

std::vector<uint8_t> NcpReadNetAddress(uint8_t sequence, uint16_t connection, const BinderyName& name) {
    static constexpr char kProperty[] = "NET_ADDRESS";
    std::vector<uint8_t> p = NcpHead(0x2222, sequence, connection);
    // 65 counts from 0x3D on: 1 + 2 + 1 + 48 for the name + 1 + 1 + 11 for the property. The name
    // is sent at full width, padding included, which keeps this constant.
    p.insert(p.end(), {0x17, 65, 0, 0x3D});
    PutBig16(p, BINDERY_FILE_SERVER);
    p.push_back(static_cast<uint8_t>(BINDERY_NAME_SIZE));
    p.insert(p.end(), name.begin(), name.end());
    p.push_back(1);  // segment
    p.push_back(sizeof kProperty - 1);
    p.insert(p.end(), kProperty, kProperty + sizeof kProperty - 1);
    return p;
}

std::vector<uint8_t> NcpDestroyConnection(uint8_t sequence, uint16_t connection) {
    std::vector<uint8_t> p = NcpHead(0x5555, sequence, connection);
    p.push_back(0);
    return p;
}

// The view points into `name`, which must outlive it.
std::string_view BinderyNameText(const BinderyName& name) {
    const auto end = std::find(name.begin(), name.end(), uint8_t{0});
    return {reinterpret_cast<const char*>(name.data()), static_cast<size_t>(end - name.begin())};
}

ResultCode DiscoverIpxSystems(std::span<SystemEntry> entries, uint32_t& count, std::vector<KnownSystem>& known) {
    // Cleared first, so the early returns leave a count of 0.
    count = 0;
    int error = 0;
    std::unique_ptr<NetDatagram> socket = OpenIpxDatagram(error);
    if (!socket) return NetworkResult(error);
    if ((error = socket->Bind(0)) != 0) return NetworkResult(error);
    const std::optional<SocketAddress> server = NearestServer(*socket);
    if (!server) return RESULT_OK;

    socket->SetPacketType(IPX_PACKET_NCP);
    const Datagram created = NcpExchange(*socket, *server, NcpCreateConnection());
    if (!NcpReply(created, NCP_CREATED_SIZE) || created.bytes[NCP_COMPLETION_AT] != 0) return Failure(created.error);
    const auto connection =
        static_cast<uint16_t>(created.bytes[NCP_CONNECTION_LOW_AT] | (created.bytes[NCP_CONNECTION_HIGH_AT] << 8));
    Scan scan{*socket, *server, connection, 1, entries, known};
    ResultCode result;
    // Caught here so that running out of memory still reaches the request below that closes the
    // server's connection.
    try {
        result = ScanBindery(scan);
    } catch (const std::bad_alloc&) {
        result = RC_TRANSPORT_NO_RESOURCE;
    }
    const Datagram destroyed = NcpExchange(*socket, *server, NcpDestroyConnection(scan.sequence, scan.connection));
    // A failure to close is reported only when the scan itself succeeded; the scan's own error
    // takes precedence.
    if (result == RESULT_OK && destroyed.error != 0) result = NetworkResult(destroyed.error);
    // Set on failure too: entries filled before the error remain counted.
    count = scan.filled;
    return result;
}

// Sends one ping and listens for up to three rounds without sending again. `address` is changed
// only on success.
ResultCode PingIpxServer(SocketAddress& address) {
    int error = 0;
    std::unique_ptr<NetDatagram> socket = OpenIpxDatagram(error);
    if (!socket) return NetworkResult(error);
    if ((error = socket->Bind(IPX_PING_SOCKET)) != 0) return NetworkResult(error);
    socket->SetPacketType(IPX_PACKET_SAP);
    if ((error = socket->SendTo(address, PING_CONNECT)) != 0) return NetworkResult(error);
    std::array<uint8_t, DATAGRAM_RECEIVE_MAX> answer{};
    for (int waits = 0; waits < PING_CONNECT_WAITS; ++waits) {
        // Other datagrams are passed over until the wait ends.
        const auto end = std::chrono::steady_clock::now() + kOneWait;
        // Each receive gets only the time left in the round: a foreign datagram after 400 ms
        // leaves 600 ms, so other traffic cannot prolong it.
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            SocketAddress from{};
            const NetIo io = socket->ReceiveFrom(answer, from, std::chrono::duration_cast<milliseconds>(end - now));
            if (io.error == WSAETIMEDOUT) break;
            // A datagram too long for the buffer cannot be the 10-byte answer, so it is passed
            // over instead of ending the ping.
            if (io.error != 0 && io.error != WSAEMSGSIZE) return NetworkResult(io.error);
            if (io.error != 0 || io.bytes != PING_CONNECT.size() ||
                !std::equal(PING_ANSWER_MARK.begin(), PING_ANSWER_MARK.end(), answer.begin()))
                continue;
            if (const uint16_t status = GetU16(answer, PING_ANSWER_STATUS_AT); status != 0)
                return MakeResult(LAYER_REMOTE_SERVER, status);
            // The socket number stays in network order, as the address keeps it.
            std::copy_n(answer.begin() + PING_ANSWER_SOCKET_AT, 2, address.begin() + IPX_ADDRESS_SOCKET_AT);
            return RESULT_OK;
        }
    }
    return RC_PING_NO_ANSWER;
}

}  // namespace ctrlaccess
