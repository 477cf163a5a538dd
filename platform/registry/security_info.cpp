/*
 * Turns installer-style access requests into the registry's own access entries and puts the
 * resulting list on a key. SetEntriesInAcl only computes a list in memory; SetNamedSecurityInfo
 * resolves the object name to a root and path, opens that key and writes the list. The two share
 * no state, so a caller passes the first one's result to the second.
 */
#include "security_info.h"

#include <algorithm>
#include <array>

#include "hive.h"
#include "name_compare.h"
#include "registry.h"

namespace platform::registry {

namespace {

struct ObjectRoot {
    std::string_view prefix;
    RootKey root;
};
constexpr std::array<ObjectRoot, 4> kObjectRoots{{
    {"MACHINE", RootKey::LocalMachine},
    {"USERS", RootKey::Users},
    {"CURRENT_USER", RootKey::CurrentUser},
    {"CLASSES_ROOT", RootKey::ClassesRoot},
}};

// The id counts only for users and groups: two Everyone entries match whatever ids they hold,
// while User 5 and User 6 do not.
bool SameTrustee(const AccessEntry& e, const Trustee& t) {
    if (e.kind != t.kind) return false;
    return (t.kind != TrusteeKind::User && t.kind != TrusteeKind::Group) || e.id == t.id;
}

}  // namespace

RegStatus SetEntriesInAcl(std::span<const ExplicitAccess> entries, const Acl* oldAcl, Acl& newAcl) {
    // Working on a copy keeps newAcl unchanged on an error and lets oldAcl point to newAcl.
    Acl result = oldAcl ? *oldAcl : Acl{};
    for (const auto& x : entries) {
        if (x.accessMode != SET_ACCESS || x.inheritance != NO_INHERITANCE) return ERROR_INVALID_PARAMETER;
        std::erase_if(result, [&](const AccessEntry& e) { return SameTrustee(e, x.trustee); });
        // After what is left of the old list: its denials of others still come first.
        result.push_back({true, x.trustee.kind, x.trustee.id, RightsForAccess(x.accessPermissions)});
    }
    if (result.size() > kMaxAccessEntries) return ERROR_INVALID_PARAMETER;
    newAcl = std::move(result);
    return ERROR_SUCCESS;
}

bool ParseRegistryObjectName(std::string_view objectName, RootKey& root, std::string_view& path) {
    size_t slash = objectName.find('\\');
    std::string_view prefix = objectName.substr(0, slash);
    for (const auto& r : kObjectRoots) {
        if (!NamesEqual(prefix, r.prefix)) continue;
        root = r.root;
        // "MACHINE" alone yields an empty path, meaning the root itself, and succeeds; "MACHINE\"
        // also yields an empty path but is refused.
        path = slash == std::string_view::npos ? std::string_view() : objectName.substr(slash + 1);
        return slash == std::string_view::npos || !path.empty();
    }
    return false;
}

RegStatus SetNamedSecurityInfo(std::string_view objectName, SeObjectType objectType, uint32_t securityInformation,
                               const Acl* dacl) {
    if (objectType != SE_REGISTRY_KEY || securityInformation != DACL_SECURITY_INFORMATION || !dacl)
        return ERROR_INVALID_PARAMETER;
    RootKey root;
    std::string_view path;
    if (!ParseRegistryObjectName(objectName, root, path)) return ERROR_INVALID_PARAMETER;
    RegKey key;
    if (RegStatus s = RegKey::Open(root, path, WRITE_DAC, key); s != ERROR_SUCCESS) return s;
    // Reading the current security first carries the owner over, since SetSecurity takes owner and
    // list together.
    KeySecurity security;
    if (RegStatus s = key.GetSecurity(security); s != ERROR_SUCCESS) return s;
    security.hasOwnList = true;
    security.entries = *dacl;
    return key.SetSecurity(security);
}

}  // namespace platform::registry
