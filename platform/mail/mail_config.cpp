/*
 * Turns the text of mail.conf into a MailConfig and keeps the reason when that fails.
 * LoadMailConfig checks the file's mode, reads it and hands the text to ParseMailConfig, which
 * gives each line to ParseLine; that one leans on ServerHost and Number for the values. Settings
 * gather in a local object and reach the caller only once the whole text has parsed, so a file
 * with one wrong line changes nothing. The outcome of the latest load stays in g_error, under its
 * mutex, for MailConfigError.
 */
#include "platform/mail/mail_config.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <mutex>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"
#include "platform/mail/mapi.h"

namespace platform::mail {

namespace {

constexpr size_t kMaxConfBytes = 64 * 1024;
constexpr size_t kMaxLine = 256;

// Loads run on the spooler's thread while other threads may ask for the error, so both sides take
// this lock.
std::mutex g_errorMutex;
std::string g_error;

template <typename T>
bool Number(std::string_view s, T& out, T low, T high) {
    // The number must fill the whole text: "25x" stops before the end and is refused. A value too
    // big for T is an error of from_chars, so "70000" for a port does not wrap to 4464.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && out >= low && out <= high;
}

// Four decimal bytes.
bool Ipv4Address(std::string_view host) {
    for (int parts = 1; parts <= 4; ++parts) {
        const size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        unsigned value = 0;
        if (part.size() > 3 || !Number(part, value, 0u, 255u)) return false;
        // The last part has no dot after it and must be the fourth: "127.1" ends here with parts
        // at 2 and is refused.
        if (dot == std::string_view::npos) return parts == 4;
        host.remove_prefix(dot + 1);
    }
    // Reached when a dot still follows the fourth part, as in "1.2.3.4.5".
    return false;
}

// A host the administrator names: four decimal bytes, an IPv6 address in brackets, or a
// host name (labels of letters, digits and hyphens). A name of digits and dots alone must be
// four decimal bytes: "127.1" is no name.
bool ServerHost(std::string_view host, std::string& out) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string_view inner = host.substr(1, host.size() - 2);
        if (inner.size() > 45 || inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos ||
            inner.find(':') == std::string_view::npos)
            return false;
        // The brackets come off here: they only keep the address's colons apart from the one
        // before the port.
        out = std::string(inner);
        return true;
    }
    if (host.empty() || host.size() > 253) return false;
    if (host.find_first_not_of("0123456789.") == std::string_view::npos) {
        if (!Ipv4Address(host)) return false;
        out = std::string(host);
        return true;
    }
    for (std::string_view rest = host; !rest.empty();) {
        const size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            label.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
                std::string_view::npos)
            return false;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
        // A dot at the very end leaves nothing behind it. Without this test the loop would simply
        // end and "mail.example." would pass.
        if (rest.empty()) return false;
    }
    out = std::string(host);
    return true;
}

bool ParseLine(std::string_view line, MailConfig& c, std::string& why) {
    const auto [key, value] = platform::machine::SplitFirstWord(line);
    if (key == "smtp") {
        // The last colon is the one before the port, so "[::1]:25" splits into "[::1]" and "25".
        // Without brackets "::1:25" leaves the host "::1", which fails as a label.
        const size_t colon = value.rfind(':');
        if (colon == std::string_view::npos || !ServerHost(value.substr(0, colon), c.smtpHost) ||
            !Number(value.substr(colon + 1), c.smtpPort, uint16_t(1), uint16_t(65535))) {
            why = "smtp takes HOST:PORT (a host name, four decimal bytes or [IPv6 address])";
            return false;
        }
        return true;
    }
    if (key == "timeout") {
        if (Number(value, c.timeoutMs, 1, 60000)) return true;
        why = "timeout takes 1 to 60000 milliseconds";
        return false;
    }
    if (key == "missing") {
        if (value == "library") c.libraryMissing = true;
        else if (value == "MAPILogon" || value == "MAPILogoff" || value == "MAPISendMail")
            c.missingFunctions.insert(std::string(value));
        else {
            why = "missing takes library, MAPILogon, MAPILogoff or MAPISendMail";
            return false;
        }
        return true;
    }
    // The assignment is also the result: the switch is set and the line accepted.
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
    // Only the bits of group and others count. Mode 0640 leaves 040 and is reported as "read",
    // 0620 leaves 020 and is reported as "change".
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
        // The length is measured on the raw line, before any parsing; a line over the bound keeps
        // the reason set above.
        if (lines.Raw().size() <= kMaxLine) {
            if (line.empty()) continue;
            // Each "missing" line names its own function; every other switch is given once.
            const auto [key, value] = platform::machine::SplitFirstWord(line);
            // Both logon switches share the key "logon", so a file can give one of them, not both.
            // "missing library" and "missing MAPILogon" count as two different switches.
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
    // A file that is absent, or whose presence cannot be checked, gives the defaults and no error.
    if (std::filesystem::exists(path, ec)) {
        // The mode is checked first, so a file open to others is not even read.
        auto text =
            OpenToOwnerOnly(path, error) ? platform::machine::ReadWholeFile(path, kMaxConfBytes, &error) : std::nullopt;
        if (text && ParseMailConfig(*text, c, error)) error.clear();
        else c = MailConfig{};
        if (!error.empty()) error = path.string() + ": " + error + "; the file is ignored";
    }
    // Every load stores its result, an empty one too, so a corrected file clears the old
    // complaint.
    std::lock_guard lock(g_errorMutex);
    g_error = error;
    return c;
}

std::string MailConfigError() {
    std::lock_guard lock(g_errorMutex);
    return g_error;
}

}  // namespace platform::mail
