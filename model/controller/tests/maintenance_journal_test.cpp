// Maintenance mode and configuration-change brackets against the simulated controller, read
// from its journal. These show the refused paths: whatever the firmware answers, no lock is
// left behind.

#include <gtest/gtest.h>

#include <vector>

#include "model/abs_codes.h"
#include "model/testing/config_sim_fixture.h"

namespace model::testing {
namespace {

using MaintenanceJournalTest = ConfigSimFixture;

TEST_F(MaintenanceJournalTest, RefusedEnterGivesTheLockBackOnEitherProtocol) {
    struct Case {
        const char* version;
        uint32_t enter;
    };
    // The two versions in the middle sit on either side of the change: 0x0216 still enters with
    // 0xC, 0x0217 is the first to use 0x72.
    for (const Case& k : {Case{"0x0212", 0xC}, Case{"0x0216", 0xC}, Case{"0x0217", 0x72}, Case{"0x0221", 0x72}}) {
        SCOPED_TRACE(k.version);
        Open("default", {{"firmware_version = 0x0221", std::string("firmware_version = ") + k.version}});
        // Another process holds the drive: the firmware refuses the enter.
        ASSERT_TRUE(sim::SetNextFirmwareStatus(k.enter, 6, 1));
        EXPECT_FALSE(controller_->EnterMaintenanceMode(1));
        EXPECT_NE(controller_->status, 0u);
        EXPECT_EQ(controller_->maintenanceBusy, 0);
        // The second lock call is the release after the refused enter. The journal entry is the
        // same for both, so this list shows their order and number, not their parameters.
        EXPECT_EQ(Calls(), (std::vector<Call>{Drv(sim::DRV_LOCK), Fw(k.enter), Drv(sim::DRV_LOCK)}));
        // Ends this pass so that Open can start a new simulation. The framework calls TearDown
        // again after the test, so it has to cope with running twice.
        TearDown();
    }
}

TEST_F(MaintenanceJournalTest, LeaveSendsTheReleaseAndTheLeaveAndReportsTheRefusal) {
    Open("default", {{"firmware_version = 0x0221", "firmware_version = 0x0216"}});
    // Set by hand without an enter, so the simulated controller refuses the leave. The flag must
    // be cleared all the same.
    controller_->maintenanceBusy = 1;
    EXPECT_FALSE(controller_->LeaveMaintenanceMode(-1));
    EXPECT_EQ(controller_->maintenanceBusy, 0);
    EXPECT_EQ(Calls(), (std::vector<Call>{Drv(sim::DRV_LOCK), Fw(0xD)}));
}

TEST_F(MaintenanceJournalTest, BeginConfigChangeBelowItsBuildSendsNothing) {
    // Build 0x02200000 is one below the first that is accepted, 0x200001 in the low 24 bits.
    Open("default", {{"firmware_build = 0x02210105", "firmware_build = 0x02200000"}});
    EXPECT_FALSE(controller_->BeginConfigChange());
    EXPECT_EQ(controller_->status, AbsResult(ABS_BAD_FIRMWARE_VERSION));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MaintenanceJournalTest, DriverHearsOfTheChange) {
    Open("default");
    EXPECT_TRUE(controller_->NotifyConfigChange(3, true));
    EXPECT_EQ(Calls(), (std::vector<Call>{Drv(sim::DRV_CONFIG_CHANGED)}));
}

TEST_F(MaintenanceJournalTest, PoolReleaseListsThePoolDrivesOfTheScan) {
    struct Case {
        const char* sample;
        uint32_t length;  // 8 bytes an entry, the end entry included
    };
    // The default sample has one pool drive: 8 bytes for it and 8 for the end entry. The empty one
    // sends the end entry alone.
    for (const Case& k : {Case{"default", 16}, Case{"empty", 8}}) {
        SCOPED_TRACE(k.sample);
        Open(k.sample);
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        // Drops the requests of the scan, which has to run first because it supplies the drive
        // list.
        ASSERT_TRUE(sim::ClearJournal());
        ASSERT_TRUE(sim::SetNextFirmwareStatus(0x61, sim::FW_LOGICAL_FAILURE, 0x61));
        EXPECT_FALSE(controller_->ReleasePoolHotFixDrives(true)) << "the firmware refuses the release";
        const auto calls = Controls();
        ASSERT_EQ(calls.size(), 1u) << "a refused release removes nothing";
        EXPECT_EQ(calls[0].subOpcode, 0x61u);
        EXPECT_EQ(calls[0].dataLength, k.length);
        TearDown();
    }
}

}  // namespace
}  // namespace model::testing
