#pragma once
// The framing of the remote protocol on a stream: receive a whole packet (the length at
// offset 0 once 57 bytes are in), hand it to HandleWSRequest, send it back. Bytes that
// arrive after a packet's end stay for the next packet.

#include <functional>

#include "service/remote_request_handler.h"

namespace dolvane {

// Serves one connected socket until the client closes it, a network error, a packet of a
// length outside 57 to 0xFC00, a handler result that ends the connection, or
// `stopRequested`. Does not close the socket.
void ServeConnection(int socket, RemoteSession& session, IRemoteBackend& backend,
                     const std::function<bool()>& stopRequested);

}  // namespace dolvane
