#pragma once
// Where dolvane listens. By default on every local address, TCP port 11798. Several
// simulated machines share one computer when each machine directory names, in its file
// "network", the one loopback address that machine owns:
//
//   # dolvane's network settings
//   address = 127.0.0.2
//   port = 11798
//
// Both keys are optional; '#' starts a comment. Port 0 takes any free port.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "access/remote_packet.h"

namespace dolvane {

inline constexpr const char* kNetworkSettingsFile = "network";
inline constexpr size_t kMaxNetworkSettingsBytes = 4096;

struct NetworkSettings {
    std::optional<uint32_t> address;  // IPv4 in host order (a 127.x.y.z address); none: every address
    uint16_t port = ctrlaccess::REMOTE_TCP_PORT;
};

// A missing file gives the defaults; a malformed one nullopt, with `error` saying where.
std::optional<NetworkSettings> ParseNetworkSettings(std::string_view text, std::string& error);
std::optional<NetworkSettings> LoadNetworkSettings(std::string& error);

}  // namespace dolvane
