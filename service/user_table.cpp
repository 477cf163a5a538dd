#include "service/user_table.h"

#include <string>

#include "platform/registry/registry.h"
#include "service/password_hash.h"

namespace dolvane {

namespace reg = platform::registry;

namespace {

std::string Name(const char* stem, int n) { return std::string(stem) + std::to_string(n); }

bool ReadString(const reg::RegKey& key, const std::string& name, std::string& out) {
    reg::RegValue v;
    if (key.QueryValue(name, v) != reg::ERROR_SUCCESS || v.type != reg::ValueType::String) return false;
    out = std::move(v.text);
    return true;
}

}  // namespace

bool ValidateUser(std::string_view user, std::string_view password, uint16_t& level) {
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_READ, key) != reg::ERROR_SUCCESS)
        return false;
    const std::string wantedUser = FoldCase(user);
    for (int n = 0;; ++n) {
        std::string name, stored;
        if (!ReadString(key, Name("user_", n), name) || name.empty()) return false;
        if (!ReadString(key, Name("passwd_", n), stored)) return false;
        reg::RegValue access;
        if (key.QueryValue(Name("access_", n), access) != reg::ERROR_SUCCESS || access.type != reg::ValueType::Dword)
            return false;
        if (FoldCase(name) != wantedUser) continue;
        if (stored.empty() || password.empty() || access.dword > 1) continue;
        // A value written in the clear since the start is compared as the hash would be.
        const bool match = IsPasswordHash(stored) ? VerifyPassword(stored, password) : FoldCase(stored) == FoldCase(password);
        if (match) {
            level = static_cast<uint16_t>(access.dword);
            return true;
        }
    }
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
