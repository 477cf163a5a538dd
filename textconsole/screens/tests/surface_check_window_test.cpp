// The surface check window over the simulated machine, whose clock follows the console's:
// a check that gets through every block says it finished without errors; a poll the
// controller does not answer is never taken for that.

#include <gtest/gtest.h>

#include "model/abs_codes.h"
#include "simulator/sim_api.h"
#include "textconsole/library_error.h"
#include "textconsole/message_table.h"
#include "textconsole/screens/devices/device_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

constexpr int64_t kMachineStart = 1'700'000'000;

struct SurfaceCheckCase {
    const char* what;
    bool silent;                // the controller stops answering while the check runs
    sim::DriverFaultKind kind;  // how
    bool passed;                // "finished without errors" is said
};

const SurfaceCheckCase kSurfaceChecks[] = {
    {"the check gets through every block", false, sim::DriverFaultKind::FailCall, true},
    {"a poll whose call fails", true, sim::DriverFaultKind::FailCall, false},
    {"a controller that no longer answers", true, sim::DriverFaultKind::Unresponsive, false},
};

class SurfaceCheckWindowTest : public ScreenFixture, public ::testing::WithParamInterface<SurfaceCheckCase> {
protected:
    void TearDown() override {
        rec.afterSleep = nullptr;
        EXPECT_TRUE(sim::ClearFaults());
        ScreenFixture::TearDown();
    }
};

TEST_P(SurfaceCheckWindowTest, SaysFinishedOnlyForACheckThatEnded) {
    const SurfaceCheckCase& k = GetParam();
    Open("default");
    const int disk = Device(0, 5);
    ASSERT_GE(disk, 0);
    ASSERT_TRUE(sim::SetVirtualClock(kMachineStart));
    // A second of the console's clock is a second of the machine's; five seconds into the
    // check the controller stops answering (when the case says so).
    uint64_t second = con.NowMs() / 1000;
    const uint64_t silentAt = second + 5;
    bool silenced = false;
    rec.afterSleep = [&] {
        const uint64_t now = con.NowMs() / 1000;
        if (now > second) {
            sim::AdvanceClock(static_cast<int64_t>(now - second));
            second = now;
        }
        if (k.silent && !silenced && now >= silentAt) {
            silenced = true;
            sim::DriverFault fault;
            fault.kind = k.kind;
            fault.count = 1000;
            fault.controller = 0;
            EXPECT_TRUE(sim::InjectDriverFault(fault));
        }
    };
    // The key that closes the message at the end; long after any check of the disk ends.
    con.PushKey(' ', con.NowMs() + 3'600'000);
    EXPECT_TRUE(SurfaceCheckWindow(*controller, disk));
    rec.afterSleep = nullptr;
    EXPECT_EQ(silenced, k.silent);
    EXPECT_TRUE(rec.EverShown(" Progress Information: Surface Check ")) << Screens();
    EXPECT_EQ(rec.EverShown(GetMessageText("M5004")), k.passed) << Screens();
    EXPECT_FALSE(rec.EverShown(GetMessageText("M5005"))) << Screens();
    if (k.passed) {
        EXPECT_FALSE(rec.EverShown("Error: ")) << Screens();
        // The word stands over the window, whose bar shows the check's end, not its last poll.
        const int said = rec.FirstReadShowing(GetMessageText("M5004"));
        ASSERT_GE(said, 0);
        bool full = false;
        for (const std::string& row : rec.screens[static_cast<size_t>(said)])
            full = full || row.find("| 100 %") != std::string::npos;
        EXPECT_TRUE(full) << Screens();
        return;
    }
    // An unanswered poll shows the library's error for it instead.
    const ctrlaccess::ResultCode status = controller->devices[static_cast<size_t>(disk)].status;
    EXPECT_NE(status, model::AbsResult(model::ABS_ALREADY_ACTIVE));
    const std::string text = LibraryErrorText(status);
    EXPECT_TRUE(rec.EverShown(text.substr(0, text.find('\n')))) << text << "\n" << Screens();
}

INSTANTIATE_TEST_SUITE_P(Ends, SurfaceCheckWindowTest, ::testing::ValuesIn(kSurfaceChecks), [](const auto& paramInfo) {
    std::string name;
    for (const char* c = paramInfo.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
});

}  // namespace
}  // namespace textconsole::screens
