// The status bar's lock indicators follow the lock keys.
#include <gtest/gtest.h>

#include "platform/gui/key_state.h"
#include "platform/gui/tests/framework_fixture.h"

namespace guitest::fixture {
namespace {

// Builds a frame whose status bar has a pane for each of the three locks. The first test feeds
// lock states through a hook; the second installs none and presses the lock keys themselves.
class IndicatorTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        static const StringResource strings[] = {
            {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"}, {ID_INDICATOR_SCRL, "SCRL"}};
        resources::RegisterStrings(strings);
        // A fatal failure here makes gtest skip the test body, so no test reads panes that were
        // not made.
        ASSERT_TRUE(Frame().CreateStatusBar({ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL}));
    }
    void TearDown() override {
        // The hook a test installs refers to that test's local variables, which are gone by now,
        // so it is cleared before the base teardown runs.
        SetKeyStateHook(nullptr);
        FrameworkTest::TearDown();
    }
    // The order is fixed, and the second test indexes by it: caps at 0, num at 1, scroll at 2.
    std::vector<std::string> Shown() const {
        return {frame_->IndicatorText(ID_INDICATOR_CAPS), frame_->IndicatorText(ID_INDICATOR_NUM),
                frame_->IndicatorText(ID_INDICATOR_SCRL)};
    }
    using Texts = std::vector<std::string>;
};

TEST_F(IndicatorTest, EachIndicatorShowsItsTextWhileItsLockIsOnAfterAnyKey) {
    bool caps = false, num = false, scroll = false;
    // Captured by reference: assigning to the three flags later changes the answer without
    // installing the hook again.
    SetKeyStateHook([&](int vk) {
        return (vk == int(VK_CAPITAL) && caps) || (vk == int(VK_NUMLOCK) && num) || (vk == int(VK_SCROLL) && scroll);
    });
    Frame().UpdateIndicators();
    EXPECT_EQ(Shown(), (Texts{"", "", ""}));
    caps = scroll = true;
    // Nothing changes until a key event has been handled.
    EXPECT_EQ(Shown(), (Texts{"", "", ""}));
    PressFrameKey(Frame(), 'A');
    EXPECT_EQ(Shown(), (Texts{"CAP", "", "SCRL"}));
    caps = false;
    num = true;
    PressFrameKey(Frame(), VK_F1 + 5);
    EXPECT_EQ(Shown(), (Texts{"", "NUM", "SCRL"}));
    EXPECT_EQ(GetKeyState(int(VK_NUMLOCK)), 1);
    EXPECT_EQ(GetKeyState(int(VK_CAPITAL)), 0);
}

TEST_F(IndicatorTest, TheLockKeysTurnTheirLocksOverAndOtherKeysLeaveThem) {
    // Offscreen events carry no lock bits: the states follow the lock keys' own presses.
    const Texts start = Shown();
    // The texts are compared with those at the start, not with fixed ones, since this test does
    // not set the initial states.
    PressFrameKey(Frame(), VK_CAPITAL);
    EXPECT_NE(Shown()[0], start[0]);
    PressFrameKey(Frame(), 'B');
    EXPECT_NE(Shown()[0], start[0]);
    PressFrameKey(Frame(), VK_CAPITAL);
    EXPECT_EQ(Shown()[0], start[0]);
    PressFrameKey(Frame(), VK_SCROLL);
    EXPECT_NE(Shown()[2], start[2]);
    EXPECT_EQ(Shown()[1], start[1]);
    PressFrameKey(Frame(), VK_SCROLL);
    EXPECT_EQ(Shown(), start);
}

}  // namespace
}  // namespace guitest::fixture
