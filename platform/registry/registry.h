#pragma once
// The registry stand-in. Each root key is one hive file in the machine directory
// (registry/<ROOT>.hive, mode 0600). Writers take the hive's file lock, read it, change it
// and replace it atomically, so several processes share one registry; readers read the
// file as it stands. A malformed hive file fails every operation with ERROR_BADDB and is
// never written over.
//
// A `RegKey` names a key by its path, like a Windows key handle: each operation looks the
// key up again, so a key deleted by another process gives ERROR_KEY_DELETED. The rights a
// handle holds are decided once, when it is opened, against the key's access list.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "registry_types.h"

namespace platform::registry {

class RegKey {
public:
    RegKey() = default;

    // Opens an existing key below a root ("" for the root itself).
    static RegStatus Open(RootKey root, std::string_view path, uint32_t sam, RegKey& out);
    // Opens a key, creating it and any missing parents first. `created` tells which happened.
    static RegStatus Create(RootKey root, std::string_view path, uint32_t sam, RegKey& out, bool* created = nullptr);

    RegStatus OpenSubKey(std::string_view path, uint32_t sam, RegKey& out) const;
    RegStatus CreateSubKey(std::string_view path, uint32_t sam, RegKey& out, bool* created = nullptr) const;

    RegStatus QueryValue(std::string_view name, RegValue& out) const;
    RegStatus SetValue(std::string_view name, const RegValue& value) const;
    RegStatus DeleteValue(std::string_view name) const;
    // Deletes a subkey (needs the delete right on it); a key that has subkeys of its own is
    // refused with ERROR_ACCESS_DENIED, as on Windows.
    RegStatus DeleteSubKey(std::string_view path) const;

    // Enumeration by index, subkeys in name order and values in the order they were set;
    // ERROR_NO_MORE_ITEMS past the end.
    RegStatus EnumKey(uint32_t index, std::string& name) const;
    RegStatus EnumValue(uint32_t index, std::string& name, RegValue* value = nullptr) const;
    RegStatus ListSubKeys(std::vector<std::string>& names) const;
    RegStatus ListValues(std::vector<std::pair<std::string, RegValue>>& values) const;

    RegStatus GetSecurity(KeySecurity& out) const;
    // Needs WRITE_DAC. `hasOwnList` false gives the key back to its parent's list.
    RegStatus SetSecurity(const KeySecurity& security) const;

    // The key and everything below it in the text form regtool imports.
    RegStatus Export(std::string& text) const;

    bool IsOpen() const { return open_; }
    void Close() { open_ = false; }
    RootKey Root() const { return root_; }
    // "HKEY_LOCAL_MACHINE\SYSTEM\..." with the names as stored.
    std::string FullName() const;

private:
    RegStatus Check(uint32_t need) const;

    RootKey root_ = RootKey::LocalMachine;
    std::vector<std::string> path_;
    uint32_t granted_ = 0;
    bool open_ = false;
};

// Deletes a key below a root (see DeleteSubKey).
RegStatus DeleteKey(RootKey root, std::string_view path);

// Deletes a key with everything below it in one update; needs the delete right on every
// key of the tree (none is deleted otherwise).
RegStatus DeleteKeyTree(RootKey root, std::string_view path);

// Merges a text of keys (the export form; the header line is optional): creates keys and
// sets values, and applies @acl lists (which needs WRITE_DAC); one locked update per root.
// A malformed text changes nothing; `error` says where.
RegStatus ImportRegistryText(std::string_view text, std::string& error);

// The file a root is kept in.
std::filesystem::path HivePath(RootKey root);

// What went wrong in the last ERROR_BADDB, ERROR_CANTREAD or ERROR_CANTWRITE of this
// thread (the hive file and the line), and why its last ERROR_ACCESS_DENIED found nobody to
// be an administrator (the accounts file, its line and the reason; empty for any other
// denial), for messages.
const std::string& LastErrorDetail();

// LastErrorDetail for a status that carries one (the four above); empty for any other.
std::string ErrorDetail(RegStatus status);

}  // namespace platform::registry
