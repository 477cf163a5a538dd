// The commands the agent's requests run on the request thread (host drive renames, also with
// a failing rescan, and attributes, the cache mode, the array drive's expansion poll) while
// the controller's monitor swaps the controller's description in on its own thread, back to
// back. Each command reads that description; built under ThreadSanitizer in the agent's
// threads program, which reports any such read the controller's lock does not cover.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace kestrin_testing {
namespace {

constexpr int kCommandRounds = 40;
constexpr int32_t kDescriptionMonitor = 1;  // the controller's body 1
constexpr uint32_t kDriveCountRequest = 0x1;
constexpr uint16_t kRefusal = 0xFFFD;
constexpr uint32_t kRefusalInfo = 0x1;

struct MonitoredCommand {
    const char* what;  // also the case's name
    // One round of the command on the scanned controller, and what it answers.
    std::function<bool(model::CController&, int round)> run;
    bool answer;
    // What the controller shows once the monitor has stopped, after the last round.
    std::function<void(model::CController&)> settled;
};

void PrintTo(const MonitoredCommand& command, std::ostream* os) { *os << command.what; }

std::string RoundName(int round) { return "NAME" + std::to_string(round); }

const MonitoredCommand kMonitoredCommands[] = {
    {"HostDriveRename",
     [](model::CController& c, int round) { return c.hostDrives[0].SetName(RoundName(round), false); }, true,
     [](model::CController& c) {
         const int32_t number = c.hostDrives[0].number;
         ASSERT_TRUE(c.Rescan());
         const int32_t index = c.FindHostDrive(static_cast<uint16_t>(number));
         ASSERT_GE(index, 0);
         EXPECT_EQ(c.hostDrives[static_cast<size_t>(index)].entry.name(), RoundName(kCommandRounds - 1));
     }},
    // The rename's rescan fails at the drive count; its failure is read back from the
    // controller's status. A configuration scan of the test's own puts the drives back for the
    // next round.
    {"HostDriveRenameWithAFailingRescan",
     [](model::CController& c, int round) {
         EXPECT_TRUE(sim::SetNextFirmwareStatus(kDriveCountRequest, kRefusal, kRefusalInfo));
         const bool renamed = c.hostDrives[0].SetName(RoundName(round), true);
         EXPECT_TRUE(c.ScanConfiguration());
         return renamed;
     },
     false, [](model::CController& c) { EXPECT_EQ(c.status, 0u); }},
    {"HostDriveAttribute", [](model::CController& c, int) { return c.hostDrives[0].SetAttribute(0, 0, false); }, true,
     [](model::CController&) {}},
    {"CacheMode", [](model::CController& c, int round) { return c.SetCacheMode(round % 2 == 0, false); }, true,
     // A refresh the monitor began before the last round may have swapped in after it: the
     // controller's answer is read once more.
     [](model::CController& c) {
         ASSERT_TRUE(c.Refresh());
         EXPECT_EQ(c.cacheOn != 0, (kCommandRounds - 1) % 2 == 0);
     }},
    // No expansion runs on the sample: the poll reads the firmware version and refuses.
    {"ArrayDriveExpansionPoll",
     [](model::CController& c, int) {
         model::ProgressRecord p;
         p.mode = model::PROGRESS_POLL;
         return c.arrayDrives[0].Expand(p);
     },
     false, [](model::CController&) {}},
};

class MonitorBesideCommandsTest : public ::testing::TestWithParam<MonitoredCommand> {
protected:
    void TearDown() override { ctrlaccess::ResetTransportTable(); }
    platform::machine::ScopedMachineRoot root_;
};

INSTANTIATE_TEST_SUITE_P(Commands, MonitorBesideCommandsTest, ::testing::ValuesIn(kMonitoredCommands),
                         [](const ::testing::TestParamInfo<MonitoredCommand>& paramInfo) {
                             return paramInfo.param.what;
                         });

TEST_P(MonitorBesideCommandsTest, RunsWhileTheControllersMonitorRefreshesBackToBack) {
    const MonitoredCommand& command = GetParam();
    std::string error;
    ASSERT_TRUE(sim::SeedSample("scanfixture", &error)) << error;
    ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
    model::CController c(0, 0, model::HostInfoBlock{});
    ASSERT_EQ(c.status, 0u);
    ASSERT_TRUE(c.Rescan());
    ASSERT_FALSE(c.hostDrives.empty());
    ASSERT_FALSE(c.arrayDrives.empty());

    // Interval 0: the monitor refreshes back to back until it is stopped.
    ASSERT_EQ(c.refreshInterval.load(), 0);
    const int32_t slot = c.Start(kDescriptionMonitor, 0, 0);
    ASSERT_GE(slot, 0);
    for (int round = 0; round < kCommandRounds; ++round) {
        EXPECT_EQ(command.run(c, round), command.answer) << command.what << ", round " << round;
    }
    EXPECT_TRUE(c.Stop(slot, true));
    command.settled(c);
}

}  // namespace
}  // namespace kestrin_testing
