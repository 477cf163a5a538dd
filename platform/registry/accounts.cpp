/*
 * Decides whether an account is an administrator of the machine. IsAdministrator loads the list
 * through LoadAdministrators, which reads the accounts file and hands its text to ParseAccounts.
 * Nothing is cached, so an edited file counts from the next call on. Each failure on the way
 * empties the list.
 */
#include "accounts.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/machine/machine_root.h"
#include "platform/machine/settings_line.h"

namespace platform::registry {

namespace {

// from_chars takes no plus sign or leading blank, and the end check refuses "10x". 4294967296 does
// not fit 32 bits and is refused too.
bool ParseId(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseAccounts(std::string_view text, Administrators& out, std::string& error) {
    out = {};
    if (text.size() > kMaxAccountsBytes) {
        error = "the file is larger than " + std::to_string(kMaxAccountsBytes) + " bytes";
        return false;
    }
    platform::machine::SettingsLines lines(text);
    for (std::string_view line; lines.Next(line);) {
        auto fail = [&](const char* what) {
            error = lines.Where() + what;
            // Drops the entries of earlier, valid lines as well.
            out = {};
            return false;
        };
        if (lines.Raw().find('\0') != std::string_view::npos) return fail("a NUL byte");
        if (line.empty()) continue;
        const std::vector<std::string_view> words = platform::machine::SplitWords(line);
        uint32_t id = 0;
        if (words.size() != 3 || words[0] != "administrators" || (words[1] != "user" && words[1] != "group") ||
            !ParseId(words[2], id))
            return fail("a line is 'administrators user N' or 'administrators group N'");
        // Users and groups share the limit, and duplicates count: entry 257 is refused.
        if (out.users.size() + out.groups.size() >= kMaxAdministrators) return fail("too many administrators");
        (words[1] == "user" ? out.users : out.groups).push_back(id);
    }
    return true;
}

bool LoadAdministrators(Administrators& out, std::string* error) {
    out = {};
    auto path = platform::machine::MachinePath("accounts");
    std::error_code ec;
    // Only a file known to be absent gives the defaults. If the check itself fails, the read below
    // decides.
    if (!std::filesystem::exists(path, ec) && !ec) {
        out.users = {0};
        out.groups = {0};
        return true;
    }
    std::string why;
    auto text = platform::machine::ReadWholeFile(path, kMaxAccountsBytes, &why);
    if (!text || !ParseAccounts(*text, out, why)) {
        if (error) *error = path.string() + ": " + why;
        out = {};
        return false;
    }
    // A file with nothing but comments names nobody, so the defaults hold.
    if (out.users.empty() && out.groups.empty()) {
        out.users = {0};
        out.groups = {0};
    }
    return true;
}

bool IsAdministrator(uint32_t uid, const std::vector<uint32_t>& groups, std::string* refused) {
    Administrators admins;
    if (!LoadAdministrators(admins, refused)) return false;
    if (std::find(admins.users.begin(), admins.users.end(), uid) != admins.users.end()) return true;
    for (uint32_t g : groups)
        if (std::find(admins.groups.begin(), admins.groups.end(), g) != admins.groups.end()) return true;
    return false;
}

}  // namespace platform::registry
