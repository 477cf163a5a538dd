/*
 * Plays the settings dialog, and the boxes and name lists it leads to, by menu commands sent to a
 * started window. A script queued with Expect stands for one dialog: it reads and fills the
 * controls, then presses a button. Scripts must be queued in the order the dialogs open and before
 * the command is sent, because the dialogs run inside SendCommand. Afterwards a test compares the
 * window's settings with those read back from the file, so that memory and disk are both held to
 * the same result.
 */
#include "notifier/tests/notifier_fixture.h"

namespace notifier::testing {
namespace {

class SettingsDialogTest : public NotifierTest {
protected:
    void SetUp() override {
        NotifierTest::SetUp();
        NotifierSettings s;
        // With log output off the dialog opens with that box unchecked, so a plain OK asks for no
        // file name; a test that wants the question checks the box itself.
        s.log = false;
        // Written before Start, so that the window begins with these values.
        WriteSettings(s);
        ASSERT_TRUE(Start());
    }
    // For a command that opens one dialog. Where OK leads on to a second one, the tests queue both
    // scripts themselves and send the command after that.
    void Settings(std::function<void(CDialog&)> script) {
        dialogs_.Expect(std::move(script));
        window_->SendCommand(IDM_SETTINGS);
    }
};

TEST_F(SettingsDialogTest, ShowsItsTextsAndCancelChangesNothing) {
    const std::string before = Read(kSettingsFileName);
    std::vector<std::string> texts;
    std::string title;
    Settings([&](CDialog& d) {
        title = d.GetWindowText();
        for (UINT id : {IDC_EVERY_LABEL, IDC_MINUTES, IDC_MINUTES_LABEL, IDC_OUTPUT_GROUP, IDC_LOCAL_SYSTEM,
                        IDC_LOG_FILE, IDC_REMOTE_SYSTEM, IDC_MAIL})
            texts.push_back(d.GetDlgItemText(id));
        // One digit for each box: the "10" expected below means local output on and log file off.
        texts.push_back(std::to_string(d.IsDlgButtonChecked(IDC_LOCAL_SYSTEM)) +
                        std::to_string(d.IsDlgButtonChecked(IDC_LOG_FILE)));
        // Both changes would show if Cancel let them through: 5 minutes would be an interval of
        // 300000 instead of 60000, and remote would be on.
        d.SetDlgItemText(IDC_MINUTES, "5");
        d.CheckDlgButton(IDC_REMOTE_SYSTEM, 1);
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(title, "Mavrel");
    EXPECT_EQ(texts, (std::vector<std::string>{"Look for events every", "1", "minutes.", "Event output to:",
                                               "&Local system", "Log &file", "&Remote system", "&Mail", "10"}));
    EXPECT_EQ(Read(kSettingsFileName), before);
    EXPECT_EQ(window_->Settings().interval, 60000u);
    EXPECT_FALSE(window_->Settings().remote);
    EXPECT_TRUE(dialogs_.Unexpected().empty());
}

// "Look for events every [field] minutes." on one line, the texts left and right of the
// field, and the dialog whole.
TEST_F(SettingsDialogTest, TheMinutesTextsStandOnTheFieldsLine) {
    CRect before, field, after;
    std::vector<std::string> faults;
    Settings([&](CDialog& d) {
        faults = guitest::DialogLayoutFaults(d, CSize{1024, 768});
        before = guitest::ControlPlace(d, IDC_EVERY_LABEL);
        field = guitest::ControlPlace(d, IDC_MINUTES);
        after = guitest::ControlPlace(d, IDC_MINUTES_LABEL);
        guitest::SaveShot(d, "mavrel_settings");
        DialogDriver::PressCancel(d);
    });
    // Compared with an empty list rather than by size, so that a failure prints the faults
    // themselves.
    EXPECT_EQ(faults, std::vector<std::string>{});
    // Checked first, because two empty rectangles at the origin would pass the left and right
    // comparisons below without any control having been placed.
    ASSERT_FALSE(field.IsRectEmpty());
    for (const CRect& text : {before, after}) {
        ASSERT_FALSE(text.IsRectEmpty());
        // A label may be lower than the field, so its edges need not agree with the field's; only
        // its middle must fall on the field's rows. A label from 10 to 22 has its middle at 16 and
        // stands on the line of a field from 8 to 28.
        const int middle = (text.top + text.bottom) / 2;
        EXPECT_TRUE(middle >= field.top && middle < field.bottom) << "a text off the field's line at " << text.top;
    }
    EXPECT_LE(before.right, field.left);
    EXPECT_GE(after.left, field.right) << "\"minutes.\" does not follow the field";
}

TEST_F(SettingsDialogTest, OkTakesTheMinutesAndWritesTheFile) {
    // Three minutes are 3 * 60000 = 180000 ms. Zero, a fraction, letters and numbers too large all
    // end at the longest interval, 70560 minutes or 49 days, which is 4233600000 ms. The last text
    // is too long even for a 64-bit integer, and as it follows "3" it also tells a jump to the
    // maximum from an old value simply kept.
    struct Case {
        const char* minutes;
        uint32_t interval;
    } cases[] = {{"100000", 4233600000u}, {"0", 4233600000u}, {"2.5", 4233600000u},
                 {"abc", 4233600000u},    {"3", 180000u},     {"99999999999999999999", 4233600000u}};
    for (const Case& c : cases) {
        Settings([&](CDialog& d) {
            d.SetDlgItemText(IDC_MINUTES, c.minutes);
            DialogDriver::PressOK(d);
        });
        // The running window and the file must agree, or the interval would change at the next
        // start.
        EXPECT_EQ(window_->Settings().interval, c.interval) << c.minutes;
        EXPECT_EQ(ReadNotifierSettings().interval, c.interval) << c.minutes;
    }
}

TEST_F(SettingsDialogTest, LogOnAsksForTheLogFileName) {
    // The answer has no extension; the name expected below ends in ".LOG", which comes from the
    // dialog's default extension.
    files_.Answer(std::string((root_ / "events").string()));
    Settings([&](CDialog& d) {
        d.CheckDlgButton(IDC_LOG_FILE, 1);
        DialogDriver::PressOK(d);
    });
    ASSERT_EQ(files_.Requests().size(), 1u);
    const auto& r = files_.Requests()[0];
    EXPECT_EQ(r.title, "Log File Name");
    EXPECT_EQ(r.filter, "Log Files(*.LOG)|*.LOG||");
    EXPECT_EQ(r.defaultExt, "LOG");
    EXPECT_EQ(r.initialName, "mavrel.log");
    EXPECT_FALSE(r.open);
    EXPECT_EQ(window_->Settings().logName, (root_ / "events.LOG").string());
    EXPECT_TRUE(window_->LogOpen());
    EXPECT_TRUE(fs::exists(root_ / "events.LOG"));
    EXPECT_EQ(ReadNotifierSettings().logName, (root_ / "events.LOG").string());

    // Cancelled: the old name is opened again.
    Settings([&](CDialog& d) { DialogDriver::PressOK(d); });
    EXPECT_EQ(window_->Settings().logName, (root_ / "events.LOG").string());
    EXPECT_TRUE(window_->LogOpen());
}

TEST_F(SettingsDialogTest, ALogThatCannotBeOpenedSaysSoAndTurnsLogOutputOff) {
    // The folder does not exist, so the log cannot be created even by an account that may write
    // everywhere.
    files_.Answer(std::string((root_ / "no such folder" / "x.LOG").string()));
    Settings([&](CDialog& d) {
        d.CheckDlgButton(IDC_LOG_FILE, 1);
        DialogDriver::PressOK(d);
    });
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("x.LOG"), std::string::npos) << boxes_.Boxes()[0].text;
    // Log output goes off together with the failed open, so the settings do not claim a log that
    // is not there.
    EXPECT_FALSE(window_->Settings().log);
    EXPECT_FALSE(window_->LogOpen());
}

TEST_F(SettingsDialogTest, NetworkOnOpensTheWorkstationNames) {
    std::string title;
    // OK with the remote box checked opens the list of names, so the second script meets that
    // dialog, still within the one command.
    dialogs_.Expect([&](CDialog& d) {
        d.CheckDlgButton(IDC_REMOTE_SYSTEM, 1);
        DialogDriver::PressOK(d);
    });
    dialogs_.Expect([&](CDialog& d) {
        title = d.GetWindowText();
        EXPECT_EQ(d.GetDlgItemText(IDC_WORKSTATION_ADD), "&Add");
        EXPECT_EQ(d.GetDlgItemText(IDC_WORKSTATION_DELETE), "&Delete");
        for (const char* name : {"Server1", "SERVER2", "other"}) {
            d.SetDlgItemText(IDC_WORKSTATION_NAMES, name);
            d.ClickButton(IDC_WORKSTATION_ADD);
            // After an add the field is empty and has the focus again, ready for the next name to
            // be typed.
            EXPECT_EQ(d.GetDlgItemText(IDC_WORKSTATION_NAMES), "");
            EXPECT_EQ(d.FocusedControl(), IDC_WORKSTATION_NAMES);
        }
        d.SetDlgItemText(IDC_WORKSTATION_NAMES, "");
        d.ClickButton(IDC_WORKSTATION_DELETE);  // an empty text removes nothing
        d.SetDlgItemText(IDC_WORKSTATION_NAMES, "ser");
        // The text need not be the whole name, nor match its case: "ser" takes out "Server1". One
        // press removes one name, the first that fits, so "SERVER2" stays although it fits as
        // well.
        d.ClickButton(IDC_WORKSTATION_DELETE);
        d.SetDlgItemText(IDC_WORKSTATION_NAMES, "");
        d.ClickButton(IDC_WORKSTATION_ADD);  // nothing added
        DialogDriver::PressOK(d);
    });
    window_->SendCommand(IDM_SETTINGS);
    EXPECT_EQ(title, "Workstation Names");
    EXPECT_EQ(window_->Settings().workstations, (std::vector<std::string>{"SERVER2", "other"}));
    EXPECT_EQ(ReadNotifierSettings().workstations, (std::vector<std::string>{"SERVER2", "other"}));
}

TEST_F(SettingsDialogTest, ListsKeep32NamesOf199CharactersAndCancelKeepsTheOldList) {
    dialogs_.Expect([&](CDialog& d) {
        d.CheckDlgButton(IDC_REMOTE_SYSTEM, 1);
        DialogDriver::PressOK(d);
    });
    dialogs_.Expect([&](CDialog& d) {
        // One name more than the list holds: "ws0" to "ws31" fill the 32 places and "ws32" is
        // dropped. The first name is given 303 characters, of which 199 are kept.
        for (int i = 0; i < 33; ++i) {
            d.SetDlgItemText(IDC_WORKSTATION_NAMES, "ws" + std::to_string(i) + std::string(i == 0 ? 300 : 0, 'x'));
            d.ClickButton(IDC_WORKSTATION_ADD);
        }
        DialogDriver::PressOK(d);
    });
    window_->SendCommand(IDM_SETTINGS);
    const auto& names = window_->Settings().workstations;
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names[0].size(), 199u);
    EXPECT_EQ(names[31], "ws31");
    EXPECT_EQ(ReadNotifierSettings().workstations, names);

    // The remote box is still checked from the first round, so OK alone brings the list up again.
    dialogs_.Expect([&](CDialog& d) { DialogDriver::PressOK(d); });
    dialogs_.Expect([&](CDialog& d) {
        EXPECT_EQ(d.GetItemCount(IDC_WORKSTATION_NAMES), 32);
        d.SetDlgItemText(IDC_WORKSTATION_NAMES, "ws");
        // This deletion happens in the open dialog only; after Cancel the window must still have
        // all 32 names.
        d.ClickButton(IDC_WORKSTATION_DELETE);
        DialogDriver::PressCancel(d);
    });
    window_->SendCommand(IDM_SETTINGS);
    EXPECT_EQ(window_->Settings().workstations.size(), 32u);

    // Network output off empties the list.
    Settings([&](CDialog& d) {
        d.CheckDlgButton(IDC_REMOTE_SYSTEM, 0);
        DialogDriver::PressOK(d);
    });
    EXPECT_TRUE(window_->Settings().workstations.empty());
    // Each name takes 200 bytes after the head, so the 32 names had made the file 292 + 32 * 200 =
    // 6692 bytes long. With both lists empty only the head is left.
    EXPECT_EQ(Read(kSettingsFileName).size(), kSettingsHeadBytes);
}

TEST_F(SettingsDialogTest, MailWithoutMapiSaysSoAndTurnsMailOff) {
    // The setting has to be in place before OK is pressed, since that is when mail is tried.
    Write("win.ini", "[Mail]\nMAPI=0\n");
    Settings([&](CDialog& d) {
        d.CheckDlgButton(IDC_MAIL, 1);
        DialogDriver::PressOK(d);
    });
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"MAPI not installed", "Cannot init MAPI !"}));
    // The comparison above does not stop the test when it fails, so at() is used: a box that never
    // came then throws and is reported, where an index past the end would be undefined.
    EXPECT_EQ(boxes_.Boxes().at(0).caption, "Error");
    EXPECT_EQ(boxes_.Boxes().at(1).caption, "Mavrel");
    EXPECT_FALSE(window_->Settings().mail);
    EXPECT_FALSE(ReadNotifierSettings().mail);
    EXPECT_TRUE(dialogs_.Unexpected().empty()) << "no recipient dialog after a failure";
}

TEST_F(SettingsDialogTest, MailWithMapiAsksForTheRecipients) {
    // The counterpart of the test above: with MAPI present OK goes on to the recipients, in the
    // same way as the remote box leads to the workstations.
    Write("win.ini", "[Mail]\nMAPI=1\n");
    std::string title;
    dialogs_.Expect([&](CDialog& d) {
        d.CheckDlgButton(IDC_MAIL, 1);
        DialogDriver::PressOK(d);
    });
    dialogs_.Expect([&](CDialog& d) {
        title = d.GetWindowText();
        d.SetDlgItemText(IDC_RECIPIENT_NAMES, "admin@example.org");
        d.ClickButton(IDC_RECIPIENT_ADD);
        DialogDriver::PressOK(d);
    });
    window_->SendCommand(IDM_SETTINGS);
    EXPECT_EQ(title, "Mail Recipient Names");
    EXPECT_TRUE(window_->MailReady());
    EXPECT_EQ(ReadNotifierSettings().recipients, (std::vector<std::string>{"admin@example.org"}));
}

TEST_F(SettingsDialogTest, AboutShowsTheVersion) {
    std::vector<std::string> texts;
    // Queued directly, as the Settings helper sends the command of the other dialog.
    dialogs_.Expect([&](CDialog& d) {
        texts = {d.GetDlgItemText(IDC_ABOUT_NAME), d.GetDlgItemText(IDC_ABOUT_VERSION)};
        DialogDriver::PressOK(d);
    });
    window_->SendCommand(IDM_ABOUT);
    EXPECT_EQ(texts, (std::vector<std::string>{"Mavrel Utility", "Version 2.01"}));
}

}  // namespace
}  // namespace notifier::testing

namespace notifier::testing {
namespace {

TEST_F(SettingsDialogTest, TheMenuHoldsSettingsAboutAndExitWhichClosesTheWindow) {
    // "-" stands for the separator line.
    EXPECT_EQ(guitest::MenuItems(*window_, "Mavrel"), (std::vector<std::string>{"Settings", "About", "-", "Exit"}));
    EXPECT_EQ(window_->GetWindowText(), "Mavrel");
    ASSERT_TRUE(guitest::ChooseMenuItem(*window_, "Mavrel", "Exit"));
    // Runs whatever Exit has posted before the window is asked whether it still exists.
    Deliver();
    EXPECT_FALSE(window_->IsWindow());
    // No poll may come for a window that is gone.
    EXPECT_FALSE(window_->HasTimer(kPollTimer));
}

}  // namespace
}  // namespace notifier::testing

#include <sys/resource.h>

#include <csignal>

namespace notifier::testing {
namespace {

TEST_F(SettingsDialogTest, AFailedWriteNamesTheFileAndKeepsTheOldOne) {
    const std::string before = Read(kSettingsFileName);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with EFBIG instead, whose system text is where the "too large"
    // expected below comes from.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; it can be raised again up to the hard limit without special
    // rights.
    small.rlim_cur = 100;  // below the 292 bytes of the head
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so nothing between setting and restoring it may leave
    // the test early.
    Settings([&](CDialog& d) {
        d.SetDlgItemText(IDC_MINUTES, "7");
        DialogDriver::PressOK(d);
    });
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Restored after the limit, so that at no moment can an oversized write end the process. The
    // checks wait until both are back, as their own messages may go to a file too.
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_NE(boxes_.Boxes()[0].text.find("mavrel.cnf"), std::string::npos) << boxes_.Boxes()[0].text;
    EXPECT_NE(boxes_.Boxes()[0].text.find("too large"), std::string::npos) << boxes_.Boxes()[0].text;
    // The old bytes must survive whole, which rules out emptying the file before the new contents
    // are known to fit.
    EXPECT_EQ(Read(kSettingsFileName), before);
}

}  // namespace
}  // namespace notifier::testing
