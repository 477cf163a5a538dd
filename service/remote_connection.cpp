#include "service/remote_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "access/byte_order.h"
#include "access/remote_packet.h"

namespace dolvane {

namespace ca = ctrlaccess;

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNever = Clock::time_point::max();
// The longest single wait: a stop request is looked at again after it.
constexpr auto kWaitStep = std::chrono::seconds(1);

// Waits until the socket is ready for `events` (or has hung up); false once `deadline`
// has passed or a stop is requested.
bool WaitReady(int socket, short events, Clock::time_point deadline, const std::function<bool()>& stopRequested) {
    for (;;) {
        if (stopRequested()) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min<Clock::duration>(deadline - now, kWaitStep));
        pollfd fd{socket, events, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 1)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0) return true;
    }
}

// Receives until `filled` reaches `want`; false on a closed connection, an error or the deadline.
bool ReceiveAtLeast(int socket, std::vector<uint8_t>& buffer, size_t& filled, size_t want, Clock::time_point deadline,
                    const std::function<bool()>& stopRequested) {
    while (filled < want) {
        if (!WaitReady(socket, POLLIN, deadline, stopRequested)) return false;
        const ssize_t n = ::recv(socket, buffer.data() + filled, buffer.size() - filled, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int socket, const uint8_t* data, size_t length, Clock::time_point deadline,
             const std::function<bool()>& stopRequested) {
    while (length > 0) {
        if (!WaitReady(socket, POLLOUT, deadline, stopRequested)) return false;
        const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void ServeConnection(int socket, RemoteSession& session, IRemoteBackend& backend,
                     const std::function<bool()>& stopRequested, ConnectionDeadlines deadlines) {
    const Clock::time_point loginBy = Clock::now() + deadlines.login;
    auto unlessLoggedIn = [&] { return session.level ? kNever : loginBy; };
    std::vector<uint8_t> buffer(ca::REMOTE_MAX_PACKET);
    size_t filled = 0;
    while (!stopRequested()) {
        // Between packets only the login deadline holds; the packet's begins with its first byte.
        if (!ReceiveAtLeast(socket, buffer, filled, 1, unlessLoggedIn(), stopRequested)) return;
        const Clock::time_point packetBy = std::min(unlessLoggedIn(), Clock::now() + deadlines.packet);
        if (!ReceiveAtLeast(socket, buffer, filled, ca::REMOTE_MIN_PACKET, packetBy, stopRequested)) return;
        const size_t length = ca::GetU16(buffer, ca::remote_offset::LENGTH);
        // Too short to be a packet, or longer than any packet: the stream cannot be trusted.
        if (length < ca::REMOTE_MIN_PACKET || length > ca::REMOTE_MAX_PACKET) return;
        if (!ReceiveAtLeast(socket, buffer, filled, length, packetBy, stopRequested)) return;
        const int result = HandleWSRequest(std::span<uint8_t>(buffer.data(), length), session, backend);
        if (result == HANDLE_SILENT) return;
        // A client that does not take its replies cannot stretch the login deadline either.
        if (!SendAll(socket, buffer.data(), length, unlessLoggedIn(), stopRequested)) return;
        if (result == HANDLE_CLOSE) return;
        std::memmove(buffer.data(), buffer.data() + length, filled - length);
        filled -= length;
    }
}

}  // namespace dolvane
