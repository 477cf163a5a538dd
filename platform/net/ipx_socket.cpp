/*
 * Carries IPX datagrams over UDP and SPX streams over TCP on loopback addresses. Binding or
 * listening first opens a port chosen by the kernel, then claims the IPX address in the Segment
 * with that port as its endpoint. Senders and callers look the address up there and talk to the
 * port directly. Datagrams travel as IPX frames; a stream starts with a 16-byte hello that names
 * the caller, which Accept takes off before it hands the stream over.
 */
#include "platform/net/ipx_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/ipx_frame.h"

namespace platform::net {

namespace {

// A dynamic number may be taken by another process between the look and the claim.
constexpr int kBindTries = 8;
// The longest a connect or a hello may take.
constexpr int kHandshakeSeconds = 10;

sockaddr_in Inet(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

// Opens a socket of `type` bound to the loopback address; its port comes back.
int OpenBound(int type, uint32_t address, uint16_t& port, int& error) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Port 0 lets the kernel pick a free port, and getsockname then tells which one it was.
    sockaddr_in a = Inet(address, 0);
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        // errno is saved before close, which may change it.
        error = errno;
        ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    error = 0;
    return fd;
}

// Claims `socket` (or a free dynamic one) for `endpoint`; the number taken comes back.
int ClaimSocket(Segment& segment, IpxKind kind, IpxAddress& local, uint16_t socket, const Endpoint& endpoint) {
    for (int attempt = 0; attempt < kBindTries; ++attempt) {
        local.socket = socket != 0 ? socket : segment.FreeSocket(kind, local.network, local.node);
        if (local.socket == 0) return EADDRINUSE;
        const int error = segment.Claim(kind, local, endpoint);
        // A number the caller asked for gets one attempt. A dynamic one is looked for again when
        // another process claimed it first; other errors end the loop at once.
        if (error != EADDRINUSE || socket != 0) return error;
    }
    return EADDRINUSE;
}

// A signal doesn't lengthen the wait: after EINTR the time already spent is taken off and poll
// resumes with the rest. A negative wait counts as zero, which polls once.
bool WaitReadable(int fd, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(std::max<int64_t>(0, wait.count()));
    for (;;) {
        const auto start = std::chrono::steady_clock::now();
        const int n = ::poll(&p, 1, left);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
        left -= static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (left <= 0) return false;
    }
}

// The timeouts apply to each blocking call on the descriptor, and zero seconds means no limit.
void SetTimeouts(int fd, int seconds) {
    const timeval wait{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

}  // namespace

IpxDatagramSocket::IpxDatagramSocket(IpxSettings settings)
    : settings_(std::move(settings)), segment_(settings_.segment) {
    local_.network = settings_.network;
    local_.node = settings_.node;
}

IpxDatagramSocket::~IpxDatagramSocket() {
    // The entry goes before the port closes, so that no sender finds an entry whose port may
    // already belong to another program.
    if (bound_) segment_.Release(IpxKind::Datagram, local_);
    if (fd_ >= 0) ::close(fd_);
}

int IpxDatagramSocket::Bind(uint16_t socket) {
    if (bound_) return EINVAL;
    int error = 0;
    // The UDP port comes first because the entry has to name it.
    fd_ = OpenBound(SOCK_DGRAM, settings_.address, udpPort_, error);
    if (fd_ < 0) return error;
    error = ClaimSocket(segment_, IpxKind::Datagram, local_, socket, Endpoint{settings_.address, udpPort_, ::getpid()});
    if (error != 0) {
        ::close(fd_);
        // Back to the unbound state, so that Bind can be called again with another number.
        fd_ = -1;
        return error;
    }
    bound_ = true;
    return 0;
}

int IpxDatagramSocket::SendTo(const IpxAddress& to, std::span<const uint8_t> data) {
    if (data.size() > IPX_MAX_DATA) return EMSGSIZE;
    if (to.node == IPX_BROADCAST_NODE && !broadcast_) return EACCES;
    // An unbound sender gets a dynamic number here, so that the frame carries an address the
    // receiver can answer.
    if (!bound_)
        if (const int error = Bind(0); error != 0) return error;
    IpxAddress target = to;
    // Network 0 is replaced before both the lookup and the encoding; entries are found by the real
    // network number.
    if (target.network == IpxNetwork{}) target.network = settings_.network;
    const std::vector<uint8_t> frame = EncodeIpxFrame(packetType_, target, local_, data);
    // The segment is searched at every send, so sockets bound or closed since the last one are
    // taken into account. A failed send to one holder doesn't stop a broadcast, while for a single
    // node it is returned.
    for (const Holder& h : segment_.Find(IpxKind::Datagram, target.network, target.node, target.socket)) {
        const sockaddr_in a = Inet(h.endpoint.address, h.endpoint.port);
        if (::sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a) < 0 &&
            to.node != IPX_BROADCAST_NODE)
            return errno;
    }
    return 0;
}

IpxReceived IpxDatagramSocket::ReceiveFrom(std::span<uint8_t> buffer, std::chrono::milliseconds wait) {
    IpxReceived r;
    if (!bound_) {
        r.error = EINVAL;
        return r;
    }
    // One deadline covers the whole call, so frames that are dropped don't prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The extra byte exposes oversized datagrams. A buffer of exactly 575 bytes would cut a longer
    // one to a length that DecodeIpxFrame accepts.
    std::vector<uint8_t> frame(IPX_FRAME_MAX + 1);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0 || !WaitReadable(fd_, left)) {
            r.error = ETIMEDOUT;
            return r;
        }
        // A datagram reported by poll may be gone by the time it is read. MSG_DONTWAIT turns that
        // into EAGAIN instead of a block beyond the deadline.
        const ssize_t n = ::recv(fd_, frame.data(), frame.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            r.error = errno;
            return r;
        }
        // Anything that is not a whole frame for this socket is noise on the segment.
        const auto f = DecodeIpxFrame(std::span<const uint8_t>(frame.data(), static_cast<size_t>(n)));
        // Only the socket number is compared, not the node, since a broadcast frame carries the
        // broadcast node as its destination.
        if (!f || f->to.socket != local_.socket) continue;
        r.from = f->from;
        r.packetType = f->packetType;
        r.bytes = std::min(buffer.size(), f->data.size());
        std::copy_n(f->data.begin(), r.bytes, buffer.begin());
        if (f->data.size() > buffer.size()) r.error = EMSGSIZE;
        return r;
    }
}

std::vector<uint8_t> EncodeSpxHello(const IpxAddress& from) {
    std::vector<uint8_t> out = {'S', 'P', 'X', '2'};
    out.insert(out.end(), from.network.begin(), from.network.end());
    out.insert(out.end(), from.node.begin(), from.node.end());
    out.push_back(static_cast<uint8_t>(from.socket >> 8));
    out.push_back(static_cast<uint8_t>(from.socket));
    return out;
}

std::optional<IpxAddress> DecodeSpxHello(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kMark[4] = {'S', 'P', 'X', '2'};
    // Exactly 16 bytes: mark at 0, network at 4, node at 8 and socket number at 14.
    if (bytes.size() != SPX_HELLO_SIZE || !std::equal(kMark, kMark + 4, bytes.begin())) return std::nullopt;
    IpxAddress a;
    std::copy_n(bytes.begin() + 4, 4, a.network.begin());
    std::copy_n(bytes.begin() + 8, 6, a.node.begin());
    a.socket = static_cast<uint16_t>((bytes[14] << 8) | bytes[15]);
    return a;
}

SpxListener::SpxListener(IpxSettings settings) : settings_(std::move(settings)), segment_(settings_.segment) {
    local_.network = settings_.network;
    local_.node = settings_.node;
}

SpxListener::~SpxListener() {
    if (listening_) segment_.Release(IpxKind::Spx, local_);
    if (fd_ >= 0) ::close(fd_);
}

int SpxListener::Listen(uint16_t socket) {
    if (listening_) return EINVAL;
    int error = 0;
    uint16_t port = 0;
    fd_ = OpenBound(SOCK_STREAM, settings_.address, port, error);
    if (fd_ < 0) return error;
    // Listening starts before the entry is written, so a caller that finds the entry can connect
    // at once.
    if (::listen(fd_, 8) != 0) return errno;
    error = ClaimSocket(segment_, IpxKind::Spx, local_, socket, Endpoint{settings_.address, port, ::getpid()});
    if (error != 0) return error;
    listening_ = true;
    return 0;
}

int SpxListener::Accept(std::chrono::milliseconds wait, IpxAddress& peer, int& error) {
    if (!listening_) {
        error = EINVAL;
        return -1;
    }
    if (!WaitReadable(fd_, wait)) {
        error = ETIMEDOUT;
        return -1;
    }
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    SetTimeouts(fd, kHandshakeSeconds);
    std::vector<uint8_t> hello(SPX_HELLO_SIZE);
    size_t got = 0;
    // TCP may deliver the hello in pieces. The loop ends early when the caller hangs up, on an
    // error or when the receive timeout runs out, and the short hello is then refused.
    while (got < hello.size()) {
        const ssize_t n = ::recv(fd, hello.data() + got, hello.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const auto from = got == hello.size() ? DecodeSpxHello(hello) : std::nullopt;
    if (!from) {
        ::close(fd);
        error = EPROTO;
        return -1;
    }
    // The handshake timeouts are lifted, so that later reads by the new owner may block as long as
    // they like.
    SetTimeouts(fd, 0);
    peer = *from;
    error = 0;
    return fd;
}

int ConnectSpx(const IpxSettings& self, const IpxAddress& to, int& error) {
    Segment segment(self.segment);
    const IpxNetwork network = to.network == IpxNetwork{} ? self.network : to.network;
    // A stream has a single peer, so the broadcast node is treated as an address where nobody
    // listens.
    const auto holders =
        to.node == IPX_BROADCAST_NODE ? std::vector<Holder>{} : segment.Find(IpxKind::Spx, network, to.node, to.socket);
    if (holders.empty()) {
        error = ECONNREFUSED;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SetTimeouts(fd, kHandshakeSeconds);
    const sockaddr_in a = Inet(holders.front().endpoint.address, holders.front().endpoint.port);
    // The caller has no SPX socket number of its own, so the hello carries 0 there.
    IpxAddress from;
    from.network = self.network;
    from.node = self.node;
    const std::vector<uint8_t> hello = EncodeSpxHello(from);
    // The hello is the first thing on the stream. MSG_NOSIGNAL makes a peer that has hung up show
    // as an error instead of a SIGPIPE that would end the process.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(hello.size())) {
        error = errno;
        ::close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

}  // namespace platform::net
