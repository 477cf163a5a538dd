#pragma once
// Values, result codes and access rights of the registry stand-in. Result codes are the
// Windows error numbers, so callers written against the registry keep their checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

using RegStatus = uint32_t;

inline constexpr RegStatus ERROR_SUCCESS = 0;
inline constexpr RegStatus ERROR_FILE_NOT_FOUND = 2;
inline constexpr RegStatus ERROR_ACCESS_DENIED = 5;
inline constexpr RegStatus ERROR_INVALID_HANDLE = 6;
inline constexpr RegStatus ERROR_INVALID_PARAMETER = 87;
inline constexpr RegStatus ERROR_NO_MORE_ITEMS = 259;
inline constexpr RegStatus ERROR_BADDB = 1009;  // a hive file is malformed
inline constexpr RegStatus ERROR_CANTREAD = 1012;
inline constexpr RegStatus ERROR_CANTWRITE = 1013;
inline constexpr RegStatus ERROR_KEY_DELETED = 1018;  // the open key was deleted meanwhile

// A short text for a result code, for tools and messages.
std::string StatusText(RegStatus status);

enum class RootKey : uint8_t { ClassesRoot, CurrentUser, LocalMachine, Users };

// "HKEY_LOCAL_MACHINE" for LocalMachine.
std::string_view RootKeyName(RootKey root);
// Accepts the full names and the short forms HKCR, HKCU, HKLM, HKU (any case).
std::optional<RootKey> ParseRootKey(std::string_view name);

// The value types the suite uses, with the Windows type numbers.
enum class ValueType : uint32_t { String = 1, ExpandString = 2, Dword = 4, MultiString = 7 };

// "REG_SZ" and so on; nullopt for an unknown text.
std::string_view ValueTypeName(ValueType type);
std::optional<ValueType> ParseValueType(std::string_view name);

struct RegValue {
    ValueType type = ValueType::String;
    std::string text;                  // String, ExpandString
    std::vector<std::string> strings;  // MultiString
    uint32_t dword = 0;                // Dword

    static RegValue Sz(std::string s) { return {ValueType::String, std::move(s), {}, 0}; }
    static RegValue ExpandSz(std::string s) { return {ValueType::ExpandString, std::move(s), {}, 0}; }
    static RegValue MultiSz(std::vector<std::string> v) { return {ValueType::MultiString, {}, std::move(v), 0}; }
    static RegValue Dword(uint32_t d) { return {ValueType::Dword, {}, {}, d}; }

    bool operator==(const RegValue& other) const;
};

// Access rights asked for when a key is opened (the Windows masks).
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_NOTIFY = 0x0010;
inline constexpr uint32_t DELETE_ACCESS = 0x00010000;
inline constexpr uint32_t READ_CONTROL = 0x00020000;
inline constexpr uint32_t WRITE_DAC = 0x00040000;
inline constexpr uint32_t KEY_READ = READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr uint32_t KEY_WRITE = READ_CONTROL | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr uint32_t KEY_ALL_ACCESS = 0x000F003F;

// The rights an access list grants or denies. Each requested access mask bit maps to one.
inline constexpr uint8_t RIGHT_READ = 1;        // query and enumerate
inline constexpr uint8_t RIGHT_WRITE = 2;       // set and delete values, create subkeys
inline constexpr uint8_t RIGHT_DELETE = 4;      // delete the key itself
inline constexpr uint8_t RIGHT_CHANGE_ACL = 8;  // change the owner and access list
inline constexpr uint8_t RIGHT_ALL = 15;

// Rights needed for an access mask (unknown bits need nothing).
uint8_t RightsForAccess(uint32_t sam);

// Administrators is the machine's well-known administrators group: uid 0 and gid 0 unless the
// machine directory's accounts file names others (accounts.h).
enum class TrusteeKind : uint8_t { User, Group, Everyone, Administrators };

struct AccessEntry {
    bool allow = true;
    TrusteeKind kind = TrusteeKind::Everyone;
    uint32_t id = 0;  // uid or gid; unused for Everyone and Administrators
    uint8_t rights = 0;
    bool operator==(const AccessEntry&) const = default;
};

// A key's security: its owner and, when it has one of its own, an ordered access list.
// A key without a list of its own takes the nearest ancestor's; a hive whose keys have
// none grants everything.
struct KeySecurity {
    uint32_t owner = 0;
    bool hasOwnList = false;
    std::vector<AccessEntry> entries;
    bool operator==(const KeySecurity&) const = default;
};

// The account a process runs under, checked against access lists.
struct Identity {
    uint32_t uid = 0;
    std::vector<uint32_t> groups;
    bool administrator = false;   // a member of the administrators trustee
    std::string accountsRefused;  // why nobody is: the accounts file, its line and the reason
    static Identity Current();
};

// Decides, in list order, each requested right by the first entry that names the trustee
// and covers it; undecided rights are denied. The owner may always change the list.
bool AccessGranted(const std::vector<AccessEntry>& entries, uint32_t owner, const Identity& who, uint8_t wanted);

// Why `who` was denied by `entries` when the list names the administrators and the accounts
// file that says who they are was refused; empty otherwise.
std::string DenialDetail(const std::vector<AccessEntry>& entries, const Identity& who);

// "rwdc" style text of a rights mask, and back ("full" is all four).
std::string RightsText(uint8_t rights);
std::optional<uint8_t> ParseRights(std::string_view text);

}  // namespace platform::registry
