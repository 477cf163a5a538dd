#pragma once
// The names both ends of the NetBIOS side agree on, and what an adapter's status says of
// the machine: its computer name and the unique name built from its address.

#include <cstdint>
#include <span>
#include <string>

#include "platform/netbios/netbios.h"

namespace dolvane {

inline constexpr char NB_SERVER_GROUP[] = "ULO.CTRLSRV$    ";
inline constexpr char NB_CLIENT_GROUP[] = "ULO.CTRLCLI$    ";
inline constexpr size_t NB_DISCOVERY_SIZE = 34;  // u16 1, unique name, computer name
inline constexpr uint16_t NB_DISCOVERY_MARK = 1;
inline constexpr size_t NB_DISCOVERY_MARK_AT = 0;
inline constexpr size_t NB_DISCOVERY_UNIQUE_AT = 2;
inline constexpr size_t NB_DISCOVERY_COMPUTER_AT = 18;
// The unique name: this prefix, then the adapter address.
inline constexpr char NB_UNIQUE_PREFIX[] = "ULO.";
inline constexpr size_t NB_UNIQUE_PREFIX_SIZE = sizeof NB_UNIQUE_PREFIX - 1;

struct NbLocalNames {
    platform::netbios::NetbiosName computer{};  // blank-padded
    platform::netbios::NetbiosName unique{};    // "ULO." + the adapter address + 6 blanks
};

// From an ADAPTER STATUS answer of `length` bytes: the computer name is the first entry
// of the name table that is no group name and whose 16th byte is 0, cut at its first
// character that is not a letter or digit and at 15 characters; "unknown" without one.
// Only entries that lie within the answer are looked at.
NbLocalNames NamesFromAdapterStatus(std::span<const uint8_t> status);

// The discovery datagram: u16 1, a unique name, a computer name.
std::array<uint8_t, NB_DISCOVERY_SIZE> DiscoveryDatagram(const NbLocalNames& names);

}  // namespace dolvane
