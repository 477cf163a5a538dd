#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pellum.h"
#include "platform/registry/registry.h"
#include "platform/registry/security_info.h"

namespace reg = platform::registry;

namespace {

constexpr std::array<std::string_view, 8> kLegacyKeys{
    "LEGACY_I2O_OSM", "LEGACY_I2ODISK",  "LEGACY_I2OEXEC",      "LEGACY_IOPBUS",
    "LEGACY_I2OFILT", "LEGACY_I2OSCSI", "LEGACY_RAID MONITOR", "LEGACY_RAID CI",
};
constexpr std::string_view kEnumRoot = "SYSTEM\\CurrentControlSet\\Enum\\Root\\";
constexpr std::string_view kEnumRootObject = "MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ROOT\\";
constexpr std::string_view kUninstallEntry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallOSM";
constexpr uint32_t kAllRights = 0x1F01FF;

// One key the removal opens up: its path below the legacy root, and the security it had
// before, to put back when the key outlives the removal.
struct OpenedKey {
    std::string path;
    std::optional<reg::KeySecurity> before;
    bool opened = false;
};

bool NoFailure(reg::RegStatus s) { return s == reg::ERROR_SUCCESS || s == reg::ERROR_FILE_NOT_FOUND; }

int32_t RemoveLockedKeys() {
    const reg::ExplicitAccess entry{kAllRights, reg::SET_ACCESS, reg::NO_INHERITANCE,
                                    {reg::TrusteeKind::Administrators, 0}};
    reg::Acl openList;
    if (reg::RegStatus s = reg::SetEntriesInAcl({&entry, 1}, nullptr, openList); s != reg::ERROR_SUCCESS)
        return static_cast<int32_t>(s);

    reg::RegStatus firstFailure = reg::ERROR_SUCCESS;
    // A key that is not there is no failure; anything else on a key that is, is.
    auto note = [&](reg::RegStatus s) {
        if (!NoFailure(s) && firstFailure == reg::ERROR_SUCCESS) firstFailure = s;
    };
    for (std::string_view name : kLegacyKeys) {
        const std::string key(name);
        std::array<OpenedKey, 3> keys{{{key, {}, false}, {key + "\\0000", {}, false}, {key + "\\0000\\Control", {}, false}}};
        for (auto& k : keys) {
            reg::RegKey handle;
            reg::KeySecurity security;
            if (reg::RegKey::Open(reg::RootKey::LocalMachine, std::string(kEnumRoot) + k.path, reg::READ_CONTROL, handle) ==
                    reg::ERROR_SUCCESS &&
                handle.GetSecurity(security) == reg::ERROR_SUCCESS)
                k.before = security;
            reg::RegStatus s = reg::SetNamedSecurityInfo(std::string(kEnumRootObject) + k.path, reg::SE_REGISTRY_KEY,
                                                         reg::DACL_SECURITY_INFORMATION, &openList);
            k.opened = s == reg::ERROR_SUCCESS;
            note(s);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            note(reg::DeleteKey(reg::RootKey::LocalMachine, std::string(kEnumRoot) + it->path));
        // A key that could not be deleted does not stay open to everyone who administers.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            if (!it->opened || !it->before) continue;
            reg::RegKey handle;
            reg::RegStatus s = reg::RegKey::Open(reg::RootKey::LocalMachine, std::string(kEnumRoot) + it->path,
                                                 reg::WRITE_DAC, handle);
            if (s == reg::ERROR_SUCCESS) s = handle.SetSecurity(*it->before);
            note(s);
        }
    }
    reg::RegStatus last = reg::DeleteKey(reg::RootKey::LocalMachine, kUninstallEntry);
    return static_cast<int32_t>(firstFailure != reg::ERROR_SUCCESS ? firstFailure : last);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t LockedRegistryRemoval(void) {
    try {
        return RemoveLockedKeys();
    } catch (...) {
        return static_cast<int32_t>(reg::ERROR_CANTWRITE);
    }
}
