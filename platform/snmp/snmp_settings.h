#pragma once
// snmphost's settings file in the machine directory ("snmphost.conf", mode 0600): where it
// listens, the extension agent it loads, the communities with their access, the trap sinks.
//
//   listen 127.0.0.1:1161
//   agent /path/to/libagent.so
//   community public read-only
//   community NAME read-write
//   trap-sink 127.0.0.1:162 v1 public
//   trap-sink 127.0.0.1:1162 v2c public
//   authentication-traps on      (a request of an unknown community sends an
//                                 authenticationFailure trap to the sinks; off by default)
//
// '#' starts a comment; blank lines are ignored.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::snmp {

inline constexpr std::string_view SettingsFileName = "snmphost.conf";

enum class CommunityAccess { ReadOnly, ReadWrite };

struct CommunitySetting {
    std::string name;
    CommunityAccess access = CommunityAccess::ReadOnly;
};

struct TrapSink {
    std::array<uint8_t, 4> address{127, 0, 0, 1};
    uint16_t port = 162;
    int32_t version = 0;  // 0 v1 trap, 1 v2c notification
    std::string community;
};

struct SnmpHostSettings {
    std::array<uint8_t, 4> listenAddress{127, 0, 0, 1};
    uint16_t listenPort = 1161;
    std::string agentPath;
    std::vector<CommunitySetting> communities;
    std::vector<TrapSink> trapSinks;
    bool authenticationTraps = false;

    const CommunitySetting* FindCommunity(std::string_view name) const;
};

// The file written when the machine has none: read-only "public", no write community,
// no trap sink.
std::string DefaultSettingsText();

// False with `error` ("line N: ...") when the text is not valid settings.
bool ParseSettings(std::string_view text, SnmpHostSettings& out, std::string& error);

// Reads the settings file of the machine directory, writing the default file first when
// there is none. A file that others may read or write is used, with a `warning`.
bool LoadSettings(SnmpHostSettings& out, std::string& error, std::string& warning);

// "a.b.c.d:port" (port 0 to 65535).
bool ParseAddressPort(std::string_view text, std::array<uint8_t, 4>& address, uint16_t& port);

}  // namespace platform::snmp
