/*
 * Reads the machine's IPX settings from text or from its file. LoadIpxSettings deals with the file
 * and puts its path in front of an error; ParseIpxSettings starts from the defaults and lets
 * ReadKeyValues hand each key to a callback that checks and stores it. An absent file is parsed as
 * empty text, so the defaults come from one place.
 */
#include "platform/net/ipx_settings.h"

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace platform::net {

namespace {

constexpr size_t kMaxSettingsBytes = 4096;

IpxNode NodeOfAddress(uint32_t address) {
    return {0,
            0,
            static_cast<uint8_t>(address >> 24),
            static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address)};
}

}  // namespace

std::optional<IpxSettings> ParseIpxSettings(std::string_view text, std::string& error) {
    IpxSettings s;
    s.segment = platform::machine::MachinePath("ipx-segment");
    bool nodeGiven = false;
    // Reports a refusal by filling `why`. A field may already have been changed by then, which
    // does no harm because the settings are dropped when ReadKeyValues fails.
    const auto take = [&](std::string_view key, std::string_view valueText, std::string& why) {
        const std::string value(valueText);
        if (key == "network") {
            if (!ParseHex(value, s.network.data(), s.network.size())) why = "the network has 8 hex digits";
        } else if (key == "node") {
            if (!ParseHex(value, s.node.data(), s.node.size()) || s.node == IpxNode{} || s.node == IPX_BROADCAST_NODE)
                why = "the node has 12 hex digits and is neither zero nor the broadcast node";
            nodeGiven = true;
        } else if (key == "segment") {
            if (value.empty() || value[0] != '/') why = "the segment must be an absolute directory";
            s.segment = value;
        } else if (key == "address") {
            const auto address = platform::machine::LoopbackAddress(value);
            if (!address) why = "the address must be a loopback address (127.x.y.z)";
            s.address = address.value_or(s.address);
        } else {
            why = "unknown key '" + std::string(key) + "'";
        }
        return why.empty();
    };
    if (!platform::machine::ReadKeyValues(text, take, error)) {
        error = "ipx " + error;
        return std::nullopt;
    }
    // Done after the last line, so that "address" counts wherever it stands in the text. A node
    // that was given is left alone.
    if (!nodeGiven) s.node = NodeOfAddress(s.address);
    return s;
}

std::optional<IpxSettings> LoadIpxSettings(std::string& error) {
    const auto path = platform::machine::MachinePath(IPX_SETTINGS_FILE);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return ParseIpxSettings({}, error);
    // The path on a line of its own, so that a long one cut at the screen's edge leaves the reason.
    const std::string where = path.string() + "\n";
    if (std::filesystem::is_directory(path, ec)) {
        error = where + IPX_SETTINGS_FILE + " is a directory";
        return std::nullopt;
    }
    auto text = platform::machine::ReadWholeFile(path, kMaxSettingsBytes);
    if (!text) {
        // The size is looked up only after the read has failed, to choose between the two
        // messages.
        const auto size = std::filesystem::file_size(path, ec);
        error = where + IPX_SETTINGS_FILE +
                (!ec && size > kMaxSettingsBytes ? " is larger than " + std::to_string(kMaxSettingsBytes) + " bytes"
                                                 : std::string(" cannot be read"));
        return std::nullopt;
    }
    auto settings = ParseIpxSettings(*text, error);
    if (!settings) error = where + error;
    return settings;
}

}  // namespace platform::net
