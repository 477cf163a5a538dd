// The administrators trustee, the accounts file that names it, and access lists built with
// SetEntriesInAcl and put on registry objects with SetNamedSecurityInfo.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

#include "platform/machine/test_root.h"
#include "platform/registry/accounts.h"
#include "platform/registry/registry.h"
#include "platform/registry/security_info.h"

namespace reg = platform::registry;

namespace {

TEST(Accounts, ParsingIsStrictAndBounded) {
    // A refused text must leave both lists empty, even when one of its lines was valid. A # starts
    // a comment wherever it stands, so "5#6" gives 5. A lone carriage return counts as a blank, so
    // "user\r1" gives 1 while "5\r6" is two numbers and refused. The row with a zero byte states
    // its length of 23 because a plain literal would end at that byte. The last row is nothing but
    // a comment, so its size alone refuses it.
    struct Case {
        std::string text;
        bool ok;
        std::vector<uint32_t> users, groups;
    } cases[] = {
        {"", true, {}, {}},
        {"# nobody named\n\n   \n", true, {}, {}},
        {"administrators user 1000\nadministrators group 27\r\n  administrators   user 0  \n", true, {1000, 0}, {27}},
        // Comments and blanks as in every settings file of the machine.
        {"administrators user 1000 # the operator\n", true, {1000}, {}},
        {"administrators group 27# no blank before it\r\n", true, {}, {27}},
        {"\radministrators\tuser\r1\r\n\r\n", true, {1}, {}},
        {"  # indented comment\n\t\r\nadministrators user 2\n", true, {2}, {}},
        {"administrators user # the number is in the comment 3\n", false, {}, {}},
        {"administrators user 3 4 # two numbers\n", false, {}, {}},
        {"administrators user 5#6\n", true, {5}, {}},
        {"administrators user 5\r6\n", false, {}, {}},
        {"# administrators user 7\n", true, {}, {}},
        {"administrators user 4294967295\n", true, {4294967295u}, {}},
        {"administrators user 4294967296\n", false, {}, {}},
        {"administrators user -1\n", false, {}, {}},
        {"administrators user\n", false, {}, {}},
        {"administrators user 12 13\n", false, {}, {}},
        {"administrators user 0x10\n", false, {}, {}},
        {"administrators member 1\n", false, {}, {}},
        {"Administrators user 1\n", false, {}, {}},
        {"users user 1\n", false, {}, {}},
        {std::string("administrators user 1\0\n", 23), false, {}, {}},
        {std::string(reg::kMaxAccountsBytes + 1, '#'), false, {}, {}},
    };
    for (const auto& c : cases) {
        reg::Administrators admins;
        std::string error;
        // Cutting the text to 40 characters keeps the oversized row from flooding a failure
        // message.
        EXPECT_EQ(reg::ParseAccounts(c.text, admins, error), c.ok) << c.text.substr(0, 40);
        EXPECT_EQ(admins.users, c.users) << c.text.substr(0, 40);
        EXPECT_EQ(admins.groups, c.groups) << c.text.substr(0, 40);
        if (!c.ok) {
            EXPECT_NE(error, "");
        }
    }
    // A refusal names the line, counted as written (comment and blank lines included).
    reg::Administrators admins;
    std::string error;
    EXPECT_FALSE(
        reg::ParseAccounts("# first\n\nadministrators user 1 # fine\r\nadministrators users 2\n", admins, error));
    EXPECT_EQ(error, "line 4: a line is 'administrators user N' or 'administrators group N'");
    EXPECT_TRUE(admins.users.empty());
    std::string many;
    // The loop includes the limit itself, so it writes one line more than is allowed. The numbers
    // are all different, so merging duplicates could not bring the count back under the limit.
    for (size_t i = 0; i <= reg::kMaxAdministrators; ++i) many += "administrators user " + std::to_string(i) + "\n";
    EXPECT_FALSE(reg::ParseAccounts(many, admins, error));
}

TEST(Accounts, TheFileDecidesWhoAdministers) {
    platform::machine::ScopedMachineRoot root;
    // Opening the stream replaces the old contents, and the temporary closes the file at the end
    // of the statement, before the next query reads it.
    auto write = [&](const std::string& text) { std::ofstream(root.Path() / "accounts") << text; };
    // The user and group numbers are passed in as arguments, so the rows can use ids that the test
    // process does not have.
    struct Member {
        uint32_t uid;
        std::vector<uint32_t> groups;
        bool admin;
    };
    // Without a named administrator, user 0 and members of group 0 have the role, so user 5 gets
    // it through group 0 but not through groups 5 and 6. Once the file names somebody, these
    // defaults are gone and user 0 is refused. A broken file gives neither: the user it names and
    // user 0 both go without.
    struct Case {
        const char* what;
        const char* file;  // null: no accounts file
        std::vector<Member> members;
    } cases[] = {
        {"defaults", nullptr, {{0, {5}, true}, {5, {0}, true}, {5, {5, 6}, false}}},
        {"only comments keep the defaults", "# none\n", {{0, {}, true}, {5, {5}, false}}},
        {"named users and groups replace the defaults",
         "administrators user 1000\nadministrators group 27\n",
         {{1000, {1000}, true}, {7, {8, 27}, true}, {0, {0}, false}}},
        {"trailing comments and CRs as in every settings file",
         "\radministrators user 1000 # the operator\r\nadministrators group 27\t# wheel\r\n",
         {{1000, {1000}, true}, {7, {27}, true}, {0, {0}, false}}},
        {"a broken file makes nobody an administrator",
         "administrators user 1000\nadmins\n",
         {{1000, {}, false}, {0, {0}, false}}},
    };
    for (const auto& c : cases) {
        // A row without a file must not find the one left by the row before. Removing a file that
        // does not exist is no error, so the first row needs no special case.
        std::filesystem::remove(root.Path() / "accounts");
        if (c.file) write(c.file);
        for (const auto& m : c.members)
            EXPECT_EQ(reg::IsAdministrator(m.uid, m.groups), m.admin) << c.what << " uid " << m.uid;
    }
    // From here on the real process is asked about, so the file has to name its effective user.
    // The answers change after each write, which means the file is read again and not remembered
    // from the first call.
    write("administrators user " + std::to_string(::geteuid()) + "\n");
    EXPECT_TRUE(reg::Identity::Current().administrator);
    EXPECT_EQ(reg::Identity::Current().accountsRefused, "");
    // The number one higher belongs to somebody else, so this process loses the role through a
    // file that is perfectly valid.
    write("administrators user " + std::to_string(::geteuid() + 1) + "\n");
    EXPECT_FALSE(reg::Identity::Current().administrator);
    EXPECT_EQ(reg::Identity::Current().accountsRefused, "") << "a readable file refuses nothing";

    // A refused file: nobody administers, and the identity carries which file, line and why.
    write("# who administers\nadministrators user " + std::to_string(::geteuid()) + "\nadministrators usr 7\n");
    std::string refused;
    // The last argument is optional and receives the reason. The first two lines of the file are
    // fine and name this very user, but the misspelt third line takes the role away.
    EXPECT_FALSE(reg::IsAdministrator(::geteuid(), {}, &refused));
    const std::string expected =
        (root.Path() / "accounts").string() + ": line 3: a line is 'administrators user N' or 'administrators group N'";
    EXPECT_EQ(refused, expected);
    // The identity is taken once, so both checks look at the same reading of the file.
    const reg::Identity who = reg::Identity::Current();
    EXPECT_FALSE(who.administrator);
    EXPECT_EQ(who.accountsRefused, expected);
}

TEST(SecurityInfo, SetEntriesInAclReplacesWhatTheListSaysOfTheTrustee) {
    using E = reg::AccessEntry;
    // Callers pass Windows access masks, while the lists store the registry's own rights. This
    // mask has to cover all of them.
    EXPECT_EQ(reg::RightsForAccess(0x1F01FF), reg::RIGHT_ALL);
    const reg::ExplicitAccess admins{
        0x1F01FF, reg::SET_ACCESS, reg::NO_INHERITANCE, {reg::TrusteeKind::Administrators, 0}};
    reg::Acl list;
    // The address and the count form a view of one entry. A null old list means starting from an
    // empty one.
    ASSERT_EQ(reg::SetEntriesInAcl({&admins, 1}, nullptr, list), reg::ERROR_SUCCESS);
    EXPECT_EQ(list, (reg::Acl{E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_ALL}}));

    // Administrators appear twice, once denied and once allowed, and user 7 is denied. User 8 is
    // in no new entry and must therefore survive.
    const reg::Acl old = {{false, reg::TrusteeKind::Administrators, 0, reg::RIGHT_DELETE},
                          {false, reg::TrusteeKind::User, 7, reg::RIGHT_WRITE},
                          {true, reg::TrusteeKind::User, 8, reg::RIGHT_READ},
                          {true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ}};
    const reg::ExplicitAccess user7{
        0x20019 /* read */, reg::SET_ACCESS, reg::NO_INHERITANCE, {reg::TrusteeKind::User, 7}};
    const reg::ExplicitAccess both[] = {admins, user7};
    ASSERT_EQ(reg::SetEntriesInAcl(both, &old, list), reg::ERROR_SUCCESS);
    // Setting a trustee's access first removes what the old list said of it, denials included, and
    // then appends the new entries in the order given. Of the four old entries one is left,
    // followed by the two new ones. A denial left in place could still override the new grant.
    EXPECT_EQ(list, (reg::Acl{E{true, reg::TrusteeKind::User, 8, reg::RIGHT_READ},
                              E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_ALL},
                              E{true, reg::TrusteeKind::User, 7, reg::RIGHT_READ}}));

    // Two modes other than SET_ACCESS and one inheritance value other than NO_INHERITANCE. They
    // are refused and not ignored, so a caller learns that its request was not carried out.
    struct Bad {
        reg::ExplicitAccess entry;
    } bad[] = {
        {{0x1F01FF, static_cast<reg::AccessMode>(1), reg::NO_INHERITANCE, {}}},
        {{0x1F01FF, static_cast<reg::AccessMode>(3), reg::NO_INHERITANCE, {}}},
        {{0x1F01FF, reg::SET_ACCESS, 3, {}}},
    };
    for (const auto& b : bad) {
        // The output starts out filled, so a call that cleared or changed it before failing would
        // be noticed.
        reg::Acl untouched = old;
        EXPECT_EQ(reg::SetEntriesInAcl({&b.entry, 1}, nullptr, untouched), reg::ERROR_INVALID_PARAMETER);
        EXPECT_EQ(untouched, old);
    }
}

// Makes the test process an administrator in a machine root of its own, then lets the tests create
// keys with a chosen owner and list. Tests that need another role overwrite the accounts file
// after their keys are made.
class NamedSecurityTest : public ::testing::Test {
protected:
    platform::machine::ScopedMachineRoot root_;
    // The list that the tests put on a key; it is also what they expect to read back after a
    // success.
    reg::Acl open_ = {{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_ALL}};

    void SetUp() override { std::ofstream(root_.Path() / "accounts") << "administrators user " << ::geteuid() << "\n"; }

    // Asks for nothing but READ_CONTROL, because it is also used on keys whose list grants this
    // process nothing, and reading the list must work there too. The checks are non-fatal since
    // the function returns a value; after a failure the result is a default one.
    reg::KeySecurity Security(reg::RootKey root, const std::string& path) {
        reg::RegKey k;
        reg::KeySecurity s;
        EXPECT_EQ(reg::RegKey::Open(root, path, reg::READ_CONTROL, k), 0u) << path;
        EXPECT_EQ(k.GetSecurity(s), 0u);
        return s;
    }

    // Creates the key, or opens it if it is there already, and sets its security last. Once the
    // owner and the list are in place, this process may no longer have the right to change them.
    void Make(reg::RootKey root, const std::string& path, const reg::KeySecurity& security) {
        reg::RegKey k;
        ASSERT_EQ(reg::RegKey::Create(root, path, reg::WRITE_DAC, k), 0u);
        ASSERT_EQ(k.SetSecurity(security), 0u);
    }
};

TEST_F(NamedSecurityTest, ObjectNamesSelectTheirRoot) {
    // The first part of the name picks the root and the rest is the path below it, both without
    // regard to case. The second row therefore reaches the key made by the first.
    struct Case {
        std::string objectName;
        reg::RootKey root;
        std::string path;
    } cases[] = {
        {"MACHINE\\SOFTWARE\\Target", reg::RootKey::LocalMachine, "SOFTWARE\\Target"},
        {"machine\\software\\TARGET", reg::RootKey::LocalMachine, "SOFTWARE\\Target"},
        {"USERS\\.DEFAULT\\Target", reg::RootKey::Users, ".DEFAULT\\Target"},
        {"CURRENT_USER\\Software\\Target", reg::RootKey::CurrentUser, "Software\\Target"},
        {"CLASSES_ROOT\\Target", reg::RootKey::ClassesRoot, "Target"},
    };
    for (const auto& c : cases) {
        reg::RegKey k;
        // The key has to exist beforehand: setting security on a missing key gives
        // ERROR_FILE_NOT_FOUND and does not create it, as the first row of the next table shows.
        ASSERT_EQ(reg::RegKey::Create(c.root, c.path, reg::KEY_READ, k), 0u);
        ASSERT_EQ(reg::SetNamedSecurityInfo(c.objectName, reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_),
                  reg::ERROR_SUCCESS)
            << c.objectName;
        reg::KeySecurity s = Security(c.root, c.path);
        // The flag tells a list of the key's own from one that it takes over from a parent.
        EXPECT_TRUE(s.hasOwnList) << c.objectName;
        EXPECT_EQ(s.entries, open_) << c.objectName;
    }
    // SOFTWARE\Target exists by now, so the rows that name it correctly fail because of their
    // other arguments. The root names that regtool accepts, HKLM and HKEY_LOCAL_MACHINE, are no
    // object names here. A root with nothing after it and an empty part between two backslashes
    // are refused as well.
    struct Bad {
        std::string objectName;
        reg::SeObjectType type;
        uint32_t info;
        const reg::Acl* dacl;
        reg::RegStatus expect;
    } bad[] = {
        {"MACHINE\\SOFTWARE\\Missing", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_,
         reg::ERROR_FILE_NOT_FOUND},
        {"HKLM\\SOFTWARE\\Target", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_,
         reg::ERROR_INVALID_PARAMETER},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Target", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_,
         reg::ERROR_INVALID_PARAMETER},
        {"MACHINE\\", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_, reg::ERROR_INVALID_PARAMETER},
        {"MACHINE\\SOFTWARE\\\\Target", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_,
         reg::ERROR_INVALID_PARAMETER},
        {"", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_, reg::ERROR_INVALID_PARAMETER},
        {"MACHINE\\SOFTWARE\\Target", static_cast<reg::SeObjectType>(1), reg::DACL_SECURITY_INFORMATION, &open_,
         reg::ERROR_INVALID_PARAMETER},
        {"MACHINE\\SOFTWARE\\Target", reg::SE_REGISTRY_KEY, 0x1 /* owner */, &open_, reg::ERROR_INVALID_PARAMETER},
        // A null list would open the key to everyone: refused.
        {"MACHINE\\SOFTWARE\\Target", reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, nullptr,
         reg::ERROR_INVALID_PARAMETER},
    };
    for (const auto& b : bad)
        EXPECT_EQ(reg::SetNamedSecurityInfo(b.objectName, b.type, b.info, b.dacl), b.expect) << b.objectName;
}

TEST_F(NamedSecurityTest, ReplacingAListNeedsTheChangeRight) {
    const uint32_t me = ::geteuid();
    // Any number different from this process's user would do; it gives the keys an owner who is
    // somebody else.
    const uint32_t other = me + 4242;
    using E = reg::AccessEntry;
    // The owner may replace the list even when it denies everyone everything. Others need the
    // change right from an entry that fits them: read alone is too little, and full rights for
    // administrators do not help a process that is not one.
    struct Case {
        const char* what;
        reg::KeySecurity before;
        const char* accounts;  // null: this process administers
        reg::RegStatus expect;
    } cases[] = {
        {"the list lets administrators change it",
         {other, true, {E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ | reg::RIGHT_CHANGE_ACL}}},
         nullptr,
         reg::ERROR_SUCCESS},
        {"administrators may only read",
         {other, true, {E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_READ}}},
         nullptr,
         reg::ERROR_ACCESS_DENIED},
        {"this process is no administrator",
         {other, true, {E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_ALL}}},
         "administrators user 1\n",
         reg::ERROR_ACCESS_DENIED},
        {"the owner always may",
         {me, true, {E{false, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}}},
         "administrators user 1\n",
         reg::ERROR_SUCCESS},
        {"an empty list denies others", {other, true, {}}, nullptr, reg::ERROR_ACCESS_DENIED},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets a key of its own, since the list that one row puts in place would
        // otherwise decide the next.
        const std::string path = "SOFTWARE\\Case" + std::to_string(n++);
        // The row before may have taken the role away, so it is given back for the setup. The
        // row's own accounts file comes after Make, or the key might not be created at all.
        std::ofstream(root_.Path() / "accounts") << "administrators user " << me << "\n";
        Make(reg::RootKey::LocalMachine, path, c.before);
        if (c.accounts) std::ofstream(root_.Path() / "accounts") << c.accounts;
        EXPECT_EQ(
            reg::SetNamedSecurityInfo("MACHINE\\" + path, reg::SE_REGISTRY_KEY, reg::DACL_SECURITY_INFORMATION, &open_),
            c.expect)
            << c.what;
        reg::KeySecurity after = Security(reg::RootKey::LocalMachine, path);
        // Replacing the list must not hand the key to the caller, so the owner stays the same
        // after a success too.
        EXPECT_EQ(after.owner, c.before.owner) << c.what;
        // After a refusal the old list must be there in full, with nothing of the new one in it.
        EXPECT_EQ(after.entries, c.expect == reg::ERROR_SUCCESS ? open_ : c.before.entries) << c.what;
    }
}

}  // namespace

namespace {

// A denial that nobody being an administrator decided carries the refused accounts file's
// name, line and reason; any other denial carries nothing (not even an earlier one's).
TEST_F(NamedSecurityTest, ADenialByARefusedAccountsFileSaysWhy) {
    const uint32_t other = ::geteuid() + 4242;
    using E = reg::AccessEntry;
    // This is the detail as the library returns it; regtool puts its own name in front and a line
    // end behind.
    const std::string refused = (root_.Path() / "accounts").string() +
                                ": line 2: a line is 'administrators user N' or 'administrators group N'"
                                "; nobody is an administrator";
    // The first line names this process correctly, and the second stops after the keyword. The
    // whole file is refused, so the role is lost although the right user is named.
    const std::string broken = "administrators user " + std::to_string(::geteuid()) + " # me\nadministrators\n";
    // The refused file is mentioned just where it made the difference. In the second row the list
    // does not speak of administrators, so a good file would not have helped. In the third the
    // file was read without trouble and names another user.
    struct Case {
        const char* what;
        std::vector<E> list;
        bool brokenAccounts;
        std::string detail;
    } cases[] = {
        {"administrators only, the file refused",
         {E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_ALL}},
         true,
         refused},
        {"a user entry only, the file refused", {E{true, reg::TrusteeKind::User, other, reg::RIGHT_ALL}}, true, ""},
        {"administrators only, the file names someone else",
         {E{true, reg::TrusteeKind::Administrators, 0, reg::RIGHT_ALL}},
         false,
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = "SOFTWARE\\Denied" + std::to_string(n++);
        // Sub is made while the parent is still open to this process. It has no list of its own,
        // so the one put on the parent next decides for it too.
        Make(reg::RootKey::LocalMachine, path + "\\Sub", {other, false, {}});
        Make(reg::RootKey::LocalMachine, path, {other, true, c.list});
        // Written after both keys exist, because making them needs the role that this file takes
        // away.
        std::ofstream(root_.Path() / "accounts")
            << (c.brokenAccounts ? broken : "administrators user " + std::to_string(other) + "\n");
        // The same denial is reached through five entry points, since each of them has to record
        // the reason. Deletion is tried on Sub because the parent would be refused for its subkey
        // whatever its list says.
        struct Step {
            const char* name;
            std::function<reg::RegStatus()> run;
        } steps[] = {
            {"open",
             [&] {
                 reg::RegKey k;
                 return reg::RegKey::Open(reg::RootKey::LocalMachine, path, reg::KEY_READ, k);
             }},
            {"create",
             [&] {
                 reg::RegKey k;
                 return reg::RegKey::Create(reg::RootKey::LocalMachine, path, reg::KEY_WRITE, k);
             }},
            {"delete tree", [&] { return reg::DeleteKeyTree(reg::RootKey::LocalMachine, path); }},
            {"delete", [&] { return reg::DeleteKey(reg::RootKey::LocalMachine, path + "\\Sub"); }},
            {"import",
             [&] {
                 std::string error;
                 return reg::ImportRegistryText("[HKLM\\" + path + "]\n\"v\" = dword 1\n", error);
             }},
        };
        for (const auto& step : steps) {
            EXPECT_EQ(step.run(), reg::ERROR_ACCESS_DENIED) << c.what << ": " << step.name;
            // The detail belongs to the latest denial, so it is read straight after the call and
            // before another one can replace it.
            EXPECT_EQ(reg::ErrorDetail(reg::ERROR_ACCESS_DENIED), c.detail) << c.what << ": " << step.name;
        }
        // A key that is refused for its subkeys says nothing of the accounts file.
        std::ofstream(root_.Path() / "accounts") << "administrators user " << ::geteuid() << "\n";
        // This process administers again and the key still has Sub below it, so the refusal has
        // another cause. In the first row the detail left by the steps above must have been
        // cleared.
        EXPECT_EQ(reg::DeleteKey(reg::RootKey::LocalMachine, path), reg::ERROR_ACCESS_DENIED) << c.what;
        EXPECT_EQ(reg::ErrorDetail(reg::ERROR_ACCESS_DENIED), "") << c.what;
    }
    // Asking with another error code gives no detail, so an explanation of a denial cannot end up
    // beside an unrelated error.
    EXPECT_EQ(reg::ErrorDetail(reg::ERROR_FILE_NOT_FOUND), "");
}

}  // namespace
