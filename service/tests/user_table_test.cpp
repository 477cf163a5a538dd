// Users of the server: hashed passwords, case rules, refused entries, and no password in
// any text the service writes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "access/remote_packet.h"
#include "platform/machine/machine_root.h"
#include "platform/registry/registry.h"
#include "platform/service/event_log.h"
#include "service/password_hash.h"
#include "service/user_table.h"
#include "ulo_service_fixture.h"

namespace dolvane::testing {
namespace {

namespace reg = platform::registry;

// Reads the registry directly, past the service. An empty result means an empty password or an
// entry that could not be read.
std::string Stored(int n) {
    reg::RegKey key;
    reg::RegValue v;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_READ, key) != reg::ERROR_SUCCESS ||
        key.QueryValue("passwd_" + std::to_string(n), v) != reg::ERROR_SUCCESS)
        return {};
    return v.text;
}

// Six users, one for each way an entry can be good or bad. A user's position is the N in user_N,
// passwd_N and access_N, so "viewer" is entry 1 and "empty" entry 3.
class UserTableTest : public UloServiceFixture {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which looks at it to decide on the start; the table
        // below has to be in place first.
        startInSetUp_ = false;
        UloServiceFixture::SetUp();
        WriteUsers({{"admin", "Open Sesame", 0},
                    {"viewer", "Look", 1},
                    {"noaccess", "pw", 0xFFFFFFFF},
                    {"empty", "", 0},
                    {"level2", "pw", 2},
                    {"late", "pw", 0}});
    }
};

// Also covers the entries that cannot log in: "late" at 5 lies behind the end of the table for a
// login, yet its password is hashed as well.
TEST_F(UserTableTest, TheHiveHoldsNoPlainPasswordAfterTheStart) {
    StartService();
    for (int n : {0, 1, 2, 4, 5}) {
        EXPECT_TRUE(IsPasswordHash(Stored(n))) << n << ": " << Stored(n);
    }
    // An empty password stays empty and is not turned into a hash, so the entry remains
    // recognisable as unusable.
    EXPECT_EQ(Stored(3), "");
    auto hive = platform::machine::ReadWholeFile(reg::HivePath(reg::RootKey::LocalMachine), 1 << 24);
    ASSERT_TRUE(hive);
    // The lower-case form is searched too, because passwords are compared without regard to case
    // and a folded copy would give them away just as well.
    for (const char* secret : {"Open Sesame", "open sesame", "Look"})
        EXPECT_EQ(hive->find(secret), std::string::npos) << secret;
    struct stat st {};
    ASSERT_EQ(::stat(reg::HivePath(reg::RootKey::LocalMachine).c_str(), &st), 0);
    // The mask drops the file type bits; what is left must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Names and passwords match in any case, but a trailing space counts. Access level 2, an empty
// password and a missing access_N each refuse the login even when the password given is the stored
// one.
TEST_F(UserTableTest, WhoMayLogIn) {
    StartService();
    struct Case {
        const char *user, *password;
        bool ok;
        uint16_t level;
    } cases[] = {
        {"admin", "Open Sesame", true, 0}, {"ADMIN", "oPEN sESAME", true, 0},
        {"Viewer", "look", true, 1},       {"admin", "Open Sesame ", false, 0},
        {"admin", "", false, 0},           {"noaccess", "pw", false, 0},
        {"empty", "", false, 0},           {"level2", "pw", false, 0},
        {"nobody", "pw", false, 0},
    };
    for (const auto& c : cases) {
        // No user has level 9, so an accepted login that forgot to set the level would show.
        uint16_t level = 9;
        EXPECT_EQ(ValidateUser(c.user, c.password, level), c.ok) << c.user << "/" << c.password;
        if (c.ok) {
            EXPECT_EQ(level, c.level) << c.user;
        }
    }
    // The entry after one without access_N is never reached: the table ends there.
    uint16_t level;
    EXPECT_FALSE(ValidateUser("late", "pw", level));
    // A password written in the clear while the service runs still works, and its first
    // successful login hashes it (formerly it stayed in the clear until the next start).
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("passwd_1", reg::RegValue::Sz("NewLook")), reg::ERROR_SUCCESS);
    // The refused login comes before the accepted one, to show that an attempt alone does not
    // rewrite the entry.
    EXPECT_FALSE(ValidateUser("viewer", "oldlook", level));
    EXPECT_EQ(Stored(1), "NewLook") << "a refused login leaves the entry as it is";
    EXPECT_TRUE(ValidateUser("viewer", "newlook", level));
    EXPECT_TRUE(IsPasswordHash(Stored(1))) << Stored(1);
    // Nothing is left to hash: the login above has already done it.
    EXPECT_EQ(HashPlainPasswords(), 0);
    // Another spelling still matches, now against the hash instead of the clear text.
    EXPECT_TRUE(ValidateUser("viewer", "NEWLOOK", level));
}

// The same users in another order: "empty" and "level2" stand before the entry that ends the
// table, so the check reaches them and can tell an unusable entry from an unknown user.
TEST_F(UserTableTest, WhyALoginIsRefused) {
    WriteUsers({{"admin", "Open Sesame", 0},
                {"viewer", "Look", 1},
                {"empty", "", 0},
                {"level2", "pw", 2},
                {"noaccess", "pw", 0xFFFFFFFF},
                {"late", "pw", 0}});
    StartService();
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    // Written after the start, which would have hashed it, so that the "admin" case below compares
    // against a password in the clear.
    ASSERT_EQ(key.SetValue("passwd_0", reg::RegValue::Sz("Plain Again")), reg::ERROR_SUCCESS);
    struct Case {
        const char *user, *password;
        LoginOutcome outcome;
    } cases[] = {
        {"viewer", "look", LoginOutcome::Accepted},
        {"viewer", "looks", LoginOutcome::WrongPassword},
        {"viewer", "", LoginOutcome::WrongPassword},
        {"admin", "plain again!", LoginOutcome::WrongPassword},  // a password in the clear
        {"nobody", "look", LoginOutcome::UnknownUser},
        {"", "look", LoginOutcome::UnknownUser},
        {"empty", "", LoginOutcome::UnusableEntry},
        {"level2", "pw", LoginOutcome::UnusableEntry},
        {"noaccess", "pw", LoginOutcome::UnusableEntry},  // no access_N: the table ends with it
        {"late", "pw", LoginOutcome::UnknownUser},        // beyond the end
    };
    for (const auto& c : cases) {
        uint16_t level = 9;
        EXPECT_EQ(CheckUser(c.user, c.password, level), c.outcome) << c.user << "/" << c.password;
    }
    EXPECT_EQ(Stored(0), "Plain Again") << "only a login that matches hashes the entry";
    // Deleted while the service runs: each check reads the registry afresh, and a missing table
    // has its own outcome instead of looking like an unknown user.
    ASSERT_EQ(reg::DeleteKeyTree(reg::RootKey::LocalMachine, kUserTableKey), reg::ERROR_SUCCESS);
    uint16_t level;
    EXPECT_EQ(CheckUser("admin", "Open Sesame", level), LoginOutcome::NoUserTable);
}

TEST_F(UserTableTest, UserControl128HashesPasswordsWrittenInTheClear) {
    StartService();
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, kUserTableKey, reg::KEY_ALL_ACCESS, key),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("passwd_1", reg::RegValue::Sz("Changed Look")), reg::ERROR_SUCCESS);
    // The handler is called directly, as the service manager would with control 128, and the
    // hashing is done when it returns.
    service_->Handler(platform::service::SERVICE_USER_CONTROL_FIRST);
    EXPECT_TRUE(IsPasswordHash(Stored(1))) << Stored(1);
    auto hive = platform::machine::ReadWholeFile(reg::HivePath(reg::RootKey::LocalMachine), 1 << 24);
    ASSERT_TRUE(hive);
    // The file itself is searched, since a hashed value read back through the registry would not
    // show that the old text is gone from the disk.
    EXPECT_EQ(hive->find("Changed Look"), std::string::npos);
    uint16_t level;
    EXPECT_TRUE(ValidateUser("viewer", "changed look", level));
}

// One login that succeeds and one that is refused, so that the texts of both paths are covered.
// The password goes out with the plain scramble kind, and the result of the login does not matter
// here.
TEST_F(UserTableTest, NoTextTheServiceWritesHoldsAPassword) {
    StartService();
    for (const char* password : {"Open Sesame", "wrong guess"}) {
        TestClient c(Port());
        c.Login("admin", password, ctrlaccess::SCRAMBLE_PLAIN);
    }
    // Stopping writes out the refusals still held back for a summary, so the log is complete
    // before it is read.
    StopService();
    platform::service::EventLogContents log;
    ASSERT_TRUE(platform::service::ReadEventLog(log));
    for (const auto& r : log.records)
        for (const auto& s : r.strings)
            for (const char* secret : {"Sesame", "sesame", "wrong guess"})
                EXPECT_EQ(s.find(secret), std::string::npos) << s;
}

}  // namespace
}  // namespace dolvane::testing

namespace dolvane::testing {
namespace {

// Tests of starts that fail. SetUp prepares a machine that would start, and each test then breaks
// one thing.
class ServiceStartTest : public UloServiceFixture {
protected:
    void SetUp() override {
        startInSetUp_ = false;
        UloServiceFixture::SetUp();
    }
    std::vector<platform::service::EventLogRecord> Events() {
        platform::service::EventLogContents log;
        EXPECT_TRUE(platform::service::ReadEventLog(log));
        return log.records;
    }
};

TEST_F(ServiceStartTest, WithoutTheControllerSoftwareKeyTheServiceDoesNotStart) {
    ASSERT_EQ(reg::DeleteKey(reg::RootKey::LocalMachine, kControllerSoftwareKey), reg::ERROR_SUCCESS);
    CUloService::Options options;
    options.network = NetworkSettings{0x7F000001, 0};
    // A service of its own, as StartService asserts that the start succeeds.
    CUloService service(options);
    EXPECT_FALSE(service.Initialize());
    EXPECT_EQ(service.Status().currentState, platform::service::SERVICE_STOPPED);
    EXPECT_EQ(service.ListenPort(), 0);
    auto events = Events();
    ASSERT_FALSE(events.empty());
    // The last event must be the failed start itself; its own cause may have been logged before
    // it.
    EXPECT_EQ(events.back().eventId, EVMSG_FAILEDINIT);
}

TEST_F(ServiceStartTest, AMalformedNetworkFileFailsTheStartAndSaysWhy) {
    ASSERT_TRUE(
        platform::machine::WriteFileAtomic(platform::machine::MachinePath(kNetworkSettingsFile), "port = many\n"));
    // Without options the network settings come from the file; settings given in the options would
    // keep it from being read.
    CUloService service;
    EXPECT_FALSE(service.Initialize());
    bool said = false;
    // The whole log is searched, because the reason is followed by the event for the failed start.
    for (const auto& e : Events())
        if (e.eventId == EVMSG_DEBUG && !e.strings.empty() &&
            e.strings[0].find("line 1: the port") != std::string::npos)
            said = true;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace dolvane::testing
