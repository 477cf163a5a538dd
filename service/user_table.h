#pragma once
// The users of the remote-access server: the registry values user_N, passwd_N and access_N
// under the service's Parameters\IOCTLSrv key, for N = 0, 1, ... up to the first missing or
// empty user name. Passwords are kept as salted hashes (password_hash.h).

#include <cstdint>
#include <string_view>

#include "service/login_outcome.h"

namespace dolvane {

inline constexpr const char* kUserTableKey = "SYSTEM\\CurrentControlSet\\Services\\Ombrix\\Parameters\\IOCTLSrv";

// Accepted when the table holds the user with that password (both compared without regard
// to case); `level` is then the entry's access level. Entries with an empty password or an
// access level other than 0 and 1 never match. Every call hashes the password once, also
// for a user the table lacks, so that the time of a refusal does not tell whether the name
// exists. A password found in the clear is replaced by its hash once it matched.
LoginOutcome CheckUser(std::string_view user, std::string_view password, uint16_t& level);
bool ValidateUser(std::string_view user, std::string_view password, uint16_t& level);

// Replaces every password still stored in the clear by its hash; the number replaced.
int HashPlainPasswords();

}  // namespace dolvane
