#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "pellum.h"
#include "platform/registry/registry.h"
#include "platform/registry/security_info.h"

namespace reg = platform::registry;

namespace {

constexpr std::array<std::string_view, 8> kLegacyKeys{
    "LEGACY_I2O_OSM", "LEGACY_I2ODISK", "LEGACY_I2OEXEC",      "LEGACY_IOPBUS",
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

// A step that failed on a key that is there: one line on standard error (pellumcall's, or
// the setup program's), so the failure is seen although the result ignores it.
void ReportStep(reg::RegStatus s, std::string_view what, std::string_view key) {
    if (NoFailure(s)) return;
    const std::string detail = reg::ErrorDetail(s);
    const std::string line = "pellum: LockedRegistryRemoval: " + std::string(what) + " " + std::string(key) +
                             ": error " + std::to_string(s) + (detail.empty() ? "" : " (" + detail + ")") + "\n";
    for (std::string_view rest = line; !rest.empty();) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        rest.remove_prefix(size_t(n));
    }
}

int32_t RemoveLockedKeys() {
    const reg::ExplicitAccess entry{
        kAllRights, reg::SET_ACCESS, reg::NO_INHERITANCE, {reg::TrusteeKind::Administrators, 0}};
    reg::Acl openList;
    const reg::RegStatus built = reg::SetEntriesInAcl({&entry, 1}, nullptr, openList);
    const bool haveList = built == reg::ERROR_SUCCESS;
    ReportStep(built, "cannot build the access list for", "Administrators");

    // Single steps do not decide the result: each one that fails is reported and the removal goes on.
    for (std::string_view name : kLegacyKeys) {
        const std::string key(name);
        std::array<OpenedKey, 3> keys{
            {{key, {}, false}, {key + "\\0000", {}, false}, {key + "\\0000\\Control", {}, false}}};
        for (auto& k : keys) {
            reg::RegKey handle;
            reg::KeySecurity security;
            if (reg::RegKey::Open(reg::RootKey::LocalMachine, std::string(kEnumRoot) + k.path, reg::READ_CONTROL,
                                  handle) == reg::ERROR_SUCCESS &&
                handle.GetSecurity(security) == reg::ERROR_SUCCESS)
                k.before = security;
            if (!haveList) continue;
            const std::string object = std::string(kEnumRootObject) + k.path;
            reg::RegStatus s =
                reg::SetNamedSecurityInfo(object, reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &openList);
            k.opened = s == reg::ERROR_SUCCESS;
            ReportStep(s, "cannot set the access list of", object);
        }
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            ReportStep(reg::DeleteKey(reg::RootKey::LocalMachine, std::string(kEnumRoot) + it->path), "cannot delete",
                       "HKLM\\" + std::string(kEnumRoot) + it->path);
        // A key that could not be deleted does not stay open to everyone who administers.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            if (!it->opened || !it->before) continue;
            reg::RegKey handle;
            reg::RegStatus s = reg::RegKey::Open(reg::RootKey::LocalMachine, std::string(kEnumRoot) + it->path,
                                                 reg::WRITE_DAC, handle);
            if (s == reg::ERROR_SUCCESS) s = handle.SetSecurity(*it->before);
            ReportStep(s, "cannot put back the access list of", "HKLM\\" + std::string(kEnumRoot) + it->path);
        }
    }
    // The setup program reads this deletion's result alone (0: the old entry is gone).
    return static_cast<int32_t>(reg::DeleteKey(reg::RootKey::LocalMachine, kUninstallEntry));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t LockedRegistryRemoval(void) {
    try {
        return RemoveLockedKeys();
    } catch (...) {
        return static_cast<int32_t>(reg::ERROR_CANTWRITE);
    }
}
