#pragma once
// Access lists built and set the way installers do it on Windows: entries merged into a
// list with SetEntriesInAcl, the list put on a registry object named by its object path
// ("MACHINE\SOFTWARE\...", "USERS\...", "CURRENT_USER\...", "CLASSES_ROOT\...") with
// SetNamedSecurityInfo.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "registry_types.h"

namespace platform::registry {

using Acl = std::vector<AccessEntry>;

// How an entry changes a list. SET_ACCESS drops what the list says of the trustee and
// grants the entry's rights.
enum AccessMode : uint32_t { SET_ACCESS = 2 };

// Entries apply to the key they are set on (keys without a list of their own take their
// parent's); no other inheritance is modelled.
inline constexpr uint32_t NO_INHERITANCE = 0;

struct Trustee {
    TrusteeKind kind = TrusteeKind::Everyone;
    uint32_t id = 0;  // uid or gid for User and Group
};

struct ExplicitAccess {
    uint32_t accessPermissions = 0;  // an access mask; its rights are RightsForAccess(mask)
    AccessMode accessMode = SET_ACCESS;
    uint32_t inheritance = NO_INHERITANCE;
    Trustee trustee;
};

// Builds `newAcl` from `oldAcl` (null: an empty list) and the entries. An unknown mode or
// inheritance gives ERROR_INVALID_PARAMETER and leaves `newAcl` untouched.
RegStatus SetEntriesInAcl(std::span<const ExplicitAccess> entries, const Acl* oldAcl, Acl& newAcl);

enum SeObjectType : uint32_t { SE_REGISTRY_KEY = 4 };
inline constexpr uint32_t DACL_SECURITY_INFORMATION = 0x4;

// Replaces the access list of a registry object; its owner stays. Needs the change right on
// the key (its owner has it, or its list grants it). Only SE_REGISTRY_KEY objects and
// DACL_SECURITY_INFORMATION with a list are taken; anything else is ERROR_INVALID_PARAMETER.
RegStatus SetNamedSecurityInfo(std::string_view objectName, SeObjectType objectType, uint32_t securityInformation,
                               const Acl* dacl);

// The root and key path of a registry object name; false when it names none.
bool ParseRegistryObjectName(std::string_view objectName, RootKey& root, std::string_view& path);

}  // namespace platform::registry
