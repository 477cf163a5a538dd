#include "platform/net/ipx_settings.h"

#include <arpa/inet.h>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace platform::net {

namespace {

constexpr size_t kMaxSettingsBytes = 4096;

IpxNode NodeOfAddress(uint32_t address) {
    return {0, 0, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address)};
}

}  // namespace

std::optional<IpxSettings> ParseIpxSettings(std::string_view text, std::string& error) {
    IpxSettings s;
    s.segment = platform::machine::MachinePath("ipx-segment");
    bool nodeGiven = false;
    platform::machine::SettingsLines lines(text);
    platform::machine::KeysSeen seen;
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        auto bad = [&](const std::string& why) {
            error = "ipx " + lines.Where() + why;
            return std::nullopt;
        };
        const auto kv = platform::machine::SplitKeyValue(line);
        if (!kv) return bad("expected KEY = VALUE");
        const std::string_view key = kv->key;
        const std::string value(kv->value);
        if (auto twice = seen.Repeated(key, lines.Line())) return bad(*twice);
        if (key == "network") {
            if (!ParseHex(value, s.network.data(), s.network.size())) return bad("the network has 8 hex digits");
        } else if (key == "node") {
            if (!ParseHex(value, s.node.data(), s.node.size()) || s.node == IpxNode{} || s.node == IPX_BROADCAST_NODE)
                return bad("the node has 12 hex digits and is neither zero nor the broadcast node");
            nodeGiven = true;
        } else if (key == "segment") {
            if (value.empty() || value[0] != '/') return bad("the segment must be an absolute directory");
            s.segment = value;
        } else if (key == "address") {
            in_addr a{};
            if (::inet_pton(AF_INET, value.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
                return bad("the address must be a loopback address (127.x.y.z)");
            s.address = ntohl(a.s_addr);
        } else {
            return bad("unknown key '" + std::string(key) + "'");
        }
    }
    if (!nodeGiven) s.node = NodeOfAddress(s.address);
    return s;
}

std::optional<IpxSettings> LoadIpxSettings(std::string& error) {
    const auto path = platform::machine::MachinePath(IPX_SETTINGS_FILE);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return ParseIpxSettings({}, error);
    auto text = platform::machine::ReadWholeFile(path, kMaxSettingsBytes, &error);
    if (!text) return std::nullopt;
    return ParseIpxSettings(*text, error);
}

}  // namespace platform::net
