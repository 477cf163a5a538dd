#pragma once
// Who the machine's administrators are. By default uid 0 and gid 0; the machine directory's
// file "accounts" may name others, one a line, read as every settings file of the machine is
// (platform/machine/settings_line.h: '#' starts a comment, blanks and CR around words):
//
//   # the administrators of this machine
//   administrators user 1000
//   administrators group 27
//
// Once the file names any administrator, only those named are. A file that cannot be read
// or parsed makes nobody an administrator: a broken file never widens access. Why it was
// refused travels with the identity (Identity::accountsRefused) to the access it denies.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

inline constexpr size_t kMaxAccountsBytes = 64 * 1024;
inline constexpr size_t kMaxAdministrators = 256;

struct Administrators {
    std::vector<uint32_t> users;
    std::vector<uint32_t> groups;
};

// Parses the text of an accounts file; false with "line N: what" in `error`.
bool ParseAccounts(std::string_view text, Administrators& out, std::string& error);

// The administrators of the machine directory (the defaults when it has no accounts file).
// False when the file is there but unusable; `out` is then empty.
bool LoadAdministrators(Administrators& out, std::string* error = nullptr);

// Whether an account with these groups is one of the machine's administrators. When the file
// is refused nobody is, and `refused` (if given) gets its name, the line and the reason.
bool IsAdministrator(uint32_t uid, const std::vector<uint32_t>& groups, std::string* refused = nullptr);

}  // namespace platform::registry
