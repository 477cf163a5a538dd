#pragma once
// Stored login passwords: a salted PBKDF2-HMAC-SHA-256 hash kept in the registry value the
// password used to be in, marked by a prefix:
//   pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>
// Logins compare without regard to letter case, so the password is folded to lower case
// before it is hashed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dolvane {

inline constexpr std::string_view kPasswordHashPrefix = "pbkdf2-sha256$";
inline constexpr uint32_t kPasswordHashIterations = 100000;
inline constexpr uint32_t kPasswordHashMaxIterations = 10000000;
inline constexpr size_t kPasswordSaltBytes = 16;
inline constexpr size_t kPasswordHashBytes = 32;

// PBKDF2-HMAC-SHA-256 of `password` (exactly as given) with `salt`; nullopt on a failure
// of the crypto library.
std::optional<std::string> Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations,
                                        size_t length);

bool IsPasswordHash(std::string_view stored);
// The stored form of a plain password, with a fresh random salt.
std::optional<std::string> HashPassword(std::string_view plain, uint32_t iterations = kPasswordHashIterations);
// True when `login` matches the stored hash (case folded first). A malformed hash never matches.
bool VerifyPassword(std::string_view stored, std::string_view login);

std::string FoldCase(std::string_view text);

}  // namespace dolvane
