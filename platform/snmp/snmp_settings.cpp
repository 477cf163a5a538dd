/*
 * Brings the SNMP host's settings from disk into memory. LoadSettings makes sure the file exists,
 * reads it under a size limit and hands the text to ParseSettings, which works line by line and
 * sends addresses through ParseAddressPort. Values gather in a local object that is moved to the
 * caller only after the last line has passed, so a failed parse leaves the caller's settings as
 * they were. Errors travel outward as text: the parser adds the line, the loader the path.
 */
#include "platform/snmp/snmp_settings.h"

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"
#include "platform/machine/text_quote.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <charconv>

namespace platform::snmp {

namespace {

constexpr size_t MaxSettingsBytes = 64 * 1024;
constexpr size_t MaxCommunities = 64;
constexpr size_t MaxTrapSinks = 32;
constexpr size_t MaxCommunityLength = 255;

// Bytes outside 0x21 to 0x7E are refused, which rules out spaces, control characters and non-ASCII
// text.
bool ValidCommunity(std::string_view name) {
    if (name.empty() || name.size() > MaxCommunityLength) return false;
    for (unsigned char c : name)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

}  // namespace

// The match is exact and case-sensitive. The pointer refers into `communities`, so it must not be
// kept across a change to that vector.
const CommunitySetting* SnmpHostSettings::FindCommunity(std::string_view name) const {
    for (const CommunitySetting& c : communities)
        if (c.name == name) return &c;
    return nullptr;
}

// LoadSettings parses this text right after writing it, so its active lines must stay valid for
// ParseSettings.
std::string DefaultSettingsText() {
    return "# snmphost settings.\n"
           "# listen ADDRESS:PORT             where requests are taken (loopback by default)\n"
           "# agent PATH                      the extension agent to load\n"
           "# community NAME read-only|read-write\n"
           "# trap-sink ADDRESS:PORT v1|v2c COMMUNITY\n"
           "# authentication-traps on|off     a request of an unknown community raises an\n"
           "#                                 authenticationFailure trap (off by default)\n"
           "listen 127.0.0.1:1161\n"
           "community public read-only\n";
}

bool ParseAddressPort(std::string_view text, std::array<uint8_t, 4>& address, uint16_t& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    // inet_pton needs a terminated string, which a view into the line does not give.
    std::string host(text.substr(0, colon));
    std::string_view portText = text.substr(colon + 1);
    in_addr addr{};
    if (::inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The `end` test refuses trailing text such as "162x". The range test must come before the
    // cast below, which would turn 65536 into 0.
    if (ec != std::errc() || end != portText.data() + portText.size() || portText.empty() || value > 65535)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&addr.s_addr);  // network order
    for (int i = 0; i < 4; ++i) address[i] = bytes[i];
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParseSettings(std::string_view text, SnmpHostSettings& out, std::string& error) {
    SnmpHostSettings settings;
    platform::machine::SettingsLines lines(text);
    platform::machine::KeysSeen seen;
    for (std::string_view line; lines.Next(line);) {
        if (line.empty()) continue;
        // Always returns false, so a branch can set the error and leave with one `return
        // fail(...)`.
        auto fail = [&](const std::string& what) {
            error = lines.Where() + what;
            return false;
        };
        // The words are views into `text`, so whatever is kept in the settings is copied into a
        // std::string.
        std::vector<std::string_view> w = platform::machine::SplitWords(line);
        // Communities and trap sinks are lists; where requests are taken and the agent, one each.
        if (w[0] == "listen" || w[0] == "agent" || w[0] == "authentication-traps")
            if (auto twice = seen.Repeated(w[0], lines.Line())) return fail(*twice);
        if (w[0] == "listen") {
            if (w.size() != 2 || !ParseAddressPort(w[1], settings.listenAddress, settings.listenPort))
                return fail("expected \"listen ADDRESS:PORT\"");
        } else if (w[0] == "agent") {
            // The path is all that follows the five letters of "agent", not the second word, so it
            // may contain spaces.
            std::string_view path = platform::machine::Trim(line.substr(5));
            if (path.empty()) return fail("expected \"agent PATH\"");
            settings.agentPath = std::string(path);
        } else if (w[0] == "authentication-traps") {
            if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
                return fail("expected \"authentication-traps on|off\"");
            settings.authenticationTraps = w[1] == "on";
        } else if (w[0] == "community") {
            if (w.size() != 3) return fail("expected \"community NAME read-only|read-write\"");
            if (!ValidCommunity(w[1])) return fail("a community is 1 to 255 printable characters");
            CommunitySetting c{std::string(w[1]), CommunityAccess::ReadOnly};
            if (w[2] == "read-write") {
                c.access = CommunityAccess::ReadWrite;
            } else if (w[2] != "read-only") {
                return fail("community access is read-only or read-write");
            }
            // Two lines for one name could disagree on the access, so a repeated name is an error
            // even when both agree.
            if (settings.FindCommunity(c.name)) return fail("community \"" + c.name + "\" given twice");
            // Tested before the push: the 64th community is still taken, the 65th fails.
            if (settings.communities.size() == MaxCommunities) return fail("too many communities");
            settings.communities.push_back(std::move(c));
        } else if (w[0] == "trap-sink") {
            if (w.size() != 4) return fail("expected \"trap-sink ADDRESS:PORT v1|v2c COMMUNITY\"");
            TrapSink sink;
            // ParseAddressPort accepts port 0, which a listener can use to get a free port, but a
            // trap needs a real destination port.
            if (!ParseAddressPort(w[1], sink.address, sink.port) || sink.port == 0)
                return fail("bad trap sink address " + platform::machine::QuoteText(w[1]));
            if (w[2] == "v1") {
                // These are the version numbers of the SNMP message itself; EncodeTrapForSink
                // compares them with SnmpVersion1 to choose the trap's form.
                sink.version = 0;
            } else if (w[2] == "v2c") {
                sink.version = 1;
            } else {
                return fail("trap sink version is v1 or v2c");
            }
            if (!ValidCommunity(w[3])) return fail("a community is 1 to 255 printable characters");
            sink.community = std::string(w[3]);
            if (settings.trapSinks.size() == MaxTrapSinks) return fail("too many trap sinks");
            settings.trapSinks.push_back(std::move(sink));
        } else {
            return fail("unknown setting " + platform::machine::QuoteText(w[0]));
        }
    }
    out = std::move(settings);
    return true;
}

bool LoadSettings(SnmpHostSettings& out, std::string& error, std::string& warning) {
    auto path = platform::machine::MachinePath(SettingsFileName);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (!platform::machine::WriteFileAtomic(path, DefaultSettingsText(), 0600, &error)) return false;
    } else if (st.st_mode & 077) {
        warning = path.string() +
                  " may be read or written by others (it holds the communities); "
                  "it should have mode 0600";
    }
    auto text = platform::machine::ReadWholeFile(path, MaxSettingsBytes, &error);
    if (!text) return false;
    // Kept apart from `error` so that the path can be put in front of the parser's line and
    // reason.
    std::string why;
    if (!ParseSettings(*text, out, why)) {
        error = path.string() + ", " + why;
        return false;
    }
    return true;
}

}  // namespace platform::snmp
