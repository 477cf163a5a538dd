// Maintenance mode, configuration-change notices, loading all drives and the pool hot fix
// release against the scripted transport: which requests go out, in which order, and what
// a refusal leaves behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/request_record.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/config_change.h"
#include "model/controller/controller.h"
#include "model/controller/maintenance_hold.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::GetU32;
using ctrlaccess::REQ_CONFIG_CHANGED;
using ctrlaccess::REQ_LOCK;

// A failure other than the code for a hold by another program, so it must not lead to a hold
// notice.
constexpr ctrlaccess::ResultCode kRefused = 0x01000007;

// One lock request reduced to the two values that differ between taking and releasing, and between
// the controller and a single drive. The defaulted comparison lets tests compare whole lists of
// locks in the order sent.
struct Lock {
    uint8_t lockClass;
    uint32_t parameter;  // (drive << 16) | timeout
    bool operator==(const Lock&) const = default;
};

// Builds a controller of a chosen firmware minor version and build on the scripted transport.
// Logical drives are added afterwards, straight into the object, so no scan is needed. Tests then
// compare the logged requests; those of the construction are cleared in Use.
class MaintenanceTest : public ScriptedFixture {
protected:
    // A controller of firmware x.`minor`; `change` edits its answers before it is built.
    template <class Change>
    void Use(uint8_t minor, uint32_t build, Change change) {
        ControllerScript script;
        // The minor version is the low byte: 22 gives 0x0216 and 23 gives 0x0217, the two sides of
        // the protocol change.
        script.firmwareVersion = 0x0200u | minor;
        script.firmwareBuild = build;
        ScriptedController c = BuildController(script);
        // Successful empty answers for the maintenance, load, removal and notice requests. They
        // are set before change runs, so that a test can replace one of them with a refusal.
        for (uint32_t op : {0xCu, 0xDu, 0x72u, 0x73u, 0x12u, 0xBu, 0x3u, 0xFu, 0x10010004u, 0x61u, 0x20026u, 0x20027u})
            c.answers[Firmware(op)] = Reply({});
        c.answers[Direct(REQ_LOCK)] = Reply({});
        c.answers[Direct(REQ_CONFIG_CHANGED)] = Reply({});
        change(c);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        ASSERT_EQ(controller_->status, 0u);
        ScriptedTransport::ClearLog();
    }
    void Use(uint8_t minor, uint32_t build = 0x02210105) {
        Use(minor, build, [](ScriptedController&) {});
    }

    // A logical drive with `number`, with or without host drives, as the scan leaves it.
    void AddLogicalDrive(uint16_t number, bool hostDrives, bool poolHotFix = false) {
        // The drive list is edited through Editable rather than directly; the reference is filled
        // in at once, before another drive is appended.
        CLogicalDrive& d = model::Editable(controller_->logicalDrives).emplace_back();
        d.number = number;
        d.kind = LOGICAL_KIND_DISK | (poolHotFix ? LOGICAL_KIND_POOL_HOT_FIX : 0);
        // A single entry is enough: a drive with host drives is prepared when maintenance mode is
        // entered in the older protocol, one without is skipped.
        if (hostDrives) d.hostDriveIndices = {0};
    }

    static std::vector<Lock> Locks() {
        std::vector<Lock> out;
        for (const ScriptedRequest& r : RequestsOf(Direct(REQ_LOCK))) out.push_back({r.requestClass, r.parameter});
        return out;
    }

    std::unique_ptr<CController> controller_;
};

TEST_F(MaintenanceTest, EnterBelowX23LocksTheControllerEntersAndPreparesEachDriveWithHostDrives) {
    Use(22);
    AddLogicalDrive(3, true);
    AddLogicalDrive(4, false);
    AddLogicalDrive(9, true);
    // The drive number 4 does not reach the requests: below x.23 the controller is entered as a
    // whole, with address 0xFFFF and a lock parameter that holds just the timeout of 120.
    ASSERT_TRUE(controller_->EnterMaintenanceMode(4));
    EXPECT_EQ(controller_->maintenanceBusy, 1);
    // Two preparations for three logical drives: 3 and 9 have host drives, 4 has none. They follow
    // the enter, so a refused enter leaves nothing prepared.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Direct(REQ_LOCK), Firmware(0xC), Firmware(0x12), Firmware(0x12)}));
    EXPECT_EQ(Locks(), (std::vector<Lock>{{LOCK_MAINTENANCE, 120}}));
    const auto enter = RequestsOf(Firmware(0xC));
    EXPECT_EQ(enter[0].address, 0xFFFFu);
    const auto prepared = RequestsOf(Firmware(0x12));
    EXPECT_EQ(prepared[0].parameter, 3u);
    EXPECT_EQ(prepared[1].parameter, 9u);
}

TEST_F(MaintenanceTest, EnterFromX23LocksAndEntersOnlyTheDrive) {
    Use(23);
    AddLogicalDrive(3, true);
    ASSERT_TRUE(controller_->EnterMaintenanceMode(5));
    EXPECT_EQ(controller_->maintenanceBusy, 0) << "the controller as a whole is not held";
    // Logical drive 3 has host drives but gets no 0x12, because the newer protocol does no
    // preparation here. The drive number goes out twice, in the upper half of the lock parameter
    // and as the data of 0x72.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Direct(REQ_LOCK), Firmware(0x72)}));
    EXPECT_EQ(Locks(), (std::vector<Lock>{{LOCK_DRIVE_MAINTENANCE, (5u << 16) | 120}}));
    const auto enter = RequestsOf(Firmware(0x72));
    ASSERT_EQ(enter[0].data.size(), 4u);
    EXPECT_EQ(GetU32(enter[0].data, 0), 5u);
}

// A refused enter must not leave the controller or the drive locked: the console does not
// leave a maintenance mode it never entered.
TEST_F(MaintenanceTest, RefusedEnterReleasesTheLockAndHoldsNothing) {
    struct Case {
        uint8_t minor;
        uint32_t op;
        std::vector<Lock> locks;
    };
    // The release repeats the lock class with LOCK_RELEASE added and drops the timeout. The drive
    // number must stay in the newer form, 6 << 16, since the lock belongs to that drive.
    for (const Case& k :
         {Case{22, 0xC, {{LOCK_MAINTENANCE, 120}, {LOCK_MAINTENANCE | LOCK_RELEASE, 0}}},
          Case{23,
               0x72,
               {{LOCK_DRIVE_MAINTENANCE, (6u << 16) | 120}, {LOCK_DRIVE_MAINTENANCE | LOCK_RELEASE, 6u << 16}}}}) {
        SCOPED_TRACE(int{k.minor});
        Use(k.minor, 0x02210105, [&](ScriptedController& c) { c.answers[Firmware(k.op)] = Fail(kRefused); });
        // Gives the controller a drive that a successful enter would prepare; without it the check
        // for missing 0x12 requests would prove nothing.
        AddLogicalDrive(3, true);
        EXPECT_FALSE(controller_->EnterMaintenanceMode(6));
        // The release goes out after the refusal and succeeds, but the status must still show why
        // the enter failed.
        EXPECT_EQ(controller_->status, kRefused);
        EXPECT_EQ(controller_->maintenanceBusy, 0);
        EXPECT_EQ(Locks(), k.locks);
        EXPECT_TRUE(RequestsOf(Firmware(0x12)).empty()) << "no preparation after a refused enter";
        ScriptedTransport::Uninstall();
    }
}

// Only a refusal for another's hold is explained: who holds the controller and by when the
// hold lapses; any other answer, a success included, gives no notice.
TEST_F(MaintenanceTest, HoldOfAnotherIsExplainedWithWhenItEnds) {
    // Differs from kRefused only in its last digit, so the cases also show that the notice depends
    // on the exact code.
    constexpr ctrlaccess::ResultCode kHeld = 0x01000006;
    struct Case {
        const char* what;
        uint8_t minor;
        uint32_t op;
        ctrlaccess::ResultCode answer;
        bool notice;
    };
    const Case cases[] = {
        {"older protocol, held by another", 22, 0xC, kHeld, true},
        {"newer protocol, held by another", 23, 0x72, kHeld, true},
        {"refused otherwise", 23, 0x72, kRefused, false},
        {"entered", 23, 0x72, 0, false},
    };
    const std::time_t noon = 1797336000;
    // 120 seconds is the timeout sent with the lock, so the notice must name the time two minutes
    // after the one passed in.
    const std::time_t until = noon + 120;
    std::tm local{};
    // The expected clock text is made in the local time zone, as the notice shows it, so the test
    // does not depend on the zone of the machine it runs on.
    ASSERT_NE(localtime_r(&until, &local), nullptr);
    char clock[16];
    ASSERT_GT(std::strftime(clock, sizeof clock, "%H:%M:%S", &local), 0u);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Use(k.minor, 0x02210105, [&](ScriptedController& c) {
            // A case with answer 0 keeps the success already scripted in Use.
            if (k.answer != 0) c.answers[Firmware(k.op)] = Fail(k.answer);
        });
        EXPECT_EQ(controller_->EnterMaintenanceMode(6), k.answer == 0);
        const std::string notice = MaintenanceHoldNotice(*controller_, noon);
        EXPECT_EQ(notice.empty(), !k.notice) << notice;
        if (k.notice) {
            EXPECT_NE(notice.find("held in maintenance mode by another program"), std::string::npos) << notice;
            EXPECT_NE(notice.find(std::string("within 120 seconds (by ") + clock + ")"), std::string::npos) << notice;
        }
        ScriptedTransport::Uninstall();
    }
}

TEST_F(MaintenanceTest, LeaveClearsTheStateAndReportsTheControllersAnswer) {
    struct Case {
        uint8_t minor;
        uint32_t op;
        bool refused;
    };
    for (const Case& k : {Case{22, 0xD, false}, Case{22, 0xD, true}, Case{23, 0x73, false}, Case{23, 0x73, true}}) {
        SCOPED_TRACE(::testing::Message() << "x." << int{k.minor} << (k.refused ? " refused" : " accepted"));
        Use(k.minor, 0x02210105, [&](ScriptedController& c) {
            if (k.refused) c.answers[Firmware(k.op)] = Fail(kRefused);
        });
        ASSERT_TRUE(controller_->EnterMaintenanceMode(2));
        // Forgets the enter, whose own lock request would otherwise be counted with the release
        // below.
        ScriptedTransport::ClearLog();
        EXPECT_EQ(controller_->LeaveMaintenanceMode(2), !k.refused);
        EXPECT_EQ(controller_->status, k.refused ? kRefused : 0u);
        EXPECT_EQ(controller_->maintenanceBusy, 0);
        // The lock is released before the leave is sent, and the order is the same when the leave
        // is refused. A refusal thus changes the result and the status but cannot keep the lock or
        // the busy flag.
        EXPECT_EQ(Keys(), (std::vector<RequestKey>{Direct(REQ_LOCK), Firmware(k.op)}));
        const uint8_t released = (k.minor < 23 ? LOCK_MAINTENANCE : LOCK_DRIVE_MAINTENANCE) | LOCK_RELEASE;
        // For drive 2 the newer protocol releases with 2 << 16; the older one releases the whole
        // controller and sends 0.
        EXPECT_EQ(Locks(), (std::vector<Lock>{{released, k.minor < 23 ? 0u : 2u << 16}}));
        ScriptedTransport::Uninstall();
    }
}

TEST_F(MaintenanceTest, ConfigChangeNoticesNeedBuild200001) {
    Use(33, 0x02200000);
    EXPECT_FALSE(controller_->BeginConfigChange());
    EXPECT_EQ(controller_->status, AbsResult(ABS_BAD_FIRMWARE_VERSION));
    EXPECT_FALSE(controller_->EndConfigChange());
    EXPECT_TRUE(ScriptedTransport::Requests().empty()) << "nothing is sent below the build";

    ScriptedTransport::Uninstall();
    // The low 24 bits are 0x200001, the first build accepted; the different top byte shows that it
    // plays no part.
    Use(33, 0x03200001);  // the build is compared in its low 24 bits
    EXPECT_TRUE(controller_->BeginConfigChange());
    EXPECT_TRUE(controller_->EndConfigChange());
    ASSERT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x20026), Firmware(0x20027)}));
    for (const ScriptedRequest& r : ScriptedTransport::Requests()) EXPECT_EQ(r.data, std::vector<uint8_t>{0});
}

TEST_F(MaintenanceTest, NotifyConfigChangeTellsTheDriverWhichDriveAndHow) {
    Use(33);
    struct Case {
        int32_t drive;
        bool flag;
        uint32_t parameter;
    };
    // The drive number starts at bit 8 and the low byte is 1 or 2 for the flag, so drive 0x1234
    // with the flag set gives 0x123402. For drive -1 the parameter is 0 whatever the flag.
    for (const Case& k : {Case{-1, true, 0}, Case{-1, false, 0}, Case{5, false, (5u << 8) | 1},
                          Case{5, true, (5u << 8) | 2}, Case{0x1234, true, (0x1234u << 8) | 2}}) {
        ScriptedTransport::ClearLog();
        EXPECT_TRUE(controller_->NotifyConfigChange(k.drive, k.flag));
        const auto sent = RequestsOf(Direct(REQ_CONFIG_CHANGED));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].parameter, k.parameter) << k.drive << " " << k.flag;
    }
}

TEST_F(MaintenanceTest, LoadAllDrivesSavesAfterTheLoadAndKeepsAFailedLoad) {
    Use(33, 0x02210105, [](ScriptedController& c) { c.answers[Firmware(0xB)] = Fail(kRefused); });
    EXPECT_FALSE(controller_->LoadAllDrives(false));
    EXPECT_EQ(controller_->status, kRefused);
    // The save 0x3 is sent even though the load 0xB failed. It succeeds, and the status must still
    // hold the failure of the load.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0xB), Firmware(0x3)}));
    EXPECT_EQ(RequestsOf(Firmware(0xB))[0].address, 0xFFFFu);
    EXPECT_EQ(RequestsOf(Firmware(0xB))[0].data, std::vector<uint8_t>{0});

    ScriptedTransport::Uninstall();
    // The reverse case: the load succeeds and the save fails, so the failure of the save is what
    // is reported.
    Use(33, 0x02210105, [](ScriptedController& c) { c.answers[Firmware(0x3)] = Fail(kRefused); });
    EXPECT_FALSE(controller_->LoadAllDrives(false));
    EXPECT_EQ(controller_->status, kRefused) << "the save's answer when the load went through";
}

// The entries of a release list: the drive number of each, 0xFFFF for the end entry.
std::vector<uint32_t> Entries(const std::vector<uint8_t>& list) {
    std::vector<uint32_t> out;
    // Steps through whole entries and ignores a shorter rest. The first word of an entry must be
    // 0; the number is in the second.
    for (size_t at = 0; at + POOL_ENTRY_SIZE <= list.size(); at += POOL_ENTRY_SIZE) {
        EXPECT_EQ(GetU32(list, at), 0u);
        out.push_back(GetU32(list, at + 4));
    }
    return out;
}

TEST_F(MaintenanceTest, PoolReleaseListHoldsAtMost35EntriesAndEndsWhenThereIsRoom) {
    struct Case {
        size_t drives;
        size_t entries;
        bool ended;
    };
    // 34 drives and the end entry just fill the 35 places. With 35 drives the end entry has no
    // room, and with 40 the last five are left out as well.
    for (const Case& k :
         {Case{0, 1, true}, Case{1, 2, true}, Case{34, 35, true}, Case{35, 35, false}, Case{40, 35, false}}) {
        std::vector<uint16_t> drives;
        for (size_t i = 0; i < k.drives; ++i) drives.push_back(static_cast<uint16_t>(100 + i));
        const auto entries = Entries(BuildPoolReleaseList(drives));
        ASSERT_EQ(entries.size(), k.entries) << k.drives;
        EXPECT_EQ(entries.back() == POOL_LIST_END, k.ended) << k.drives;
        // Without drives the first entry is the end entry, so there is no drive number to check.
        if (k.drives > 0) {
            EXPECT_EQ(entries.front(), 100u);
        }
    }
}

TEST_F(MaintenanceTest, EmptyPoolReleaseSendsOnlyTheEndEntry) {
    Use(33);
    // A logical drive that is not a pool hot fix, which must not appear in the list. The request
    // is still sent when no pool drive is found.
    AddLogicalDrive(1, true);
    EXPECT_TRUE(controller_->ReleasePoolHotFixDrives(true));
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x61)}));
    EXPECT_EQ(Entries(RequestsOf(Firmware(0x61))[0].data), (std::vector<uint32_t>{POOL_LIST_END}));
}

TEST_F(MaintenanceTest, PoolReleaseListsEveryPoolDriveAndRemovesThemOnlyWhenAsked) {
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove);
        Use(33);
        AddLogicalDrive(1, true);
        AddLogicalDrive(7, false, true);
        AddLogicalDrive(8, false, true);
        EXPECT_TRUE(controller_->ReleasePoolHotFixDrives(remove));
        EXPECT_EQ(Entries(RequestsOf(Firmware(0x61))[0].data), (std::vector<uint32_t>{7, 8, POOL_LIST_END}));
        std::vector<RequestKey> expected = {Firmware(0x61)};
        if (remove) {
            // Removing a drive takes three requests, and the second drive starts after the first
            // is finished. The release 0x61 goes out once, before both.
            for (int i = 0; i < 2; ++i)
                expected.insert(expected.end(), {Firmware(0x10010004), Firmware(0xF), Firmware(0x3)});
        }
        EXPECT_EQ(Keys(), expected);
        if (remove) {
            const auto removed = RequestsOf(Firmware(0xF));
            // 0xF carries the drive number as its parameter, and the removals follow the order of
            // the release list.
            EXPECT_EQ(removed[0].parameter, 7u);
            EXPECT_EQ(removed[1].parameter, 8u);
        }
        ScriptedTransport::Uninstall();
    }
}

TEST_F(MaintenanceTest, RefusedPoolReleaseRemovesNothing) {
    Use(33, 0x02210105, [](ScriptedController& c) { c.answers[Firmware(0x61)] = Fail(kRefused); });
    AddLogicalDrive(7, false, true);
    EXPECT_FALSE(controller_->ReleasePoolHotFixDrives(true));
    EXPECT_EQ(controller_->status, kRefused);
    // The caller asked for removal, but with the release refused none of the three removal
    // requests may follow.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(0x61)}));
}

}  // namespace
}  // namespace model::testing
