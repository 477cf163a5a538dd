#pragma once
// The machine's IPX network settings, file "ipx" in the machine directory:
//
//   network = 00000001          # 8 hex digits
//   node    = 00007f000502      # 12 hex digits, not all zero and not the broadcast node
//   segment = /abs/dir          # machines naming one segment directory see each other
//   address = 127.0.5.2         # the loopback address the machine's IPX traffic uses
//
// Missing keys keep their defaults: network 1, the node made of the address, the segment
// "ipx-segment" in the machine directory, 127.0.0.1.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/ipx_address.h"

namespace platform::net {

inline constexpr char IPX_SETTINGS_FILE[] = "ipx";

struct IpxSettings {
    IpxNetwork network{0, 0, 0, 1};
    IpxNode node{0, 0, 0x7F, 0, 0, 1};
    std::filesystem::path segment;
    uint32_t address = 0x7F000001;  // host order
};

std::optional<IpxSettings> ParseIpxSettings(std::string_view text, std::string& error);
// From the current machine directory; nullopt for a file that is malformed, oversized, not
// readable or a directory, with `error` naming the file on one line and why on the next
// ("ipx line 2: ...").
std::optional<IpxSettings> LoadIpxSettings(std::string& error);

}  // namespace platform::net
