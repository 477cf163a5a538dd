// The physical window's Low-Level IO: command 32823 and Ctrl+left Shift+F9 open Execute
// Command only when the program was started with /UloDebug.
#include "guiconsole/physical/exec_cmd_dlg.h"
#include "guiconsole/testing/phys_window_fixture.h"

namespace guiconsole::testing {
namespace {

constexpr UINT VK_F9 = VK_F1 + 8;

class PhysRawCommandsTest : public PhysWindowTest {
protected:
    void TearDown() override {
        PhysWindowTest::TearDown();
        DebugSwitch = 0;
    }
    void ExpectCancel() {
        dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    }
};

TEST_F(PhysRawCommandsTest, WithoutTheDebugSwitchNothingOpens) {
    Open();
    ASSERT_EQ(DebugSwitch, 0);
    EXPECT_FALSE(Frame().QueryCommandState(ID_LOW_LEVEL_IO).enabled);
    Frame().SendCommand(ID_LOW_LEVEL_IO);
    down_ = {VK_CONTROL, VK_LSHIFT, VK_SHIFT};
    guitest::PressKey(*view_, VK_F9, true);
    EXPECT_TRUE(dialogs_.Seen().empty());
}

TEST_F(PhysRawCommandsTest, WithTheDebugSwitchCommandAndKeyOpenExecuteCommand) {
    Open("default", {}, {"/UloDebug"});
    ASSERT_EQ(DebugSwitch, 1);
    EXPECT_TRUE(Frame().QueryCommandState(ID_LOW_LEVEL_IO).enabled);
    ExpectCancel();
    EXPECT_TRUE(Frame().SendCommand(ID_LOW_LEVEL_IO));
    ASSERT_EQ(dialogs_.Seen().size(), 1u);
    EXPECT_EQ(dialogs_.Seen()[0], IDD_EXEC_CMD);

    // Ctrl with the left Shift opens it; with the right Shift nothing happens.
    down_ = {VK_CONTROL, VK_RSHIFT, VK_SHIFT};
    guitest::PressKey(*view_, VK_F9, true);
    EXPECT_EQ(dialogs_.Seen().size(), 1u);
    down_ = {VK_CONTROL, VK_LSHIFT, VK_SHIFT};
    ExpectCancel();
    guitest::PressKey(*view_, VK_F9, true);
    ASSERT_EQ(dialogs_.Seen().size(), 2u);
    EXPECT_EQ(dialogs_.Seen()[1], IDD_EXEC_CMD);
    EXPECT_EQ(doc_->m_busy, 0);
    // F9 without Shift does nothing either.
    down_ = {VK_CONTROL};
    guitest::PressKey(*view_, VK_F9, true);
    EXPECT_EQ(dialogs_.Seen().size(), 2u);
    EXPECT_TRUE(dialogs_.Unexpected().empty());
}

}  // namespace
}  // namespace guiconsole::testing
