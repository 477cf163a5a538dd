#include "service/remote_connection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "access/byte_order.h"
#include "access/remote_packet.h"

namespace dolvane {

namespace ca = ctrlaccess;

namespace {

// Receives until `filled` reaches `want`; false on a closed connection or an error.
bool ReceiveAtLeast(int socket, std::vector<uint8_t>& buffer, size_t& filled, size_t want,
                    const std::function<bool()>& stopRequested) {
    while (filled < want) {
        if (stopRequested()) return false;
        const ssize_t n = ::recv(socket, buffer.data() + filled, buffer.size() - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<size_t>(n);
    }
    return true;
}

bool SendAll(int socket, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void ServeConnection(int socket, RemoteSession& session, IRemoteBackend& backend,
                     const std::function<bool()>& stopRequested) {
    std::vector<uint8_t> buffer(ca::REMOTE_MAX_PACKET);
    size_t filled = 0;
    while (!stopRequested()) {
        if (!ReceiveAtLeast(socket, buffer, filled, ca::REMOTE_MIN_PACKET, stopRequested)) return;
        const size_t length = ca::GetU16(buffer, ca::remote_offset::LENGTH);
        // Too short to be a packet, or longer than any packet: the stream cannot be trusted.
        if (length < ca::REMOTE_MIN_PACKET || length > ca::REMOTE_MAX_PACKET) return;
        if (!ReceiveAtLeast(socket, buffer, filled, length, stopRequested)) return;
        const int result = HandleWSRequest(std::span<uint8_t>(buffer.data(), length), session, backend);
        if (result == HANDLE_SILENT) return;
        if (!SendAll(socket, buffer.data(), length)) return;
        if (result == HANDLE_CLOSE) return;
        std::memmove(buffer.data(), buffer.data() + length, filled - length);
        filled -= length;
    }
}

}  // namespace dolvane
