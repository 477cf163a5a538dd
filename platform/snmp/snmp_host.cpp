/*
 * Serves SNMP requests and forwards the agent's traps from one thread, both through the same UDP
 * socket. Open has to succeed before Run, which sleeps in poll and hands each wake-up to
 * ServeRequests or SendTraps. A datagram goes through the engine and its answer returns to the
 * sender; a refused community can also produce a trap of the host's own. Those traps and the
 * agent's meet in SendTrap, which encodes and sends them sink by sink.
 */
#include "platform/snmp/snmp_host.h"

#include "platform/snmp/snmp_trap.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform::snmp {

namespace {

// Requests served per wake-up before the trap event gets its turn again.
constexpr int MaxRequestsPerWake = 64;
// Traps taken from the agent per signal of its trap event.
constexpr size_t MaxTrapsPerWake = 256;

// The four address bytes are already in network order and are copied as they are; only the port
// needs htons.
sockaddr_in SocketAddress(const std::array<uint8_t, 4>& address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, address.data(), 4);
    return sa;
}

std::string AddressText(const std::array<uint8_t, 4>& a, uint16_t port) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]) +
           ":" + std::to_string(port);
}

}  // namespace

// Settings and agent are held by reference here and handed to the engine as well, so both must
// outlive the host.
CSnmpHost::CSnmpHost(const SnmpHostSettings& settings, CExtensionAgent& agent, LogFunction log)
    : settings_(settings),
      agent_(agent),
      engine_(settings, agent),
      log_(std::move(log)),
      startTick_(SnmpGetTickCount()) {}

CSnmpHost::~CSnmpHost() {
    if (socket_ >= 0) ::close(socket_);
}

bool CSnmpHost::Open(std::string& error) {
    // Non-blocking is required: ServeRequests reads until the socket has nothing left, and a
    // blocking read there would stall the stop and trap descriptors.
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) {
        error = std::string("cannot create the socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in sa = SocketAddress(settings_.listenAddress, settings_.listenPort);
    // When bind fails the socket stays open, and the destructor closes it.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = "cannot listen on " + AddressText(settings_.listenAddress, settings_.listenPort) + ": " +
                std::strerror(errno);
        return false;
    }
    // With listenPort 0 the kernel picks the port, so the real one is read back for Port().
    socklen_t len = sizeof sa;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    return true;
}

void CSnmpHost::Run(int stopFd) {
    int trapFd = SnmpEventDescriptor(agent_.TrapEvent());
    for (;;) {
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {socket_, POLLIN, 0}, {trapFd, POLLIN, 0}};
        // Without a trap event the descriptor is -1; the third entry is then left out and requests
        // are still served.
        nfds_t count = trapFd >= 0 ? 3 : 2;
        int r = ::poll(fds, count, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            log_(std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        // Tested first so that stopping wins over waiting work. Hang-up or error on the descriptor
        // ends the loop too, not just POLLIN.
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) ServeRequests();
        if (count == 3 && (fds[2].revents & POLLIN)) SendTraps();
    }
}

void CSnmpHost::ServeRequests() {
    static thread_local uint8_t buffer[65536];
    // Datagrams beyond the limit stay queued in the socket, and the next poll reports them at
    // once.
    for (int n = 0; n < MaxRequestsPerWake; ++n) {
        sockaddr_in peer{};
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_name = &peer;
        msg.msg_namelen = sizeof peer;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // As an input flag MSG_TRUNC makes recvmsg return the datagram's real length, even where
        // the buffer cut it short.
        ssize_t got = ::recvmsg(socket_, &msg, MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: nothing more waiting
        }
        if ((msg.msg_flags & MSG_TRUNC) || static_cast<size_t>(got) > MaxMessageSize) {
            ++counters_.oversized;
            continue;
        }
        // The engine returns no reason for a missing answer, so an unknown community is recognised
        // by its counter moving across the call.
        const uint64_t refused = engine_.Counters().badCommunity;
        std::optional<Bytes> answer = engine_.HandleDatagram(ByteSpan(buffer, static_cast<size_t>(got)));
        if (engine_.Counters().badCommunity != refused && settings_.authenticationTraps) SendAuthenticationFailure();
        if (!answer) continue;
        if (::sendto(socket_, answer->data(), answer->size(), 0, reinterpret_cast<sockaddr*>(&peer), msg.msg_namelen) <
            0) {
            log_(std::string("cannot answer a request: ") + std::strerror(errno));
        }
    }
}

void CSnmpHost::SendTraps() {
    // Resets the auto-reset event; a signal that comes while the traps are taken shows again.
    if (SnmpWaitForEvent(agent_.TrapEvent(), 0) != WAIT_OBJECT_0) return;
    size_t dropped = 0;
    std::vector<AgentTrap> traps = agent_.CollectTraps(MaxTrapsPerWake, dropped);
    // Malformed traps count once each here, while SendTrap counts an encoding failure once per
    // sink.
    counters_.trapsDropped += dropped;
    if (dropped) log_("dropped " + std::to_string(dropped) + " trap(s) the agent handed out malformed");
    for (const AgentTrap& trap : traps) SendTrap(trap);
}

void CSnmpHost::SendAuthenticationFailure() {
    AgentTrap trap;
    if (!agent_.Views().empty()) trap.enterprise = agent_.Views().front();
    trap.genericTrap = SNMP_GENERICTRAP_AUTHFAILURE;
    // TimeTicks are hundredths of a second, so the milliseconds since construction are divided by
    // 10: 12340 becomes 1234.
    trap.timeStamp = static_cast<uint32_t>((SnmpGetTickCount() - startTick_) / 10);
    SendTrap(trap);
}

void CSnmpHost::SendTrap(const AgentTrap& trap) {
    std::array<uint8_t, 4> agentAddress = settings_.listenAddress;
    // The wildcard address names no host, so a trap reports loopback instead.
    if (agentAddress == std::array<uint8_t, 4>{0, 0, 0, 0}) agentAddress = {127, 0, 0, 1};
    for (const TrapSink& sink : settings_.trapSinks) {
        std::optional<Bytes> bytes = EncodeTrapForSink(sink, trap, agentAddress, nextTrapRequestId_++);
        // Wraps before the signed counter can overflow: ids run from 1 to 2147483646, and each
        // sink uses up one even if encoding fails.
        if (nextTrapRequestId_ == INT32_MAX) nextTrapRequestId_ = 1;
        if (!bytes || bytes->size() > MaxMessageSize) {
            ++counters_.trapsDropped;
            log_("cannot encode trap " + std::to_string(trap.specificTrap) + " of " + OidText(trap.enterprise));
            continue;
        }
        sockaddr_in to = SocketAddress(sink.address, sink.port);
        if (::sendto(socket_, bytes->data(), bytes->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            log_("cannot send a trap to " + AddressText(sink.address, sink.port) + ": " + std::strerror(errno));
            continue;
        }
        ++counters_.trapsSent;
    }
}

}  // namespace platform::snmp
