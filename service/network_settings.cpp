#include "service/network_settings.h"

#include <arpa/inet.h>

#include <charconv>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace dolvane {

std::optional<NetworkSettings> ParseNetworkSettings(std::string_view text, std::string& error) {
    if (text.size() > kMaxNetworkSettingsBytes) {
        error = "the file is larger than " + std::to_string(kMaxNetworkSettingsBytes) + " bytes";
        return std::nullopt;
    }
    NetworkSettings s;
    platform::machine::SettingsLines lines(text);
    platform::machine::KeysSeen seen;
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        const std::string where = lines.Where();
        const auto kv = platform::machine::SplitKeyValue(line);
        if (!kv) {
            error = where + "expected key = value";
            return std::nullopt;
        }
        const std::string_view key = kv->key;
        const std::string value(kv->value);
        if (auto twice = seen.Repeated(key, lines.Line())) {
            error = where + *twice;
            return std::nullopt;
        }
        if (key == "address") {
            in_addr a{};
            if (::inet_pton(AF_INET, value.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
                error = where + "the address must be a loopback address 127.x.y.z, not '" + value + "'";
                return std::nullopt;
            }
            s.address = ntohl(a.s_addr);
        } else if (key == "port") {
            unsigned port = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (value.empty() || ec != std::errc() || p != value.data() + value.size() || port > 65535) {
                error = where + "the port must be a number from 0 to 65535, not '" + value + "'";
                return std::nullopt;
            }
            s.port = static_cast<uint16_t>(port);
        } else {
            error = where + "unknown key '" + std::string(key) + "'";
            return std::nullopt;
        }
    }
    return s;
}

std::optional<NetworkSettings> LoadNetworkSettings(std::string& error) {
    const auto path = platform::machine::MachinePath(kNetworkSettingsFile);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return NetworkSettings{};
    auto text = platform::machine::ReadWholeFile(path, kMaxNetworkSettingsBytes, &error);
    if (!text) {
        error = path.string() + ": " + error;
        return std::nullopt;
    }
    auto s = ParseNetworkSettings(*text, error);
    if (!s) error = path.string() + ": " + error;
    return s;
}

}  // namespace dolvane
