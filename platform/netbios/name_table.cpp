/*
 * Lets processes that share a segment directory claim names and find each other's ports. Register,
 * Unregister and Holders take the lock on "names" and then work on the entry files; HoldersLocked
 * takes no lock itself and relies on its callers for it. A scan joins two sources: kind and owner
 * come from the file name, address and ports from the line that FormatHolder writes and
 * ParseHolder checks.
 */
#include "platform/netbios/name_table.h"

#include <arpa/inet.h>
#include <signal.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/machine/file_lock.h"
#include "platform/machine/machine_root.h"

namespace platform::netbios {

namespace fs = std::filesystem;
using platform::machine::FileLock;

namespace {

constexpr size_t kMaxEntryBytes = 128;

// Two digits a byte, so a name gives 32 characters whatever bytes it holds ('A' gives 41, a blank
// 20), and one name's prefix cannot match another's file.
std::string Hex(const NetbiosName& name) {
    static const char* digits = "0123456789abcdef";
    std::string t;
    for (uint8_t b : name) {
        t += digits[b >> 4];
        t += digits[b & 15];
    }
    return t;
}

// Parsing stops at the first non-digit, so "1234-2" gives pid 1234. Zero and negative numbers are
// refused because kill would take them as process groups. Signal 0 only tests for existence, and
// EPERM means the process exists.
bool OwnerAlive(const std::string& owner) {
    int pid = 0;
    auto [end, ec] = std::from_chars(owner.data(), owner.data() + owner.size(), pid);
    if (ec != std::errc() || pid <= 0) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string FormatHolder(const NameHolder& h) {
    in_addr a{htonl(h.address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return std::string(text) + " " + std::to_string(h.datagramPort) + " " + std::to_string(h.sessionPort) + "\n";
}

std::optional<NameHolder> ParseHolder(std::string_view text) {
    if (text.size() > kMaxEntryBytes) return std::nullopt;
    const auto first = text.find(' ');
    if (first == std::string_view::npos || first >= INET_ADDRSTRLEN) return std::nullopt;
    const std::string address(text.substr(0, first));
    in_addr a{};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1) return std::nullopt;
    NameHolder h;
    h.address = ntohl(a.s_addr);
    const char* p = text.data() + first + 1;
    const char* end = text.data() + text.size();
    // A port that does not fit 16 bits, such as 65536, is a parse error; after the second port
    // only one final newline may follow.
    auto [p2, e1] = std::from_chars(p, end, h.datagramPort);
    if (e1 != std::errc() || p2 == end || *p2 != ' ') return std::nullopt;
    auto [p3, e2] = std::from_chars(p2 + 1, end, h.sessionPort);
    if (e2 != std::errc() || (p3 != end && !(*p3 == '\n' && p3 + 1 == end))) return std::nullopt;
    if (h.datagramPort == 0 || h.sessionPort == 0) return std::nullopt;
    return h;
}

std::vector<NameHolder> NameTable::HoldersLocked(const NetbiosName& name) {
    std::vector<NameHolder> out;
    const std::string prefix = Hex(name) + "-";
    std::error_code ec;
    for (fs::directory_iterator it(segment_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        // A match needs at least a kind, a dash and one owner character after the prefix; the lock
        // file "names" fails the prefix test.
        if (file.rfind(prefix, 0) != 0 || file.size() < prefix.size() + 3) continue;
        const char kind = file[prefix.size()];
        const std::string owner = file.substr(prefix.size() + 2);
        if ((kind != 'u' && kind != 'g') || file[prefix.size() + 1] != '-') continue;
        if (!OwnerAlive(owner)) {
            fs::remove(it->path(), ec);
            // A failed removal must not end the scan, since the loop stops on a set ec.
            ec.clear();
            continue;
        }
        auto text = platform::machine::ReadWholeFile(it->path(), kMaxEntryBytes);
        auto holder = text ? ParseHolder(*text) : std::nullopt;
        if (!holder) continue;
        holder->group = kind == 'g';
        holder->owner = owner;
        out.push_back(*holder);
    }
    return out;
}

uint8_t NameTable::Register(const NetbiosName& name, const NameHolder& self) {
    std::error_code ec;
    fs::create_directories(segment_, ec);
    // Held from the scan to the write, so two processes cannot both find the name free. The
    // directory is created first because the lock file lies in it.
    FileLock lock(segment_ / "names", FileLock::Mode::Exclusive);
    if (!lock.Held()) return NRC_NORES;
    for (const NameHolder& h : HoldersLocked(name)) {
        if (h.owner == self.owner) continue;
        // Only a group beside a group may coexist. The owner's own entry was skipped above, so
        // registering again does not conflict with itself.
        if (!h.group || !self.group) return NRC_INUSE;
    }
    const fs::path file = segment_ / (Hex(name) + "-" + (self.group ? "g" : "u") + "-" + self.owner);
    return platform::machine::WriteFileAtomic(file, FormatHolder(self), 0600) ? NRC_GOODRET : NRC_NORES;
}

void NameTable::Unregister(const NetbiosName& name, const std::string& owner) {
    FileLock lock(segment_ / "names", FileLock::Mode::Exclusive);
    std::error_code ec;
    // The caller does not give the kind, so both are tried; a file that is absent is no error.
    for (const char* kind : {"u", "g"}) fs::remove(segment_ / (Hex(name) + "-" + kind + "-" + owner), ec);
}

std::vector<NameHolder> NameTable::Holders(const NetbiosName& name) {
    FileLock lock(segment_ / "names", FileLock::Mode::Shared);
    return HoldersLocked(name);
}

}  // namespace platform::netbios
