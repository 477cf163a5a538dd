#include "service/user_table.h"

#include <openssl/crypto.h>

#include <string>

#include "platform/registry/registry.h"
#include "service/password_hash.h"

namespace dolvane {

namespace reg = platform::registry;

namespace {

// Verified in place of a stored hash when no entry's hash is: a refusal then costs what a
// wrong password does. No login matches it, as none reaches the comparison with it.
constexpr std::string_view kStandInHash =
    "pbkdf2-sha256$100000$1b38dd7d60d792a7a3260cc76d1fdcc6$"
    "7230b950f4f9d23f4a7ffafa75a6df89292d9e15601b649bcd95327b00cc8837";

// The cost of one login's hash, without a result.
void SpendHashTime(std::string_view password) {
    [[maybe_unused]] const bool ignored = VerifyPassword(kStandInHash, password);
}

std::string Name(const char* stem, int n) { return std::string(stem) + std::to_string(n); }

bool ReadString(const reg::RegKey& key, const std::string& name, std::string& out) {
    reg::RegValue v;
    if (key.QueryValue(name, v) != reg::ERROR_SUCCESS || v.type != reg::ValueType::String) return false;
    out = std::move(v.text);
    return true;
}

bool SameText(std::string_view a, std::string_view b) {
    const std::string x = FoldCase(a), y = FoldCase(b);
    return x.size() == y.size() && CRYPTO_memcmp(x.data(), y.data(), x.size()) == 0;
}

// Entry `n` still holds `plain`: its hash takes its place (a failed write keeps the clear
// text, which the next login or start replaces).
void HashStoredPassword(int n, const std::string& plain) {
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_READ | reg::KEY_WRITE, key) !=
        reg::ERROR_SUCCESS)
        return;
    std::string stored;
    if (!ReadString(key, Name("passwd_", n), stored) || stored != plain) return;
    if (auto hash = HashPassword(plain)) key.SetValue(Name("passwd_", n), reg::RegValue::Sz(*hash));
}

}  // namespace

LoginOutcome CheckUser(std::string_view user, std::string_view password, uint16_t& level) {
    bool hashed = false;
    // Refusals that ran no hash of the table's run the stand-in's.
    auto refuse = [&](LoginOutcome outcome) {
        if (!hashed) SpendHashTime(password);
        return outcome;
    };
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_READ, key) != reg::ERROR_SUCCESS)
        return refuse(LoginOutcome::NoUserTable);
    const std::string wantedUser = FoldCase(user);
    LoginOutcome outcome = LoginOutcome::UnknownUser;
    for (int n = 0;; ++n) {
        std::string name, stored;
        if (!ReadString(key, Name("user_", n), name) || name.empty()) return refuse(outcome);
        const bool named = FoldCase(name) == wantedUser;
        reg::RegValue access;
        // The table ends at an entry without a password or access level.
        if (!ReadString(key, Name("passwd_", n), stored) ||
            key.QueryValue(Name("access_", n), access) != reg::ERROR_SUCCESS || access.type != reg::ValueType::Dword)
            return refuse(named ? LoginOutcome::UnusableEntry : outcome);
        if (!named) continue;
        if (stored.empty() || access.dword > 1) {
            outcome = LoginOutcome::UnusableEntry;
            continue;
        }
        bool match = false;
        if (IsPasswordHash(stored)) {
            match = VerifyPassword(stored, password);
        } else {
            // A value written in the clear since the start: compared as the hash would be,
            // at the hash's cost.
            SpendHashTime(password);
            match = SameText(stored, password);
        }
        hashed = true;
        if (match && !password.empty()) {
            if (!IsPasswordHash(stored)) HashStoredPassword(n, stored);
            level = static_cast<uint16_t>(access.dword);
            return LoginOutcome::Accepted;
        }
        outcome = LoginOutcome::WrongPassword;
    }
}

bool ValidateUser(std::string_view user, std::string_view password, uint16_t& level) {
    return CheckUser(user, password, level) == LoginOutcome::Accepted;
}

int HashPlainPasswords() {
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_READ | reg::KEY_WRITE, key) !=
        reg::ERROR_SUCCESS)
        return 0;
    int replaced = 0;
    for (int n = 0;; ++n) {
        std::string name, stored;
        if (!ReadString(key, Name("user_", n), name) || name.empty()) break;
        if (!ReadString(key, Name("passwd_", n), stored) || stored.empty() || IsPasswordHash(stored)) continue;
        auto hash = HashPassword(stored);
        if (hash && key.SetValue(Name("passwd_", n), reg::RegValue::Sz(*hash)) == reg::ERROR_SUCCESS) ++replaced;
    }
    return replaced;
}

}  // namespace dolvane
