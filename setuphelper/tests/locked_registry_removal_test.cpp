// LockedRegistryRemoval on hive fixtures: legacy keys locked by another account, opened to
// the administrators and deleted; keys that stay keep the list they had.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "setuphelper/pellum.h"

namespace reg = platform::registry;
namespace fs = std::filesystem;

namespace {

// Drives LockedRegistryRemoval against a hive file and an accounts file that each test writes into
// its own machine root. The hive holds the legacy keys locked in the way the removal has to undo,
// and the accounts file decides whether the running user counts as an administrator. After the
// call the tests look at three things: the returned status, the text on standard error, and what
// the registry layer now reads from the hive. Both files must be in place before the call, and a
// test that needs a different accounts file overwrites the one SetUp wrote.
const std::vector<std::string> kLegacy = {"LEGACY_I2O_OSM", "LEGACY_I2ODISK", "LEGACY_I2OEXEC",      "LEGACY_IOPBUS",
                                          "LEGACY_I2OFILT", "LEGACY_I2OSCSI", "LEGACY_RAID MONITOR", "LEGACY_RAID CI"};
const std::string kRoot = "SYSTEM\\CurrentControlSet\\Enum\\Root";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstallOSM";
constexpr uint32_t kOtherOwner = 4242;

// The security the old software left: another account owns the key, and administrators may
// only read it and change its list.
const reg::KeySecurity kLocked{
    kOtherOwner, true, {{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ | reg::RIGHT_CHANGE_ACL}}};

// Builds the two input files and reads the hive back. Helpers that use ASSERT return only from
// themselves, so a hive that could not be written marks the test as failed but does not stop its
// body.
class LockedRegistryRemovalTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;

    // The effective user is made an administrator by default, because kLocked lets only
    // administrators change a key's list.
    void SetUp() override { Accounts("administrators user " + std::to_string(::geteuid()) + "\n"); }

    // Replaces the whole file; the temporary stream is closed at the end of the statement, so the
    // export called next reads complete text.
    void Accounts(const std::string& text) { std::ofstream(root_.Path() / "accounts") << text; }

    // A hive of the machine: the standard keys, the legacy keys named (each with 0000 and
    // 0000\Control, and any extra subkeys), a key of another driver that must stay, and the
    // old uninstall entry when asked.
    void WriteHive(const std::vector<std::string>& legacy, const std::vector<std::string>& extra, bool uninstall) {
        std::string text = "raidsuite registry 1\n[HKEY_LOCAL_MACHINE]\n@owner 0\n";
        // Appends one key section to the text. The locked form has to describe the same security
        // as kLocked (owner 4242, administrators with read and change-list rights), since the
        // tests compare what they read back with that constant.
        auto key = [&](const std::string& path, bool locked) {
            text += "[HKEY_LOCAL_MACHINE\\" + path + "]\n";
            text += locked ? "@owner 4242\n@acl\n@allow administrators rc\n" : "@owner 0\n";
        };
        for (const char* p :
             {"SOFTWARE", "SOFTWARE\\Microsoft", "SOFTWARE\\Microsoft\\Windows",
              "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
              "SYSTEM", "SYSTEM\\CurrentControlSet", "SYSTEM\\CurrentControlSet\\Enum"})
            key(p, false);
        key(kRoot, false);
        // Locked exactly like the legacy keys, so a removal that matched too many names would show
        // up as a missing key or a changed list.
        key(kRoot + "\\LEGACY_OTHER", true);
        key(kRoot + "\\LEGACY_OTHER\\0000", true);
        for (const auto& name : legacy) {
            key(kRoot + "\\" + name, true);
            key(kRoot + "\\" + name + "\\0000", true);
            key(kRoot + "\\" + name + "\\0000\\Control", true);
        }
        // Extra paths come after the legacy keys, so they may be children of them. Where a parent
        // is itself an extra key, the caller lists it first.
        for (const auto& path : extra) key(kRoot + "\\" + path, true);
        if (uninstall) {
            key(kUninstall, false);
            // A value belongs to the section written last, so this line must directly follow the
            // uninstall key.
            text += "\"DisplayName\" = sz \"Old OSM\"\n";
        }
        ASSERT_TRUE(platform::machine::WriteFileAtomic(reg::HivePath(reg::RootKey::LocalMachine), text));
    }

    std::string HiveBytes() {
        std::ifstream in(reg::HivePath(reg::RootKey::LocalMachine), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Gives nullopt both for a key that is not there and for one whose security cannot be read;
    // Exists therefore answers false in both cases.
    std::optional<reg::KeySecurity> Security(const std::string& path) {
        reg::RegKey k;
        if (reg::RegKey::Open(reg::RootKey::LocalMachine, path, reg::READ_CONTROL, k) != reg::ERROR_SUCCESS)
            return std::nullopt;
        reg::KeySecurity s;
        if (k.GetSecurity(s) != reg::ERROR_SUCCESS) return std::nullopt;
        return s;
    }
    bool Exists(const std::string& path) { return Security(path).has_value(); }
    // Takes the subkey without a leading backslash: "LEGACY_OTHER" and "0000" give the root path
    // followed by \LEGACY_OTHER\0000.
    std::string Legacy(const std::string& name, const std::string& sub = "") {
        return kRoot + "\\" + name + (sub.empty() ? "" : "\\" + sub);
    }
};

TEST_F(LockedRegistryRemovalTest, LockedKeysAreOpenedToTheAdministratorsAndDeleted) {
    WriteHive(kLegacy, {}, true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LockedRegistryRemoval(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no step failed";
    for (const auto& name : kLegacy) EXPECT_FALSE(Exists(Legacy(name))) << name;
    EXPECT_FALSE(Exists(kUninstall));
    // Keys of other software are not touched.
    EXPECT_EQ(Security(Legacy("LEGACY_OTHER")), kLocked);
    EXPECT_EQ(Security(Legacy("LEGACY_OTHER", "0000")), kLocked);
}

TEST_F(LockedRegistryRemovalTest, WithoutAnyOfTheKeysNothingChanges) {
    WriteHive({}, {}, false);
    const std::string before = HiveBytes();
    ::testing::internal::CaptureStderr();
    // The 2 comes from the missing uninstall entry, not from the missing legacy keys, which have
    // no influence on the result.
    EXPECT_EQ(LockedRegistryRemoval(), static_cast<int32_t>(reg::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a key that is not there is no failed step";
    EXPECT_EQ(HiveBytes(), before);
}

TEST_F(LockedRegistryRemovalTest, SomeKeysMissingIsNoFailure) {
    // A key with its 0000 but without Control, and a key alone.
    WriteHive({"LEGACY_IOPBUS"}, {"LEGACY_I2OSCSI", "LEGACY_RAID MONITOR", "LEGACY_RAID MONITOR\\0000"}, false);
    EXPECT_EQ(LockedRegistryRemoval(), static_cast<int32_t>(reg::ERROR_FILE_NOT_FOUND));
    for (const char* name : {"LEGACY_IOPBUS", "LEGACY_I2OSCSI", "LEGACY_RAID MONITOR"})
        EXPECT_FALSE(Exists(Legacy(name)));
}

TEST_F(LockedRegistryRemovalTest, AKeyThatStaysGetsItsListBack) {
    // The first entry of stay must be the top legacy key: it is looked for in the error message
    // and left out of the check that the other legacy keys are gone.
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        std::vector<std::string> stay;  // below the legacy root, with their old lists
        std::vector<std::string> gone;
    } cases[] = {
        {"an extra 0001 keeps the key",
         {"LEGACY_I2ODISK\\0001"},
         {"LEGACY_I2ODISK", "LEGACY_I2ODISK\\0001"},
         {"LEGACY_I2ODISK\\0000", "LEGACY_I2ODISK\\0000\\Control"}},
        {"an extra subkey of 0000 keeps 0000 and the key",
         {"LEGACY_I2OFILT\\0000\\Device"},
         {"LEGACY_I2OFILT", "LEGACY_I2OFILT\\0000", "LEGACY_I2OFILT\\0000\\Device"},
         {"LEGACY_I2OFILT\\0000\\Control"}},
        {"an extra subkey of Control keeps all three",
         {"LEGACY_RAID CI\\0000\\Control\\Extra"},
         {"LEGACY_RAID CI", "LEGACY_RAID CI\\0000", "LEGACY_RAID CI\\0000\\Control",
          "LEGACY_RAID CI\\0000\\Control\\Extra"},
         {}},
    };
    for (const auto& c : cases) {
        // Rewrites the whole hive, so nothing that the previous case deleted or kept carries over.
        WriteHive(kLegacy, c.extra, true);
        // The result is the uninstall entry's deletion: the key that stays is reported instead.
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LockedRegistryRemoval(), 0) << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("pellum: LockedRegistryRemoval: cannot delete HKLM\\" + kRoot + "\\" + c.stay.front() +
                           ": error 5\n"),
                  std::string::npos)
            << c.what << ": " << err;
        // The leading backslash and the trailing colon pin the end of the path:
        // "\LEGACY_I2ODISK\0000:" does not match a message about a key further down.
        for (const auto& path : c.gone)
            EXPECT_EQ(err.find("\\" + path + ":"), std::string::npos) << c.what << ": " << err;
        // To delete a key the removal first changes its list, so equality with kLocked shows that
        // the old list and owner are in force again after the refused deletion.
        for (const auto& path : c.stay) EXPECT_EQ(Security(kRoot + "\\" + path), kLocked) << c.what << ": " << path;
        for (const auto& path : c.gone) EXPECT_FALSE(Exists(kRoot + "\\" + path)) << c.what << ": " << path;
        std::string kept = c.stay.front();
        for (const auto& name : kLegacy) {
            if (name == kept) continue;
            EXPECT_FALSE(Exists(Legacy(name))) << c.what << ": " << name;
        }
        // The rest of the removal went on.
        EXPECT_FALSE(Exists(kUninstall)) << c.what;
    }
}

TEST_F(LockedRegistryRemovalTest, AProcessOutsideTheAdministratorsChangesNoLockedKey) {
    WriteHive(kLegacy, {}, true);
    // Names the next user number as the administrator, which leaves the running process outside
    // the group.
    Accounts("administrators user " + std::to_string(::geteuid() + 1) + "\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LockedRegistryRemoval(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Each failed step once, with its key and code: three lists and three deletions a key.
    for (const auto& name : kLegacy) {
        for (const char* sub : {"", "\\0000", "\\0000\\Control"}) {
            // The two messages spell the same key differently: the access list step says MACHINE
            // and ROOT, the deletion says HKLM and Root. Both spellings are pinned here.
            const std::string object = "MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ROOT\\" + name + sub;
            EXPECT_NE(err.find("cannot set the access list of " + object + ": error 5\n"), std::string::npos)
                << object << err;
            EXPECT_NE(err.find("cannot delete HKLM\\" + Legacy(name) + sub + ": error 5\n"), std::string::npos)
                << name << sub;
        }
    }
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    // 8 legacy keys with 3 levels each and 2 failed steps per level make 48 lines, so no step is
    // reported twice and nothing else is printed.
    EXPECT_EQ(lines, kLegacy.size() * 6);
    for (const auto& name : kLegacy)
        for (const char* sub : {"", "0000", "0000\\Control"})
            EXPECT_EQ(Security(Legacy(name, sub)), kLocked) << name << "\\" << sub;
    // The unlocked uninstall entry is still removed.
    EXPECT_FALSE(Exists(kUninstall));
}

TEST_F(LockedRegistryRemovalTest, ARefusedAccountsFileIsNamedInEveryStepItDenies) {
    WriteHive({"LEGACY_IOPBUS"}, {}, true);
    // The first line alone would make this user an administrator. The malformed second line voids
    // the whole file, so every locked step is denied.
    Accounts("administrators user " + std::to_string(::geteuid()) + "\nadministrators user x\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LockedRegistryRemoval(), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string why = " (" + (root_.Path() / "accounts").string() +
                            ": line 2: a line is 'administrators user N' or 'administrators group N'"
                            "; nobody is an administrator)\n";
    for (const char* sub : {"", "\\0000", "\\0000\\Control"}) {
        const std::string object = "MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\ROOT\\LEGACY_IOPBUS" + std::string(sub);
        EXPECT_NE(err.find("cannot set the access list of " + object + ": error 5" + why), std::string::npos) << err;
        EXPECT_NE(err.find("cannot delete HKLM\\" + Legacy("LEGACY_IOPBUS") + sub + ": error 5" + why),
                  std::string::npos)
            << err;
    }
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    // One legacy key has 3 levels with 2 denied steps each; the seven absent keys add no line.
    EXPECT_EQ(lines, 6u);
    EXPECT_EQ(Security(Legacy("LEGACY_IOPBUS")), kLocked);
}

TEST_F(LockedRegistryRemovalTest, AMalformedHiveIsReportedAndLeftAlone) {
    // The owner is not a number, so the hive cannot be read. The bytes are compared afterwards to
    // show that it was not replaced by a fresh or partly read one.
    const std::string broken = "raidsuite registry 1\n[HKEY_LOCAL_MACHINE]\n@owner x\n";
    ASSERT_TRUE(platform::machine::WriteFileAtomic(reg::HivePath(reg::RootKey::LocalMachine), broken));
    EXPECT_EQ(LockedRegistryRemoval(), static_cast<int32_t>(reg::ERROR_BADDB));
    EXPECT_EQ(HiveBytes(), broken);
}

}  // namespace
