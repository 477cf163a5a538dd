/*
 * Exercises registry keys through their public calls, with hives stored as files under a machine
 * root held by the fixture. Most tests create keys, change them through one handle and look at the
 * effect through another handle or in the hive file itself. Access tests rely on the identity of
 * the running process, which owns the keys it creates. The order of steps matters in them: a
 * handle is opened with full rights before a restrictive list is set.
 */
#include "platform/registry/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/registry/hive.h"

namespace reg = platform::registry;
using reg::RootKey;

namespace {

// GoogleTest builds a new fixture object for each test, so root_ is set up before the test body
// runs and torn down after it.
class RegistryTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;

    // Creates the key, with any missing parents, or opens it if it is already there; several tests
    // use it just to get a second handle. A failure is recorded but does not stop the test, so the
    // returned key may then be closed.
    reg::RegKey MakeKey(const std::string& path, uint32_t sam = reg::KEY_ALL_ACCESS) {
        reg::RegKey key;
        EXPECT_EQ(reg::RegKey::Create(RootKey::LocalMachine, path, sam, key), reg::ERROR_SUCCESS) << path;
        return key;
    }
    // Reads the file directly, so tests see what was stored and not what a handle reports. A file
    // that cannot be read gives an empty string.
    std::string HiveText() {
        return platform::machine::ReadWholeFile(reg::HivePath(RootKey::LocalMachine), 1 << 20).value_or("");
    }
};

TEST_F(RegistryTest, CreateOpenQueryWithoutRegardToCase) {
    bool created = false;
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Create(RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Ombrix",
                                  reg::KEY_ALL_ACCESS, key, &created),
              reg::ERROR_SUCCESS);
    EXPECT_TRUE(created);
    ASSERT_EQ(key.SetValue("ImagePath", reg::RegValue::ExpandSz("\"/opt/a b/dolvane\"")), reg::ERROR_SUCCESS);

    reg::RegKey again;
    ASSERT_EQ(reg::RegKey::Create(RootKey::LocalMachine, "system\\currentcontrolset\\services\\OMBRIX", reg::KEY_READ,
                                  again, &created),
              reg::ERROR_SUCCESS);
    EXPECT_FALSE(created);
    // The name keeps the spelling used at creation, although this handle was opened with other
    // capitals.
    EXPECT_EQ(again.FullName(), "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Ombrix");
    reg::RegValue v;
    ASSERT_EQ(again.QueryValue("IMAGEPATH", v), reg::ERROR_SUCCESS);
    EXPECT_EQ(v.type, reg::ValueType::ExpandString);
    EXPECT_EQ(v.text, "\"/opt/a b/dolvane\"");
    EXPECT_EQ(again.QueryValue("Missing", v), reg::ERROR_FILE_NOT_FOUND);

    reg::RegKey none;
    // A well-formed path to nothing is "not found"; the next path has an empty name between two
    // backslashes and is an invalid parameter instead.
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "SYSTEM\\Nope", reg::KEY_READ, none), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "SYSTEM\\\\x", reg::KEY_READ, none),
              reg::ERROR_INVALID_PARAMETER);
    // The SYSTEM key made above belongs to the other root and must not show up here.
    EXPECT_EQ(reg::RegKey::Open(RootKey::CurrentUser, "SYSTEM", reg::KEY_READ, none), reg::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, HiveFileIsPrivateAndReplacedWhole) {
    MakeKey("A").SetValue("x", reg::RegValue::Dword(1));
    struct stat st {};
    ASSERT_EQ(::stat(reg::HivePath(RootKey::LocalMachine).c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions, which must be read and write
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(HiveText().rfind(std::string(reg::kHiveHeader), 0), 0u);
}

TEST_F(RegistryTest, ValuesReplaceEnumerateAndDelete) {
    reg::RegKey key = MakeKey("K");
    ASSERT_EQ(key.SetValue("b", reg::RegValue::Dword(1)), reg::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("a", reg::RegValue::Sz("x")), reg::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("B", reg::RegValue::MultiSz({"m", "n"})), reg::ERROR_SUCCESS);  // replaces "b"
    std::string name;
    reg::RegValue v;
    // Replacing "b" through "B" keeps both the old spelling and the old position, so index 0 still
    // gives "b", now with the new type and data. Values are listed in the order they were first
    // set, not by name.
    ASSERT_EQ(key.EnumValue(0, name, &v), reg::ERROR_SUCCESS);
    EXPECT_EQ(name, "b");
    EXPECT_EQ(v, reg::RegValue::MultiSz({"m", "n"}));
    ASSERT_EQ(key.EnumValue(1, name), reg::ERROR_SUCCESS);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(key.EnumValue(2, name), reg::ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.DeleteValue("A"), reg::ERROR_SUCCESS);
    EXPECT_EQ(key.DeleteValue("a"), reg::ERROR_FILE_NOT_FOUND);

    // Values the Windows forms cannot carry are refused, not cut.
    EXPECT_EQ(key.SetValue("bad", reg::RegValue::Sz(std::string("a\0b", 3))), reg::ERROR_INVALID_PARAMETER);
    // In the Windows form of a multi-string an empty string marks the end, so "b" would be lost.
    EXPECT_EQ(key.SetValue("bad", reg::RegValue::MultiSz({"a", "", "b"})), reg::ERROR_INVALID_PARAMETER);

    // Created in reverse order to show that subkeys, unlike values, are listed by name without
    // regard to case.
    MakeKey("K\\zeta");
    MakeKey("K\\Alpha");
    ASSERT_EQ(key.EnumKey(0, name), reg::ERROR_SUCCESS);
    EXPECT_EQ(name, "Alpha");
    ASSERT_EQ(key.EnumKey(1, name), reg::ERROR_SUCCESS);
    EXPECT_EQ(name, "zeta");
    EXPECT_EQ(key.EnumKey(2, name), reg::ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeletingAKeyWithSubkeysFails) {
    reg::RegKey top = MakeKey("Top");
    MakeKey("Top\\Child\\Grandchild");
    // A key must be emptied of subkeys before it can go, hence the order below: grandchild, child,
    // top. "Child\Grandchild" also shows that DeleteSubKey takes a path of several names relative
    // to its key.
    EXPECT_EQ(reg::DeleteKey(RootKey::LocalMachine, "Top"), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(top.DeleteSubKey("Child"), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(top.DeleteSubKey("Child\\Grandchild"), reg::ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteSubKey("CHILD"), reg::ERROR_SUCCESS);
    EXPECT_EQ(top.DeleteSubKey("Child"), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg::DeleteKey(RootKey::LocalMachine, "Top"), reg::ERROR_SUCCESS);
    // The open handle now names a deleted key.
    reg::RegValue v;
    // This code differs from the "not found" of a missing value, so a caller can tell that the key
    // itself is gone.
    EXPECT_EQ(top.QueryValue("x", v), reg::ERROR_KEY_DELETED);
    EXPECT_EQ(top.SetValue("x", reg::RegValue::Dword(1)), reg::ERROR_KEY_DELETED);
}

// The process owns "R" and could open it with full rights, so the refusals below come from the
// rights each handle was opened with, not from the access list.
TEST_F(RegistryTest, HandleRightsAreThoseAskedFor) {
    MakeKey("R").SetValue("v", reg::RegValue::Dword(3));
    reg::RegKey readOnly;
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "R", reg::KEY_READ, readOnly), reg::ERROR_SUCCESS);
    EXPECT_EQ(readOnly.SetValue("v", reg::RegValue::Dword(4)), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly.SetSecurity({}), reg::ERROR_ACCESS_DENIED);
    reg::RegKey writeOnly;
    // KEY_SET_VALUE does not imply reading.
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "R", reg::KEY_SET_VALUE, writeOnly), reg::ERROR_SUCCESS);
    reg::RegValue v;
    EXPECT_EQ(writeOnly.QueryValue("v", v), reg::ERROR_ACCESS_DENIED);
    // A key that was never opened fails on its handle before any question of rights.
    reg::RegKey closed;
    EXPECT_EQ(closed.QueryValue("v", v), reg::ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, AccessListDenyingTheProcessRefusesIt) {
    // Creates "Secure" along with "Inner", so the next line only reopens it.
    reg::RegKey key = MakeKey("Secure\\Inner");
    MakeKey("Secure").SetValue("v", reg::RegValue::Sz("secret"));
    reg::Identity me = reg::Identity::Current();

    reg::RegKey secure;
    // Opened with full rights while the key still allows it; this handle is what puts the denying
    // list in place.
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::KEY_ALL_ACCESS, secure), reg::ERROR_SUCCESS);
    reg::KeySecurity sec;
    ASSERT_EQ(secure.GetSecurity(sec), reg::ERROR_SUCCESS);
    EXPECT_EQ(sec.owner, me.uid);
    sec.hasOwnList = true;
    // The denial has to come first, or the Everyone entry would grant the rights before it is
    // reached. It leaves out the right to change the list.
    sec.entries = {{false, reg::TrusteeKind::User, me.uid, reg::RIGHT_READ | reg::RIGHT_WRITE | reg::RIGHT_DELETE},
                   {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}};
    ASSERT_EQ(secure.SetSecurity(sec), reg::ERROR_SUCCESS);

    reg::RegKey k;
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::KEY_READ, k), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::KEY_SET_VALUE, k), reg::ERROR_ACCESS_DENIED);
    // The subkey has no list of its own: its parent's applies.
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure\\Inner", reg::KEY_READ, k), reg::ERROR_ACCESS_DENIED);
    // Adding a subkey needs a right on the parent, and the parent's list denies it.
    EXPECT_EQ(reg::RegKey::Create(RootKey::LocalMachine, "Secure\\New", reg::KEY_READ, k), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg::DeleteKey(RootKey::LocalMachine, "Secure\\Inner"), reg::ERROR_ACCESS_DENIED);
    // Asking for no rights avoids an access error, so "not found" proves that the refused Create
    // left no key behind.
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "secure\\new", 0, k), reg::ERROR_FILE_NOT_FOUND);

    // A group entry denies as well.
    sec.entries = {{false, reg::TrusteeKind::Group, me.groups.front(), reg::RIGHT_READ},
                   {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}};
    reg::RegKey owner;
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::WRITE_DAC, owner), reg::ERROR_SUCCESS)
        << "the owner may always change the list";
    ASSERT_EQ(owner.SetSecurity(sec), reg::ERROR_SUCCESS);
    // Only reading is denied to the group. Setting values passes that entry by and is granted by
    // Everyone, which is why the next open succeeds.
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::KEY_QUERY_VALUE, k), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::KEY_SET_VALUE, k), reg::ERROR_SUCCESS);

    // Back to the parent's list: open again.
    ASSERT_EQ(owner.SetSecurity({me.uid, false, {}}), reg::ERROR_SUCCESS);
    // With hasOwnList false the denying entries no longer apply to "Secure", and the value set
    // before all the list changes is still there.
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Secure", reg::KEY_READ, k), reg::ERROR_SUCCESS);
    reg::RegValue v;
    ASSERT_EQ(k.QueryValue("v", v), reg::ERROR_SUCCESS);
    EXPECT_EQ(v.text, "secret");
}

// Counterpart to the test above, where being the owner was enough to open the key for WRITE_DAC.
TEST_F(RegistryTest, NotTheOwnerCannotChangeADenyingList) {
    reg::RegKey key = MakeKey("Foreign");
    reg::Identity me = reg::Identity::Current();
    // Hands the key to a different uid and denies everything to everyone, which leaves this
    // process neither ownership nor a granting entry. The handle opened at creation is still able
    // to store this.
    reg::KeySecurity sec{me.uid + 1, true, {{false, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}}};
    ASSERT_EQ(key.SetSecurity(sec), reg::ERROR_SUCCESS);
    reg::RegKey k;
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Foreign", reg::WRITE_DAC, k), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Foreign", reg::KEY_READ, k), reg::ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, MalformedHiveIsReportedAndLeftUntouched) {
    MakeKey("Keep").SetValue("v", reg::RegValue::Dword(1));
    // The added line opens a quoted name and never closes it, so everything before it remains well
    // formed.
    std::string text = HiveText() + "\"broken = dword 2\n";
    std::string error;
    ASSERT_TRUE(platform::machine::WriteFileAtomic(reg::HivePath(RootKey::LocalMachine), text, 0600, &error));

    reg::RegKey k;
    // The hive was changed behind the registry's back, and the next open has to notice it. The key
    // asked for is intact, yet the whole hive is refused.
    EXPECT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Keep", reg::KEY_READ, k), reg::ERROR_BADDB);
    // The detail must help someone repair the file by hand: it names both the line and the path.
    EXPECT_NE(reg::LastErrorDetail().find("line"), std::string::npos) << reg::LastErrorDetail();
    EXPECT_NE(reg::LastErrorDetail().find(reg::HivePath(RootKey::LocalMachine).string()), std::string::npos);
    EXPECT_EQ(reg::RegKey::Create(RootKey::LocalMachine, "New", reg::KEY_ALL_ACCESS, k), reg::ERROR_BADDB);
    EXPECT_EQ(reg::DeleteKey(RootKey::LocalMachine, "Keep"), reg::ERROR_BADDB);
    EXPECT_EQ(reg::ImportRegistryText("[HKLM\\X]\n", error), reg::ERROR_BADDB);
    // None of the refused writes above may replace the file, or the hand-repairable content would
    // be lost.
    EXPECT_EQ(HiveText(), text);
    // Other roots are separate files and keep working.
    EXPECT_EQ(reg::RegKey::Create(RootKey::CurrentUser, "Fine", reg::KEY_ALL_ACCESS, k), reg::ERROR_SUCCESS);
}

TEST_F(RegistryTest, ImportMergesAndAMalformedImportChangesNothing) {
    MakeKey("Base").SetValue("old", reg::RegValue::Dword(1));
    std::string error;
    // One text without a header fills two roots, and "Deep" has no line of its own: the import
    // creates missing parents, which a hive file must list itself.
    ASSERT_EQ(reg::ImportRegistryText("[HKLM\\Base\\Deep\\Er]\n\"s\" = sz \"x\"\n[HKCU\\U]\n\"d\" = dword 9\n", error),
              reg::ERROR_SUCCESS)
        << error;
    reg::RegKey k;
    reg::RegValue v;
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "base\\deep\\er", reg::KEY_READ, k), reg::ERROR_SUCCESS);
    ASSERT_EQ(k.QueryValue("s", v), reg::ERROR_SUCCESS);
    EXPECT_EQ(v.text, "x");
    // "Base" existed before the import and must keep its old value beside the new subkey.
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Base", reg::KEY_READ, k), reg::ERROR_SUCCESS);
    EXPECT_EQ(k.QueryValue("old", v), reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::RegKey::Open(RootKey::CurrentUser, "U", reg::KEY_READ, k), reg::ERROR_SUCCESS);

    std::string before = HiveText();
    EXPECT_EQ(reg::ImportRegistryText("[HKLM\\Other]\n\"s\" = sz \"unterminated\n", error), reg::ERROR_BADDB);
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_EQ(HiveText(), before);
}

// Each SetValue changes a hive file shared by all threads. If two writers could load the same
// state, the later store would drop the other's value.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. A failed
        // Create is not reported here; it shows up as a missing value in the final count.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                reg::RegKey key;
                if (reg::RegKey::Create(RootKey::LocalMachine, "Shared", reg::KEY_WRITE, key) == reg::ERROR_SUCCESS)
                    key.SetValue("v" + std::to_string(t) + "_" + std::to_string(i),
                                 reg::RegValue::Dword(static_cast<uint32_t>(i)));
            }
        });
    }
    for (auto& th : threads) th.join();
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(RootKey::LocalMachine, "Shared", reg::KEY_READ, key), reg::ERROR_SUCCESS);
    std::vector<std::pair<std::string, reg::RegValue>> values;
    ASSERT_EQ(key.ListValues(values), reg::ERROR_SUCCESS);
    // The names differ by thread and index, so none replaces another and 4 * 25 = 100 values must
    // remain.
    EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
