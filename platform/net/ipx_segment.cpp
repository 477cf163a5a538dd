/*
 * Keeps a registry of bound IPX sockets as small files in a directory shared by processes. Claim
 * checks for a live holder and writes the entry under one exclusive lock; Find and FreeSocket read
 * under a shared one. They all go through FindLocked, which scans the directory, skips names and
 * texts that don't parse and removes entries whose process is gone. The lock is the file "sockets"
 * in the same directory, whose name ParseEntryName refuses.
 */
#include "platform/net/ipx_segment.h"

#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/machine/file_lock.h"
#include "platform/machine/machine_root.h"

namespace platform::net {

namespace fs = std::filesystem;
using platform::machine::FileLock;

namespace {

constexpr size_t kMaxEntryBytes = 64;
constexpr uint16_t kFirstDynamicSocket = 0x4000;
constexpr uint16_t kLastDynamicSocket = 0x7FFF;
// Dynamic numbers are tried from a place of the process's own, so two processes rarely race.
constexpr int kDynamicTries = 512;

// Signal 0 delivers nothing and only asks whether the process exists. EPERM means that it does but
// belongs to another user. Zero and negative ids are ruled out first because kill takes them for
// process groups.
bool Alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

// Dashes replace the colons, so socket 0x0452 of kind Datagram gives a name like
// "d-00000001-010203040506-0452".
std::string EntryName(IpxKind kind, const IpxAddress& ipx) {
    std::string name = FormatIpxAddress(ipx);
    for (char& c : name)
        if (c == ':') c = '-';
    return std::string(1, static_cast<char>(kind)) + "-" + name;
}

std::optional<IpxAddress> ParseEntryName(std::string_view name, IpxKind kind) {
    if (name.size() != 2 + 26 || name[0] != static_cast<char>(kind) || name[1] != '-') return std::nullopt;
    std::string text(name.substr(2));
    // The separators are checked before they are overwritten; otherwise a name with some other
    // character in those two places would pass.
    if (text[8] != '-' || text[21] != '-') return std::nullopt;
    text[8] = text[21] = ':';
    return ParseIpxAddress(text);
}

std::string FormatEndpoint(const Endpoint& e) {
    in_addr a{htonl(e.address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + " " + std::to_string(e.port) + " " + std::to_string(e.pid) + "\n";
}

std::optional<Endpoint> ParseEndpoint(std::string_view text) {
    if (text.size() > kMaxEntryBytes) return std::nullopt;
    const auto first = text.find(' ');
    if (first == std::string_view::npos || first >= INET_ADDRSTRLEN) return std::nullopt;
    // inet_pton needs a terminated string, which a piece of a string_view is not.
    const std::string address(text.substr(0, first));
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return std::nullopt;
    Endpoint e;
    e.address = ntohl(a.s_addr);
    const char* p = text.data() + first + 1;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and reports a number too large for its type, so a doubled space
    // and a port of 70000 are both refused.
    auto [p2, e1] = std::from_chars(p, end, e.port);
    if (e1 != std::errc() || p2 == end || *p2 != ' ' || e.port == 0) return std::nullopt;
    auto [p3, e2] = std::from_chars(p2 + 1, end, e.pid);
    if (e2 != std::errc() || e.pid <= 0 || (p3 != end && !(*p3 == '\n' && p3 + 1 == end))) return std::nullopt;
    return e;
}

// The caller must hold the lock on "sockets". With the broadcast node both node and network are
// ignored, and only kind and socket number select.
std::vector<Holder> Segment::FindLocked(IpxKind kind, const IpxNetwork& network, const IpxNode& node, uint16_t socket) {
    std::vector<Holder> out;
    std::error_code ec;
    for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        const auto ipx = ParseEntryName(it->path().filename().string(), kind);
        if (!ipx || ipx->socket != socket) continue;
        if (node != IPX_BROADCAST_NODE && (ipx->node != node || ipx->network != network)) continue;
        auto text = platform::machine::ReadWholeFile(it->path(), kMaxEntryBytes);
        auto endpoint = text ? ParseEndpoint(*text) : std::nullopt;
        if (!endpoint) continue;
        if (!Alive(endpoint->pid)) {
            fs::remove(it->path(), ec);
            ec.clear();
            continue;
        }
        out.push_back({*ipx, *endpoint});
    }
    return out;
}

int Segment::Claim(IpxKind kind, const IpxAddress& ipx, const Endpoint& endpoint) {
    std::error_code ec;
    fs::create_directories(directory_, ec);
    if (ec) return ec.value();
    // The lock file lives in the directory, so the directory has to exist by now. Holding the lock
    // from the check to the write keeps two processes from both finding the number free.
    FileLock lock(directory_ / "sockets", FileLock::Mode::Exclusive);
    if (!lock.Held()) return EACCES;
    if (!FindLocked(kind, ipx.network, ipx.node, ipx.socket).empty()) return EADDRINUSE;
    return platform::machine::WriteFileAtomic(directory_ / EntryName(kind, ipx), FormatEndpoint(endpoint), 0600)
               ? 0
               : EACCES;
}

void Segment::Release(IpxKind kind, const IpxAddress& ipx) {
    FileLock lock(directory_ / "sockets", FileLock::Mode::Exclusive);
    std::error_code ec;
    fs::remove(directory_ / EntryName(kind, ipx), ec);
}

std::vector<Holder> Segment::Find(IpxKind kind, const IpxNetwork& network, const IpxNode& node, uint16_t socket) {
    FileLock lock(directory_ / "sockets", FileLock::Mode::Shared);
    return FindLocked(kind, network, node, socket);
}

uint16_t Segment::FreeSocket(IpxKind kind, const IpxNetwork& network, const IpxNode& node) {
    FileLock lock(directory_ / "sockets", FileLock::Mode::Shared);
    // Shared by all Segment objects of the process. Process id 1000 starts at 7919000, which is
    // 5528 modulo 16384, so the first number tried is 0x5598.
    static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
    constexpr unsigned span = kLastDynamicSocket - kFirstDynamicSocket + 1;
    for (int i = 0; i < kDynamicTries; ++i) {
        const auto socket = static_cast<uint16_t>(kFirstDynamicSocket + (next++ % span));
        if (FindLocked(kind, network, node, socket).empty()) return socket;
    }
    // Zero means that none of the numbers tried was free. A number that is returned isn't
    // reserved: the lock ends with this call, and Claim decides.
    return 0;
}

}  // namespace platform::net
