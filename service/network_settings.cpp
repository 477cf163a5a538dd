/*
 * Reads the address and port to listen on from the machine directory's "network" file. Loading
 * fetches the text and adds the path to errors; parsing checks it key by key and can be used alone
 * on text from elsewhere.
 */
#include "service/network_settings.h"

#include <charconv>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace dolvane {

std::optional<NetworkSettings> ParseNetworkSettings(std::string_view text, std::string& error) {
    // Loading has its own limit on the read; this one covers callers that pass text directly.
    if (text.size() > kMaxNetworkSettingsBytes) {
        error = "the file is larger than " + std::to_string(kMaxNetworkSettingsBytes) + " bytes";
        return std::nullopt;
    }
    NetworkSettings s;
    // Takes one key and its value; false rejects the whole text, with the reason in why.
    const auto take = [&s](std::string_view key, std::string_view valueText, std::string& why) {
        const std::string value(valueText);
        if (key == "address") {
            s.address = platform::machine::LoopbackAddress(value);
            if (!s.address) {
                why = "the address must be a loopback address 127.x.y.z, not '" + value + "'";
                return false;
            }
        } else if (key == "port") {
            unsigned port = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            // The pointer test refuses trailing characters, as in "80x". "70000" parses, so the
            // range is checked before the cast would turn it into 4464.
            if (value.empty() || ec != std::errc() || p != value.data() + value.size() || port > 65535) {
                why = "the port must be a number from 0 to 65535, not '" + value + "'";
                return false;
            }
            s.port = static_cast<uint16_t>(port);
        } else {
            why = "unknown key '" + std::string(key) + "'";
            return false;
        }
        return true;
    };
    if (!platform::machine::ReadKeyValues(text, take, error)) return std::nullopt;
    return s;
}

std::optional<NetworkSettings> LoadNetworkSettings(std::string& error) {
    const auto path = platform::machine::MachinePath(kNetworkSettingsFile);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return NetworkSettings{};
    auto text = platform::machine::ReadWholeFile(path, kMaxNetworkSettingsBytes, &error);
    if (!text) {
        // The path goes in front of the reason, so the message names the file at fault.
        error = path.string() + ": " + error;
        return std::nullopt;
    }
    auto s = ParseNetworkSettings(*text, error);
    if (!s) error = path.string() + ": " + error;
    return s;
}

}  // namespace dolvane
