#pragma once
// The sockets bound on an IPX segment: one file a bound socket in the segment directory,
// named after its kind, network, node and socket number, holding the loopback UDP or TCP
// endpoint that carries it and the owner's process id. Entries of processes that have
// ended are dropped when seen, so a crashed program does not hold its socket number.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ipx_address.h"

namespace platform::net {

enum class IpxKind : char { Datagram = 'd', Spx = 's' };

struct Endpoint {
    uint32_t address = 0;  // IPv4, host order
    uint16_t port = 0;
    int pid = 0;
};

struct Holder {
    IpxAddress ipx;
    Endpoint endpoint;
};

class Segment {
public:
    explicit Segment(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // 0, or EADDRINUSE when a live process holds the socket, or an errno of the directory.
    int Claim(IpxKind kind, const IpxAddress& ipx, const Endpoint& endpoint);
    void Release(IpxKind kind, const IpxAddress& ipx);
    // Holders of `socket`: of `network`/`node` only, or every node of the segment when the
    // node is the broadcast node.
    std::vector<Holder> Find(IpxKind kind, const IpxNetwork& network, const IpxNode& node, uint16_t socket);
    // A socket number of the dynamic range free on `network`/`node`; 0 when none is.
    uint16_t FreeSocket(IpxKind kind, const IpxNetwork& network, const IpxNode& node);

private:
    std::vector<Holder> FindLocked(IpxKind kind, const IpxNetwork& network, const IpxNode& node, uint16_t socket);
    std::filesystem::path directory_;
};

// An entry's file name and text, and back (nullopt when malformed).
std::string EntryName(IpxKind kind, const IpxAddress& ipx);
std::optional<IpxAddress> ParseEntryName(std::string_view name, IpxKind kind);
std::string FormatEndpoint(const Endpoint& e);
std::optional<Endpoint> ParseEndpoint(std::string_view text);

}  // namespace platform::net
