#include "accounts.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/machine/machine_root.h"
#include "platform/machine/text_lines.h"

namespace platform::registry {

namespace {

std::string_view NextWord(std::string_view& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    size_t end = line.find_first_of(" \t");
    std::string_view word = line.substr(0, end);
    line = end == std::string_view::npos ? std::string_view() : line.substr(end);
    return word;
}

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
    size_t lineNo = 0;
    while (!text.empty()) {
        std::string_view line = platform::machine::TakeLine(text);
        ++lineNo;
        auto fail = [&](const char* what) {
            error = "line " + std::to_string(lineNo) + ": " + what;
            out = {};
            return false;
        };
        if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
        std::string_view rest = line;
        std::string_view first = NextWord(rest);
        if (first.empty() || first[0] == '#') continue;
        if (first != "administrators") return fail("a line is 'administrators user N' or 'administrators group N'");
        std::string_view kind = NextWord(rest);
        uint32_t id = 0;
        if ((kind != "user" && kind != "group") || !ParseId(NextWord(rest), id) || !NextWord(rest).empty())
            return fail("a line is 'administrators user N' or 'administrators group N'");
        if (out.users.size() + out.groups.size() >= kMaxAdministrators) return fail("too many administrators");
        (kind == "user" ? out.users : out.groups).push_back(id);
    }
    return true;
}

bool LoadAdministrators(Administrators& out, std::string* error) {
    out = {};
    auto path = platform::machine::MachinePath("accounts");
    std::error_code ec;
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
    if (out.users.empty() && out.groups.empty()) {
        out.users = {0};
        out.groups = {0};
    }
    return true;
}

bool IsAdministrator(uint32_t uid, const std::vector<uint32_t>& groups) {
    Administrators admins;
    if (!LoadAdministrators(admins)) return false;
    if (std::find(admins.users.begin(), admins.users.end(), uid) != admins.users.end()) return true;
    for (uint32_t g : groups)
        if (std::find(admins.groups.begin(), admins.groups.end(), g) != admins.groups.end()) return true;
    return false;
}

}  // namespace platform::registry
