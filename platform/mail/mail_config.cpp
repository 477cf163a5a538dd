#include "platform/mail/mail_config.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <mutex>

#include "platform/mail/mapi.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace platform::mail {

namespace {

constexpr size_t kMaxConfBytes = 64 * 1024;
constexpr size_t kMaxLine = 256;

std::mutex g_errorMutex;
std::string g_error;

template <typename T>
bool Number(std::string_view s, T& out, T low, T high) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && out >= low && out <= high;
}

// Loopback only: 127.0.0.0/8 written as four decimal bytes.
bool LoopbackAddress(std::string_view host) {
    int parts = 0;
    while (parts < 4) {
        const size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        unsigned value = 0;
        if (part.size() > 3 || !Number(part, value, 0u, 255u)) return false;
        if (parts == 0 && value != 127) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4;
}

bool ParseLine(std::string_view line, MailConfig& c, std::string& why) {
    const auto [key, value] = platform::machine::SplitFirstWord(line);
    if (key == "smtp") {
        const size_t colon = value.rfind(':');
        if (colon == std::string_view::npos || !LoopbackAddress(value.substr(0, colon)) ||
            !Number(value.substr(colon + 1), c.smtpPort, uint16_t(1), uint16_t(65535))) {
            why = "smtp takes 127.x.x.x:PORT (loopback only)";
            return false;
        }
        c.smtpHost = std::string(value.substr(0, colon));
        return true;
    }
    if (key == "timeout") {
        if (Number(value, c.timeoutMs, 1, 60000)) return true;
        why = "timeout takes 1 to 60000 milliseconds";
        return false;
    }
    if (key == "missing") {
        if (value == "library") c.libraryMissing = true;
        else if (value == "MAPILogon" || value == "MAPILogoff" || value == "MAPISendMail") c.missingFunctions.insert(std::string(value));
        else {
            why = "missing takes library, MAPILogon, MAPILogoff or MAPISendMail";
            return false;
        }
        return true;
    }
    if (key == "logon" && value == "fails") return c.logonFails = true;
    if (key == "logon" && value == "needs dialog") return c.logonNeedsDialog = true;
    why = "unknown switch";
    return false;
}

// The file says where mail goes and how logons behave: one that others may read or change
// is refused, as ssh refuses a key file.
bool OpenToOwnerOnly(const std::filesystem::path& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;  // the read says why
    const unsigned others = st.st_mode & 077;
    if (others == 0) return true;
    char text[96];
    std::snprintf(text, sizeof text, "mode 0%03o lets others %s it (it must be 0600)", unsigned(st.st_mode & 0777),
                  (others & 044) ? "read" : "change");
    error = text;
    return false;
}

}  // namespace

bool ParseMailConfig(std::string_view text, MailConfig& out, std::string& error) {
    MailConfig c;
    platform::machine::SettingsLines lines(text);
    platform::machine::KeysSeen seen;
    for (std::string_view line; lines.Next(line);) {
        std::string why = "line too long";
        if (lines.Raw().size() <= kMaxLine) {
            if (line.empty()) continue;
            // Each "missing" line names its own function; every other switch is given once.
            const auto [key, value] = platform::machine::SplitFirstWord(line);
            const std::string which = key == "missing" ? "missing " + std::string(value) : std::string(key);
            auto twice = seen.Repeated(which, lines.Line());
            if (twice) why = *twice;
            else if (ParseLine(line, c, why)) continue;
        }
        error = lines.Where() + why;
        return false;
    }
    out = std::move(c);
    return true;
}

MailConfig LoadMailConfig() {
    const auto path = platform::machine::MachinePath("mail.conf");
    std::error_code ec;
    std::string error;
    MailConfig c;
    if (std::filesystem::exists(path, ec)) {
        auto text = OpenToOwnerOnly(path, error) ? platform::machine::ReadWholeFile(path, kMaxConfBytes, &error)
                                                 : std::nullopt;
        if (text && ParseMailConfig(*text, c, error)) error.clear();
        else c = MailConfig{};
        if (!error.empty()) error = path.string() + ": " + error + "; the file is ignored";
    }
    std::lock_guard lock(g_errorMutex);
    g_error = error;
    return c;
}

std::string MailConfigError() {
    std::lock_guard lock(g_errorMutex);
    return g_error;
}

}  // namespace platform::mail
