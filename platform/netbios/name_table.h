#pragma once
// The names of a NetBIOS segment: one file a registration in the segment directory, named
// after the name, its kind and its owner, holding where the owner's adapter receives
// datagrams and calls. Registrations of processes that have ended are dropped when seen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/netbios/netbios.h"

namespace platform::netbios {

struct NameHolder {
    uint32_t address = 0;  // IPv4, host order
    uint16_t datagramPort = 0;
    uint16_t sessionPort = 0;
    bool group = false;
    std::string owner;  // "<pid>-<adapter serial>"
};

class NameTable {
public:
    explicit NameTable(std::filesystem::path segment) : segment_(std::move(segment)) {}

    // NRC_GOODRET, or NRC_INUSE when another owner holds the name uniquely, or holds it
    // as a group while a unique name is asked (or the reverse); NRC_NORES when the
    // directory cannot be written.
    uint8_t Register(const NetbiosName& name, const NameHolder& self);
    void Unregister(const NetbiosName& name, const std::string& owner);
    std::vector<NameHolder> Holders(const NetbiosName& name);

private:
    std::vector<NameHolder> HoldersLocked(const NetbiosName& name);
    std::filesystem::path segment_;
};

// The holder's line as it is stored, and back (nullopt for a malformed line).
std::string FormatHolder(const NameHolder& h);
std::optional<NameHolder> ParseHolder(std::string_view text);

}  // namespace platform::netbios
