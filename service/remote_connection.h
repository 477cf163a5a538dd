#pragma once
// The framing of the remote protocol on a stream: receive a whole packet (the length at
// offset 0 once 57 bytes are in), hand it to HandleWSRequest, send it back. Bytes that
// arrive after a packet's end stay for the next packet.
//
// Two deadlines keep clients that say nothing from holding a session: a connection must
// log in within `login` of its start (whatever it sends meanwhile, and also while its
// replies wait to be sent), and once a packet has begun its remaining bytes must arrive
// within `packet`. A logged-in connection may sit idle between packets for as long as it
// likes.

#include <chrono>
#include <functional>

#include "service/remote_request_handler.h"

namespace dolvane {

struct ConnectionDeadlines {
    std::chrono::milliseconds login = std::chrono::seconds(20);
    std::chrono::milliseconds packet = std::chrono::seconds(20);
};

// Serves one connected socket until the client closes it, a network error, a packet of a
// length outside 57 to 0xFC00, a handler result that ends the connection, a deadline, or
// `stopRequested` (which a shutdown of the socket makes a blocked wait notice at once).
// Does not close the socket.
void ServeConnection(int socket, RemoteSession& session, IRemoteBackend& backend,
                     const std::function<bool()>& stopRequested, ConnectionDeadlines deadlines = {});

}  // namespace dolvane
