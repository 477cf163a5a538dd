/*
 * Runs the client side of a remote access protocol over one stream. Enumerating adds systems to a
 * process-wide list; opening looks a name up in that list, connects, logs in and stores the
 * session number that the later count, request and close packets carry. Each packet goes through
 * Exchange, which receives the reply into the same vector and drops the connection when the
 * exchange fails; ReplyResult then turns the status words of an intact reply into a result.
 * SocketTransportEntry hands these functions to the transport table and resets the shared state on
 * start and stop.
 */
#include "access/socket_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/ipx_discovery.h"
#include "access/login_scramble.h"
#include "access/machine_hosts.h"
#include "access/remote_packet.h"
#include "access/transport_table.h"
#include "access/winsock_errors.h"
#include "platform/machine/ascii_case.h"

namespace ctrlaccess {

namespace off = remote_offset;

namespace {

struct Connection {
    int32_t kind = SYSTEM_KIND_TCP;
    SocketAddress address{};
    std::unique_ptr<NetStream> stream;
    // Taken from the login reply and put into each later packet; 0 while nothing is connected.
    uint16_t session = 0;
    uint16_t level = LEVEL_ANY;  // granted at login; kept, the server enforces it
};

struct SocketState {
    // Enumerating the same host twice adds it twice; SocketOpen takes the first match.
    // TRANSPORT_STOP empties the list.
    std::vector<KnownSystem> known;
    Connection connection;
};

// The state is built on first use, so it does not depend on the order in which static objects of
// other units are initialized.
SocketState& State() {
    static SocketState state;
    return state;
}

// Drops the stream without telling the server, so a logout packet has to go out before this, as in
// SocketClose. Calling it with nothing connected does no harm.
void Disconnect() {
    Connection& c = State().connection;
    c.stream.reset();
    c.level = LEVEL_ANY;
    c.session = 0;
}

// Wipes bytes that held a password; the compiler may not drop it as a dead store.
void Wipe(std::span<uint8_t> bytes) {
    if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
}

bool StartsWithLetter(std::string_view name) {
    return !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

struct FoundHost {
    uint32_t address = 0;
    uint16_t port = REMOTE_TCP_PORT;
};

std::optional<FoundHost> ResolveName(const std::string& name) {
    // The machine's own host table wins over the system resolver. A port of 0 in it means that
    // none was given, so the default port is used.
    if (auto h = FindMachineHostByName(name)) return FoundHost{h->address, h->port != 0 ? h->port : REMOTE_TCP_PORT};
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return std::nullopt;
    FoundHost found;
    // The first address of the list is used. FoundHost holds addresses in host byte order, hence
    // the ntohl.
    found.address = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(list);
    return found;
}

// A dotted address; its reverse lookup (the machine's hosts file, then the system's) only
// confirms it, and when none knows it the address itself is used.
std::optional<FoundHost> ResolveAddress(const std::string& text) {
    in_addr a{};
    // inet_aton also takes shortened forms: "10.1" is read as 10.0.0.1.
    if (::inet_aton(text.c_str(), &a) == 0) return std::nullopt;
    FoundHost found;
    found.address = ntohl(a.s_addr);
    if (auto h = FindMachineHostByAddress(found.address)) {
        if (h->port != 0) found.port = h->port;
        return found;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = a;
    char host[NI_MAXHOST];
    ::getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD);
    return found;
}

// One exchange on the open connection. A failed exchange leaves the stream at an unknown
// place, and a reply whose length or magic is not the request's is no reply: either way
// the connection is dropped and nothing of the packet may be used.
ResultCode Exchange(std::vector<uint8_t>& packet) {
    Connection& c = State().connection;
    // Requests and counts made without an open connection end here, before anything is sent.
    if (!c.stream) return NetworkResult(WSAENOTCONN);
    // Remembered now because the reply overwrites the packet, including its length field.
    const size_t sent = packet.size();
    if (const int error = SendAndReceive(*c.stream, packet); error != 0) {
        Disconnect();
        return NetworkResult(error);
    }
    if (GetU16(packet, off::LENGTH) != sent || GetU16(packet, off::MAGIC) != REMOTE_MAGIC) {
        Disconnect();
        return NetworkResult(WSAECONNABORTED);
    }
    return RESULT_OK;
}

// Meaningful only after Exchange returned RESULT_OK; before that the packet may still hold the
// request or half a reply.
ResultCode ReplyResult(std::span<const uint8_t> packet) {
    return MapRemoteReply(GetU16(packet, off::STATUS), GetU32(packet, off::RESULT));
}

// The answer of an intact RF_REQUEST reply into the caller's record and buffers. The
// places and lengths are the caller's own; the body's pointer fields keep the caller's
// values.
void CopyBack(std::span<const uint8_t> packet, RequestRecord& record) {
    const RequestLayout layout = LayoutOfRecord(record);
    record.parameter = GetU32(packet, off::RECORD_PARAMETER);
    // The data block, block1 and block2 follow each other without gaps from here; each take call
    // moves this position past its block.
    size_t at = off::DATA;
    // keepA and keepB are offsets within the target of 4-byte fields that must survive the copy, 0
    // meaning none. With keepA = 16, bytes 16-19 are saved, overwritten by the block and then put
    // back.
    auto take = [&](std::span<uint8_t> to, uint64_t length, size_t keepA, size_t keepB) {
        const size_t n = static_cast<size_t>(length);
        std::array<uint8_t, 4> a{}, b{};
        if (keepA != 0) std::copy_n(to.begin() + static_cast<std::ptrdiff_t>(keepA), 4, a.begin());
        if (keepB != 0) std::copy_n(to.begin() + static_cast<std::ptrdiff_t>(keepB), 4, b.begin());
        std::copy_n(packet.begin() + static_cast<std::ptrdiff_t>(at), n, to.begin());
        if (keepA != 0) std::copy(a.begin(), a.end(), to.begin() + static_cast<std::ptrdiff_t>(keepA));
        if (keepB != 0) std::copy(b.begin(), b.end(), to.begin() + static_cast<std::ptrdiff_t>(keepB));
        at += n;
    };
    // The layout gives field positions from the start of the packet, while take needs them from
    // the start of the body: off::DATA + 16 becomes 16. A 0 stays 0, so that a missing field is
    // still seen as missing.
    auto inBody = [](size_t field) { return field == 0 ? size_t{0} : field - off::DATA; };
    take(record.data, layout.dataLength, inBody(layout.block1Field), inBody(layout.block2Field));
    // The calls must keep the order of the blocks in the packet, since they share one position. A
    // block of length 0 copies nothing.
    take(record.block1, layout.block1Length, 0, 0);
    take(record.block2, layout.block2Length, 0, 0);
}

}  // namespace

ResultCode NetworkResult(int socketError) {
    // For example, socket error 10054 (0x2746) becomes 0x40002746.
    return MakeResult(LAYER_NETWORK, static_cast<uint16_t>(socketError & 0xFFFF));
}

// The server's status comes first: unless it is RS_DONE, the command result is not looked at. A
// command result loses its high half, so 0x02000007 becomes 0x10000007, and any nonzero value
// stays a failure even when its low half is 0.
ResultCode MapRemoteReply(uint16_t serverStatus, uint32_t commandResult) {
    if (serverStatus != RS_DONE) return MakeResult(LAYER_REMOTE_SERVER, serverStatus);
    if (commandResult != RESULT_OK)
        return MakeResult(LAYER_DEVICE_DRIVER, static_cast<uint16_t>(commandResult & 0xFFFF));
    return RESULT_OK;
}

// The packet must already have room for the header fields written here, and its size must fit the
// 16-bit length field.
int SendAndReceive(NetStream& stream, std::vector<uint8_t>& packet) {
    PutU16(packet, off::LENGTH, static_cast<uint16_t>(packet.size()));
    PutU16(packet, off::MAGIC, REMOTE_MAGIC);
    PutU8(packet, off::MARK, REMOTE_SENDER_MARK);
    const std::span<uint8_t> bytes(packet);
    for (size_t at = 0; at < bytes.size();) {
        // A 1200-byte packet is offered as 534, 534 and 132 bytes. If the stream accepts fewer
        // bytes than offered, the next round continues right after those.
        const NetIo io = stream.Send(bytes.subspan(at, std::min(SOCKET_CHUNK_SIZE, bytes.size() - at)));
        if (io.error != 0) return io.error;
        // No bytes and no error counts as a closed connection; without this check the loop would
        // never advance.
        if (io.bytes == 0) return WSAECONNRESET;
        at += io.bytes;
    }
    // The reply is written over the request and is expected to be exactly as long. A shorter one
    // keeps this loop waiting for more until the stream ends or fails.
    for (size_t at = 0; at < bytes.size();) {
        const NetIo io = stream.Receive(bytes.subspan(at));
        if (io.error != 0) return io.error;
        if (io.bytes == 0) return WSAECONNRESET;
        at += io.bytes;
    }
    return 0;
}

ResultCode SocketEnumerateSystems(std::span<SystemEntry> entries, uint32_t& count) {
    if (count == 0 || entries.empty()) {
        count = 0;
        return RESULT_OK;
    }
    // Names longer than a known system's room are cut before anything else sees them.
    const std::string_view given = entries[0].Name();
    // A copy of its own is needed: the lookups want a terminated string, and the name is read from
    // the entry that is rewritten at the end.
    const std::string name(given.substr(0, std::min(given.size(), KNOWN_SYSTEM_NAME_MAX)));
    // An empty name asks for a search over IPX; any other name is looked up as one TCP/IP host.
    if (name.empty()) {
        try {
            return DiscoverIpxSystems(entries.first(std::min<size_t>(count, entries.size())), count, State().known);
        } catch (const std::bad_alloc&) {
            return RC_TRANSPORT_NO_RESOURCE;
        }
    }
    const std::optional<FoundHost> found = StartsWithLetter(name) ? ResolveName(name) : ResolveAddress(name);
    // A host that cannot be resolved is not an error: the caller gets success with a count of 0.
    if (!found) {
        count = 0;
        return RESULT_OK;
    }
    KnownSystem system;
    system.kind = SYSTEM_KIND_TCP;
    system.address = TcpSocketAddress(found->address, found->port);
    CopyFixedName(system.name, name);
    try {
        // Stored before the entry is filled in, so that a system reported to the caller can also
        // be opened. If memory runs out, the entry and count stay as they were.
        State().known.push_back(system);
    } catch (const std::bad_alloc&) {
        return RC_TRANSPORT_NO_RESOURCE;
    }
    SystemEntry& e = entries[0];
    e.localFlag = 0;
    // Set as soon as the name resolves; no connection to the host has been tried at this point.
    e.answeredFlag = 1;
    e.SetName(name);
    count = 1;
    return RESULT_OK;
}

// Only a system that an earlier enumerate found can be opened. access carries the level asked for
// on entry and the level granted on success, and is left unchanged on failure. The handle is 0 on
// success and NO_SYSTEM on each failing return.
ResultCode SocketOpen(std::string_view systemName, uint8_t& access, SystemHandle& handle, std::string_view user,
                      std::string_view password) {
    handle = NO_SYSTEM;
    SocketState& s = State();
    // Cut to the same length as in SocketEnumerateSystems, so that an overlong name still matches
    // its stored form.
    const std::string_view name = systemName.substr(0, std::min(systemName.size(), KNOWN_SYSTEM_NAME_MAX));
    auto known = std::find_if(s.known.begin(), s.known.end(), [&](const KnownSystem& k) {
        return platform::machine::SameIgnoringAsciiCase(k.Name(), name);
    });
    // Returning before the close below means that an unknown name leaves the current session open.
    if (known == s.known.end()) return RC_TRANSPORT_BAD_HANDLE;
    handle = 0;
    if (s.connection.stream) (void)SocketClose(0);  // the old session goes either way
    // Over IPX the server's ping says whether it is ready and where its stream listens.
    SocketAddress address = known->address;
    const int32_t kind = known->kind;
    if (kind == SYSTEM_KIND_IPX) {
        // The address is a local copy, so the list of known systems keeps the one it was found
        // with.
        if (const ResultCode rc = PingIpxServer(address); rc != RESULT_OK) {
            handle = NO_SYSTEM;
            return rc;
        }
    }

    std::vector<uint8_t> packet;
    // Declared outside the try block so that the password can be wiped on the failure path as
    // well.
    OpenRequest request;
    try {
        request.levelAsked = access == OPEN_ACCESS_ANY ? LEVEL_ANY : access;
        request.user.assign(user.begin(),
                            user.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(user.size(), 255)));
        // An empty password is not scrambled and leaves the request's scramble kind at its
        // default.
        if (!password.empty()) {
            request.password.assign(password.begin(), password.begin() + static_cast<std::ptrdiff_t>(
                                                                             std::min<size_t>(password.size(), 255)));
            request.kind = SCRAMBLE_RANMAR;
            // The key is derived from the current time in seconds. Kind and key are stored in the
            // request beside the scrambled password.
            request.key = ScrambleKeyOfSeed(ScrambleSeedFromTime(static_cast<uint64_t>(std::time(nullptr))));
            ApplyScramble(request.kind, request.key, request.password);
        }
        packet = BuildOpenPacket(request);
    } catch (const std::bad_alloc&) {
        Wipe(request.password);
        handle = NO_SYSTEM;
        return RC_TRANSPORT_NO_RESOURCE;
    }
    Wipe(request.password);

    int error = 0;
    // The connection goes into the shared state before the login, because Exchange takes its
    // stream from there.
    s.connection.kind = kind;
    s.connection.address = address;
    s.connection.stream = ConnectStream(kind, address, error);
    if (!s.connection.stream) {
        // The packet holds the scrambled password, so it is wiped on this early return too.
        Wipe(packet);
        handle = NO_SYSTEM;
        return NetworkResult(error);
    }
    ResultCode rc = Exchange(packet);
    if (rc == RESULT_OK) rc = ReplyResult(packet);
    if (rc == RESULT_OK) {
        s.connection.session = GetU16(packet, off::OPEN_SESSION);
        s.connection.level = GetU16(packet, off::OPEN_LEVEL);
        access = static_cast<uint8_t>(s.connection.level);
    } else {
        // After a failed Exchange the stream is already gone, but a login the server refused
        // leaves it open, so it has to be dropped here.
        Disconnect();
        // No handle of a system that is not open may stay behind: the table would hand it
        // to the local transport, whose NT handle is 0 as well.
        handle = NO_SYSTEM;
    }
    // The reply echoes the scrambled password.
    Wipe(packet);
    return rc;
}

// Handle 0 is the only one this transport gives out. Closing succeeds even with nothing open.
ResultCode SocketClose(SystemHandle handle) {
    if (handle != 0) return RC_TRANSPORT_BAD_HANDLE;
    Connection& c = State().connection;
    if (c.stream) {
        try {
            std::vector<uint8_t> packet = BuildSessionPacket(RF_CLOSE, c.session);
            // The result of the logout is ignored, since the connection is dropped afterwards in
            // any case.
            Exchange(packet);
        } catch (const std::bad_alloc&) {}
    }
    Disconnect();
    return RESULT_OK;
}

ResultCode SocketControllerCount(SystemHandle, uint32_t& count) {
    std::vector<uint8_t> packet;
    try {
        packet = BuildSessionPacket(RF_NODECNT, State().connection.session);
    } catch (const std::bad_alloc&) {
        return RC_TRANSPORT_NO_RESOURCE;
    }
    ResultCode rc = Exchange(packet);
    if (rc == RESULT_OK) rc = ReplyResult(packet);
    // count is written only on success; a failure leaves the caller's value alone.
    if (rc == RESULT_OK) count = GetU8(packet, off::NODE_COUNT);
    return rc;
}

ResultCode SocketRequest(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    if (handle != 0) return RC_TRANSPORT_BAD_HANDLE;
    const uint16_t session = State().connection.session;
    // Only the low 8 bits of the controller number travel: 0x0102 is sent as 2.
    const auto controllerByte = static_cast<uint8_t>(controller);
    std::vector<uint8_t> packet;
    try {
        // A lock request has its own packet form and brings no data back, so it skips CopyBack and
        // leaves the record as it was.
        if (record.command == REQ_LOCK) {
            packet = BuildLockPacket(session, controllerByte, record.requestClass, record.parameter);
            ResultCode rc = Exchange(packet);
            return rc != RESULT_OK ? rc : ReplyResult(packet);
        }
        // The packet carries the whole 64-byte body, whose pointer fields the copy-back keeps.
        if (record.command == REQ_FIRMWARE &&
            (record.dataLength < FIRMWARE_REQUEST_SIZE || record.data.size() < FIRMWARE_REQUEST_SIZE))
            return RC_DRIVER_BUFFER_TOO_SMALL;
        if (const ResultCode rc = BuildRequestPacket(session, controllerByte, record, packet); rc != RESULT_OK)
            return rc;
    } catch (const std::bad_alloc&) {
        return RC_TRANSPORT_NO_RESOURCE;
    }
    if (const ResultCode rc = Exchange(packet); rc != RESULT_OK) return rc;
    // Done before the status is examined: once the exchange is intact, the parameter and buffers
    // are updated even if the server or the command reports a failure.
    CopyBack(packet, record);
    return ReplyResult(packet);
}

std::vector<KnownSystem> KnownSystems() { return State().known; }
bool SocketConnected() { return State().connection.stream != nullptr; }

ResultCode SocketTransportEntry(uint32_t code, void* argument) {
    switch (code) {
        case TRANSPORT_START:
            // BSD sockets need no start; nothing is connected.
            Disconnect();
            return RESULT_OK;
        // Ends the connection without a logout packet. With the list cleared, a system must be
        // enumerated again before it can be opened.
        case TRANSPORT_STOP:
            Disconnect();
            State().known.clear();
            return RESULT_OK;
        case TRANSPORT_SESSION_NAME: {
            auto* r = static_cast<SessionNameRecord*>(argument);
            if (r == nullptr) return RC_TRANSPORT_BAD_HANDLE;
            *r = SessionNameRecord{8, 1, 0, SOCKET_SESSION_NAME};
            return RESULT_OK;
        }
        case TRANSPORT_DESCRIBE: {
            auto* d = static_cast<TransportDescriptor*>(argument);
            // The caller sets size beforehand; a descriptor of another size is refused before any
            // field is written.
            if (d == nullptr || d->size != TRANSPORT_DESCRIPTOR_SIZE) return RC_TRANSPORT_BAD_HANDLE;
            d->displayName = SOCKET_TRANSPORT_NAME;
            d->enumerate = &SocketEnumerateSystems;
            d->open = &SocketOpen;
            d->close = &SocketClose;
            d->request = &SocketRequest;
            d->controllerCount = &SocketControllerCount;
            d->reserved = nullptr;
            return RESULT_OK;
        }
        default: return RC_TRANSPORT_NOT_SUPPORTED;
    }
}

}  // namespace ctrlaccess
