// Framework pieces of the event notifier: the edit combo box, the bell, posted calls, win.ini.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/gui/dialog.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/frame_wnd.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_beep.h"
#include "platform/gui/post_call.h"
#include "platform/gui/resources.h"
#include "platform/gui/win_ini.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"

namespace {

constexpr UINT kNotifierDialog = 310;
constexpr UINT kNames = 1011;

// The edit field and the list of the combo are separate: "typed" is read back as the control's
// text while the list keeps its single added string.
TEST(EditComboTest, EditTextIsTheControlTextAndItemsAreTheProgramsToAdd) {
    guitest::EnsureApplication();
    static const DialogResource dialogs[] = {
        {kNotifierDialog, "Names", {{ControlKind::EditCombo, kNames}, {ControlKind::Button, IDOK, "OK"}}}};
    resources::RegisterDialogs(dialogs);
    DialogDriver driver;
    std::string seen;
    // Starts at -1 so that a callback that never ran cannot pass for a count.
    int count = -1;
    driver.Expect([&](CDialog& d) {
        d.AddItemString(kNames, "Server1");
        d.SetDlgItemText(kNames, "typed");
        seen = d.GetDlgItemText(kNames);
        d.SetDlgItemText(kNames, "");
        count = d.GetItemCount(kNames);
        EXPECT_EQ(d.GetItemString(kNames, 0), "Server1");
        EXPECT_EQ(d.GetDlgItemText(kNames), "");
        DialogDriver::PressOK(d);
    });
    CDialog dialog(kNotifierDialog);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(seen, "typed");
    EXPECT_EQ(count, 1) << "setting the edit text must not add an item";
}

TEST(MessageBeepTest, CounterTakesEachBeepWithItsKind) {
    // Counters nest: while the inner one lives it takes the beeps, and the outer one gets just the
    // beep after the inner scope. So the inner sees two and the outer one.
    MessageBeepCounter outer;
    {
        MessageBeepCounter inner;
        MessageBeep(MB_ICONEXCLAMATION);
        MessageBeep(MB_ICONSTOP);
        EXPECT_EQ(inner.Types(), (std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONSTOP}));
    }
    MessageBeep(MB_OK);
    EXPECT_EQ(outer.Count(), 1u);
}

TEST(PostCallTest, CallsRunLaterInOrderAndAreDroppedWithTheWindow) {
    guitest::EnsureApplication();
    platform::machine::ScopedMachineRoot root;
    std::vector<int> ran;
    auto frame = std::make_unique<CMDIFrameWnd>();
    static const MenuResource menus[] = {{320, {MenuPopup("&File", {MenuCommand(57665, "E&xit")})}}};
    resources::RegisterMenus(menus);
    ASSERT_TRUE(frame->LoadFrame(320));
    ASSERT_TRUE(PostWindowCall(*frame, [&] { ran.push_back(1); }));
    ASSERT_TRUE(PostWindowCall(*frame, [&] { ran.push_back(2); }));
    EXPECT_TRUE(ran.empty()) << "a posted call waits for the message loop";
    guitest::ProcessEvents();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ASSERT_TRUE(PostWindowCall(*frame, [&] { ran.push_back(3); }));
    // The window goes while call 3 is still waiting, so that call must not run and the size stays
    // 2. The frame object itself lives on in the unique_ptr, which lets the next post be tried on
    // a destroyed window.
    frame->DestroyWindow();
    guitest::ProcessEvents();
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_FALSE(PostWindowCall(*frame, [&] { ran.push_back(4); }));
}

TEST(WinIniTest, EntriesOfTheMachinesWinIni) {
    platform::machine::ScopedMachineRoot root;
    EXPECT_EQ(GetProfileString("Mail", "MAPI", "none"), "none") << "a missing file has no entries";
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the next read.
    std::ofstream(root.Path() / "win.ini") << "[windows]\nload=\n[mail]\nMAPI=1\n";
    // Asked for as Mail, stored as mail: the section name is matched without regard to case.
    EXPECT_EQ(GetProfileString("Mail", "MAPI"), "1");
    EXPECT_EQ(GetProfileString("Mail", "CMC", "x"), "x");
    // Windows' rules, as the README gives them: of a key given twice the first line wins, and
    // a '#' is part of the value.
    std::ofstream(root.Path() / "win.ini") << "[Mail]\nMAPI=0\nmapi=1\n; MAPI=1\nCMC=1 # x\n";
    // Opening the stream again emptied the file, so the old value 1 must give way to 0 without any
    // reload call. The line mapi=1 is the same key in other letters and loses to the one above it.
    EXPECT_EQ(GetProfileString("Mail", "MAPI"), "0");
    EXPECT_EQ(GetProfileString("Mail", "CMC"), "1 # x");
}

}  // namespace

namespace {

class TickCounter : public CMDIFrameWnd {
public:
    void OnTimer(UINT) override { ++ticks; }
    int ticks = 0;
};

TEST(TimerTest, AnIntervalBeyondQtsRangeWaitsInsteadOfFiringAtOnce) {
    guitest::EnsureApplication();
    platform::machine::ScopedMachineRoot root;
    static const MenuResource menus[] = {{321, {MenuPopup("&File", {MenuCommand(57665, "E&xit")})}}};
    resources::RegisterMenus(menus);
    TickCounter window;
    ASSERT_TRUE(window.LoadFrame(321));
    // This is 49 days in milliseconds, more than INT_MAX (2147483647). Squeezed into a signed
    // 32-bit int it would be -61367296, which could come due at once.
    window.SetTimer(111, 4233600000u);
    // Several rounds of events give a timer that is already due the chance to show itself.
    for (int i = 0; i < 5; ++i) guitest::ProcessEvents();
    EXPECT_EQ(window.ticks, 0);
    // Firing by hand shows that the timer was registered, so the zero above means waiting and not
    // a refused timer.
    EXPECT_TRUE(window.FireTimer(111));
    EXPECT_EQ(window.ticks, 1);
    window.DestroyWindow();
    guitest::ProcessEvents();
}

}  // namespace

namespace {

TEST(FileDialogTitleTest, TheScriptSeesTheTitle) {
    FileDialogScript script;
    script.Answer(std::string("/tmp/events"));
    CFileDialog dialog(FALSE, "LOG", "mavrel.log", 0, "Log Files(*.LOG)|*.LOG||");
    dialog.SetTitle("Log File Name");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The answer has no extension, so the default one is added in the letters given to the
    // constructor: LOG, not the log of the initial name.
    EXPECT_EQ(dialog.GetPathName(), "/tmp/events.LOG");
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].title, "Log File Name");
    EXPECT_EQ(script.Requests()[0].initialName, "mavrel.log");
}

}  // namespace

namespace {

TEST(WidgetTraceTest, AModalDialogWritesItsTextsWhenItOpens) {
    guitest::EnsureApplication();
    platform::machine::ScopedMachineRoot root;
    const std::string trace = (root.Path() / "trace.txt").string();
    ::setenv("RAIDSUITE_GUI_TRACE", trace.c_str(), 1);
    static const DialogResource dialogs[] = {
        {311, "Traced", {{ControlKind::Label, 0, "two\nlines"}, {ControlKind::Button, IDOK, "OK"}}}};
    resources::RegisterDialogs(dialogs);
    static const MenuResource menus[] = {{322, {MenuPopup("&File", {MenuCommand(57665, "E&xit")})}}};
    resources::RegisterMenus(menus);
    CMDIFrameWnd frame;
    ASSERT_TRUE(frame.LoadFrame(322));
    CDialog dialog(311, &frame);
    // Ends the dialog from inside its own message loop, as a user's click would.
    PostWindowCall(frame, [&] { dialog.EndDialog(IDOK); });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ::unsetenv("RAIDSUITE_GUI_TRACE");
    frame.DestroyWindow();
    guitest::ProcessEvents();
    // A failed read becomes an empty string, so the two searches below report it.
    const std::string text = platform::machine::ReadWholeFile(trace, 1 << 16).value_or("");
    // A record is the dialog title, the control kind and the text, split by tabs. The line break
    // in the label is written as a backslash and an n, so that the record stays on one line.
    EXPECT_NE(text.find("Traced\tlabel\ttwo\\nlines\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Traced\tbutton\tOK\n"), std::string::npos) << text;
}

}  // namespace

namespace {

TEST(DialogKeysTest, EscReachesTheDialogAndCancelsIt) {
    guitest::EnsureApplication();
    static const DialogResource dialogs[] = {{312,
                                              "Keys",
                                              {{ControlKind::Label, 0, "Name"},
                                               {ControlKind::Edit, 1001},
                                               {ControlKind::Button, IDOK, "OK"},
                                               {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
    DialogDriver driver;
    bool open = true;
    driver.Expect([&](CDialog& d) {
        d.GotoDlgCtrl(1001);
        guitest::PressKey(d, VK_ESCAPE);
        // Read inside the callback, right after the key, so that it tells whether the key itself
        // closed the dialog. It starts true, so a callback that never ran fails the test.
        open = d.IsOpen();
    });
    CDialog first(312);
    EXPECT_EQ(first.DoModal(), IDCANCEL);
    EXPECT_FALSE(open) << "Esc must reach the dialog";
    EXPECT_TRUE(driver.LeftOpen().empty());
}

}  // namespace
