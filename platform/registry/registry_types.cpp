/*
 * Turns registry codes, root keys, value types and rights masks into text and back, and holds the
 * arithmetic behind an access check. The name tables are constant and serve both directions of
 * lookup, so a name that is printed can also be parsed. For a check, RightsForAccess reduces a
 * requested access mask to four right bits, Identity::Current gathers the process's ids, and
 * AccessGranted walks an access list with both. When that ends in a denial, DenialDetail can add
 * the reason that nobody counted as an administrator.
 */
#include "registry_types.h"

#include <unistd.h>
#include <algorithm>
#include <array>

#include "accounts.h"
#include "name_compare.h"

namespace platform::registry {

std::string StatusText(RegStatus status) {
    switch (status) {
        case ERROR_SUCCESS: return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_INVALID_HANDLE: return "The handle is invalid.";
        case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
        case ERROR_NO_MORE_ITEMS: return "No more data is available.";
        case ERROR_BADDB: return "The configuration registry database is corrupt.";
        case ERROR_CANTREAD: return "The configuration registry key could not be read.";
        case ERROR_CANTWRITE: return "The configuration registry key could not be written.";
        case ERROR_KEY_DELETED:
            return "Illegal operation attempted on a registry key that has been marked for deletion.";
        default: return "Error " + std::to_string(status) + ".";
    }
}

namespace {
struct RootName {
    RootKey root;
    std::string_view full;
    std::string_view shortName;
};
// RootKeyName and ParseRootKey both search this table, so a root added to the enum needs a row
// here and a larger array size. Without a row, its name falls back to HKEY_LOCAL_MACHINE.
constexpr std::array<RootName, 4> kRoots{{
    {RootKey::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RootKey::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RootKey::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RootKey::Users, "HKEY_USERS", "HKU"},
}};

struct TypeName {
    ValueType type;
    std::string_view name;
};
constexpr std::array<TypeName, 4> kTypes{{
    {ValueType::String, "REG_SZ"},
    {ValueType::ExpandString, "REG_EXPAND_SZ"},
    {ValueType::Dword, "REG_DWORD"},
    {ValueType::MultiString, "REG_MULTI_SZ"},
}};
}  // namespace

std::string_view RootKeyName(RootKey root) {
    for (const auto& r : kRoots)
        if (r.root == root) return r.full;
    return "HKEY_LOCAL_MACHINE";
}

std::optional<RootKey> ParseRootKey(std::string_view name) {
    for (const auto& r : kRoots)
        if (NamesEqual(name, r.full) || NamesEqual(name, r.shortName)) return r.root;
    return std::nullopt;
}

std::string_view ValueTypeName(ValueType type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.name;
    return "REG_NONE";
}

std::optional<ValueType> ParseValueType(std::string_view name) {
    for (const auto& t : kTypes) {
        // Dropping the first four characters removes "REG_", so "REG_DWORD" also matches as
        // "DWORD". substr throws if the start is past the end, so a name added to kTypes must have
        // at least four characters.
        if (NamesEqual(name, t.name) || NamesEqual(name, t.name.substr(4))) return t.type;
    }
    return std::nullopt;
}

// Compares only the field that the type uses; leftovers in the other fields don't make two values
// differ. String and ExpandString with the same text are still unequal, because the types are
// compared first.
bool RegValue::operator==(const RegValue& other) const {
    if (type != other.type) return false;
    switch (type) {
        case ValueType::String:
        case ValueType::ExpandString: return text == other.text;
        case ValueType::MultiString: return strings == other.strings;
        case ValueType::Dword: return dword == other.dword;
    }
    return false;
}

uint8_t RightsForAccess(uint32_t sam) {
    uint8_t rights = 0;
    // Several mask bits share one right, and READ_CONTROL maps to none. KEY_READ therefore gives
    // 1, KEY_WRITE gives 2 and KEY_ALL_ACCESS gives 15.
    if (sam & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY)) rights |= RIGHT_READ;
    if (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) rights |= RIGHT_WRITE;
    if (sam & DELETE_ACCESS) rights |= RIGHT_DELETE;
    if (sam & WRITE_DAC) rights |= RIGHT_CHANGE_ACL;
    return rights;
}

// Uses the effective ids, so a process that has switched its effective user is judged as that
// user.
Identity Identity::Current() {
    Identity id;
    id.uid = static_cast<uint32_t>(::geteuid());
    id.groups.push_back(static_cast<uint32_t>(::getegid()));
    int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> list(static_cast<size_t>(n));
        // n is overwritten with the count actually filled in. If this second call fails, it is -1
        // and the loop adds nothing, leaving just the effective group.
        n = ::getgroups(n, list.data());
        for (int i = 0; i < n; ++i) id.groups.push_back(static_cast<uint32_t>(list[static_cast<size_t>(i)]));
    }
    // Must come after the group list is complete, since membership is decided from the uid and the
    // groups together.
    id.administrator = IsAdministrator(id.uid, id.groups, &id.accountsRefused);
    return id;
}

// Order matters. Wanting rw (3) against "deny everyone w, allow user rwdc" decides w as denied
// first; the second entry then adds only 13, and 13 & 3 is 1, so access is refused. With the
// entries swapped, the first one grants 15 and the loop stops. A wanted mask of 0 is granted
// whatever the list says.
bool AccessGranted(const std::vector<AccessEntry>& entries, uint32_t owner, const Identity& who, uint8_t wanted) {
    uint8_t granted = 0;
    uint8_t decided = 0;
    // Marking the right as decided, not just granted, keeps a later deny entry from taking it away
    // from the owner.
    if (who.uid == owner) {
        granted |= RIGHT_CHANGE_ACL;
        decided |= RIGHT_CHANGE_ACL;
    }
    for (const auto& e : entries) {
        bool names = false;
        switch (e.kind) {
            case TrusteeKind::Everyone: names = true; break;
            case TrusteeKind::User: names = e.id == who.uid; break;
            case TrusteeKind::Group:
                names = std::find(who.groups.begin(), who.groups.end(), e.id) != who.groups.end();
                break;
            case TrusteeKind::Administrators: names = who.administrator; break;
        }
        if (!names) continue;
        // Rights settled by an earlier entry are masked out, so this entry affects just the ones
        // still open.
        uint8_t fresh = static_cast<uint8_t>(e.rights & ~decided);
        if (e.allow) granted |= fresh;
        decided |= fresh;
        if ((decided & wanted) == wanted) break;
    }
    return (granted & wanted) == wanted;
}

std::string DenialDetail(const std::vector<AccessEntry>& entries, const Identity& who) {
    if (who.accountsRefused.empty()) return {};
    const bool namesAdministrators = std::any_of(
        entries.begin(), entries.end(), [](const AccessEntry& e) { return e.kind == TrusteeKind::Administrators; });
    return namesAdministrators ? who.accountsRefused + "; nobody is an administrator" : std::string();
}

std::string RightsText(uint8_t rights) {
    std::string s;
    if (rights & RIGHT_READ) s += 'r';
    if (rights & RIGHT_WRITE) s += 'w';
    if (rights & RIGHT_DELETE) s += 'd';
    if (rights & RIGHT_CHANGE_ACL) s += 'c';
    return s.empty() ? "-" : s;
}

// Letters may come in any order and may repeat, as they are merged by OR. "-" is a valid empty
// mask, matching what RightsText prints for 0, while an empty text or an unknown letter is an
// error.
std::optional<uint8_t> ParseRights(std::string_view text) {
    if (NamesEqual(text, "full")) return RIGHT_ALL;
    if (text == "-") return uint8_t{0};
    if (text.empty()) return std::nullopt;
    uint8_t rights = 0;
    for (char c : text) {
        switch (c) {
            case 'r': rights |= RIGHT_READ; break;
            case 'w': rights |= RIGHT_WRITE; break;
            case 'd': rights |= RIGHT_DELETE; break;
            case 'c': rights |= RIGHT_CHANGE_ACL; break;
            default: return std::nullopt;
        }
    }
    return rights;
}

}  // namespace platform::registry
