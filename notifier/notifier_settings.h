#pragma once
// mavrel's settings: the record kept in memory and the binary file mavrel.cnf (a 292-byte
// little-endian head, then the workstation names while network output is on, then the mail
// recipient names while mail output is on, 200 bytes a name).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notifier {

inline constexpr uint32_t kSettingsMagic = 0xDEADBEEF;
inline constexpr size_t kSettingsHeadBytes = 292;
inline constexpr size_t kNameBytes = 200;  // a name and its terminating zero
inline constexpr size_t kMaxNameChars = kNameBytes - 1;
inline constexpr size_t kMaxNames = 32;
inline constexpr size_t kLogNameBytes = 260;
inline constexpr uint32_t kDefaultInterval = 60000;
inline constexpr uint32_t kMaxIntervalMinutes = 70560;
inline constexpr const char* kSettingsFileName = "mavrel.cnf";
inline constexpr const char* kDefaultLogName = "mavrel.log";

struct NotifierSettings {
    uint32_t interval = kDefaultInterval;  // milliseconds
    bool popup = true;
    bool log = true;
    bool remote = false;
    bool mail = false;
    std::string logName = kDefaultLogName;  // at most 259 characters
    std::vector<std::string> workstations;  // at most 32 names of at most 199 characters
    std::vector<std::string> recipients;

    bool operator==(const NotifierSettings&) const = default;
};

// The file's bytes for the settings (offsets computed; lists of outputs that are off left out).
std::string EncodeSettingsFile(const NotifierSettings& settings);
// The settings of a file's bytes; nullopt for a short head, a wrong magic, a count above 32
// or a list cut short. Names end within their fields; interval 0 is the default; the list of an
// output that is off is not read and counts 0.
std::optional<NotifierSettings> DecodeSettingsFile(std::string_view bytes);

// The directory current at start: the settings file lives there even when a file dialog has
// changed the current directory since. RememberSettingsDirectory takes the current one (at
// start; tests again for each machine directory); before it, the current one is used.
void RememberSettingsDirectory();
std::filesystem::path SettingsDirectory();

// Reads mavrel.cnf from the settings directory; the defaults when it is missing or unsound.
NotifierSettings ReadNotifierSettings();
// Replaces mavrel.cnf atomically (a temporary file renamed over it): on failure the old file
// stays and `error` says why.
bool WriteNotifierSettings(const NotifierSettings& settings, std::string* error = nullptr);

// A name cut to a field: at most `maxChars` bytes, ending at its first zero; a cut never
// splits a UTF-8 character.
std::string FieldText(std::string_view field, size_t maxChars);

}  // namespace notifier
