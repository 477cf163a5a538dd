// The controller main menu on the object library opens the host drive, physical device and
// logical drive screens, in both of its forms.

#include <gtest/gtest.h>

#include "textconsole/console_globals.h"
#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

class MainMenuScreensTest : public ScreenFixture {};

TEST_F(MainMenuScreensTest, ItemsZeroTwoAndThreeOpenTheirScreens) {
    Open("default");
    ModelController bound(*controller);
    // Express Setup: Configure Host Drives; then Advanced Setup: all three.
    Keys({'h', Esc, twin::KEY_F4, 'h', Esc, 'p', Esc, 'l', Esc, Esc});
    EXPECT_TRUE(RunControllerMenu(bound, "Local_Sys"));
    EXPECT_TRUE(rec.EverShown(" Select Host Drive "));
    EXPECT_TRUE(rec.EverShown(" Select Physical Drive "));
    EXPECT_TRUE(rec.EverShown(" Select Logical Drive "));
    const int express = rec.FirstReadShowing(" Express Setup ");
    const int hostList = rec.FirstReadShowing(" Select Host Drive ");
    ASSERT_GE(express, 0);
    EXPECT_GT(hostList, express);
    EXPECT_LT(hostList, rec.FirstReadShowing("Configure Physical Devices"));
}

}  // namespace
}  // namespace textconsole::screens
