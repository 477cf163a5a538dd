#include <gtest/gtest.h>

#include "platform/console/fake_console.h"
#include "platform/console/key_script.h"
#include "platform/machine/test_root.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_state.h"
#include "textconsole/message_box.h"
#include "textconsole/tests/scoped_screen.h"
#include "textconsole/twin/message_popup.h"

namespace textconsole {
namespace {

using namespace platform::console;

const DialogItem kTwoItems[] = {{"&Alpha", 10}, {"&Bravo", 11}};
const MenuTemplate kTwoItemMenu{3, 5, 0, " Menu ", nullptr, kTwoItems};

// The keys come from a script of their own, not from the console that shows the screen: the
// console's keyboard is never read.
TEST(ScopedScreen, AScreenTakesItsKeysFromTheSourceItIsGiven) {
    platform::machine::ScopedMachineRoot root;
    ResetDialogState();
    FakeConsole con({80, 25});
    con.PushKey(KEY_ESC);  // would end the menu at once if it were read
    KeyScript keys(con);
    keys.PushKeys({KEY_DOWN, KEY_ENTER, 'y'});
    {
        testing::ScopedScreen screen(con, keys);
        ASSERT_TRUE(screen.Shown());
        EXPECT_EQ(ScreenWidth, 80);
        EXPECT_EQ(BackgroundWindow, &screen.Background());
        CConMenu menu(kTwoItemMenu, true);
        ASSERT_TRUE(menu.Open());
        EXPECT_EQ(menu.Run(10).value, 11);
        EXPECT_NE(con.RowText(5).find("Menu"), std::string::npos) << "the menu stood on the console";
        EXPECT_TRUE(AskYesNo("Go on?"));
        twin::CMessagePopup::Remove();
    }
    EXPECT_EQ(BackgroundWindow, nullptr) << "the screen's window is unbound at its end";
    EXPECT_EQ(keys.KeysLeft(), 0u);
    EXPECT_EQ(keys.ExhaustedReads(), 0);
    EXPECT_EQ(con.KeysLeft(), 1u) << "the console's own keyboard was not read";
    EXPECT_NE(twin::CurrentConsole(), &con) << "the console is unbound at the end";
}

}  // namespace
}  // namespace textconsole
