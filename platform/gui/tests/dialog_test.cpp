/*
 * Opens dialogs built from resource tables through DoModal and checks what the user would see and
 * what the program gets back. A test registers its template, queues a script with
 * DialogDriver::Expect and calls DoModal; the script runs while the dialog is open, presses OK or
 * Cancel, and the checks after DoModal compare results and members. Message boxes go to a
 * MessageBoxRecorder instead of the screen. The later tests measure where the layout puts labels,
 * fields, buttons and list boxes. Registration and the script have to come before DoModal, for a
 * dialog without a script ends at once as cancelled.
 */
#include <gtest/gtest.h>

#include "platform/gui/ddx.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gui_test_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/resources.h"

namespace {

constexpr UINT kDialogId = 300;
constexpr UINT kSeconds = 1001;
constexpr UINT kName = 1002;
constexpr UINT kEnabled = 1003;
constexpr UINT kModeFirst = 1004;
constexpr UINT kModeSecond = 1005;
constexpr UINT kSize = 1006;

// One dialog with a text, number, check, radio and list member, so that a single exchange covers
// these kinds. DoDataExchange serves both directions: members to controls at the start, controls
// to members on OK.
class RefreshDialog : public CDialog {
public:
    RefreshDialog() : CDialog(kDialogId) {}
    BOOL OnInitDialog() override {
        // The entries have to be in the list before the base call, which carries the members into
        // the controls: with an empty list, size 2 would have no entry to select.
        for (const char* s : {"16", "32", "64"}) AddItemString(kSize, s);
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kSeconds, seconds);
        // A check follows the transfer of its own field, because a failure puts the focus on the
        // field just exchanged. Both limits are allowed values: 5 and 600 pass, 4 and 700 do not.
        DDV_MinMaxInt(dx, seconds, 5, 600);
        DDX_Text(dx, kName, name);
        DDV_MaxChars(dx, name, 7);
        DDX_Check(dx, kEnabled, enabled);
        // Names the first radio of the group; the member is the index within the group, so mode 1
        // means kModeSecond and mode 0 means kModeFirst.
        DDX_Radio(dx, kModeFirst, mode);
        DDX_CBIndex(dx, kSize, size);
    }
    int seconds = 60;
    std::string name = "Host";
    int enabled = 1;
    int mode = 1;
    int size = 2;
};

// Members are constructed before SetUp runs, so the recorder and the driver are in place before a
// test can open a dialog or a message box. Both keep their records for the whole test.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        // Static, so the table and its control lists outlive the tests that look the template up
        // by id. The true on the first radio starts the group that DDX_Radio counts from.
        static const DialogResource dialogs[] = {{kDialogId,
                                                  "Refresh Settings",
                                                  {{ControlKind::Label, 0, "&Refresh time [s]:"},
                                                   {ControlKind::Edit, kSeconds},
                                                   {ControlKind::Label, 0, "&Name:"},
                                                   {ControlKind::Edit, kName},
                                                   {ControlKind::Check, kEnabled, "&Enabled"},
                                                   {ControlKind::Radio, kModeFirst, "&Timer", true},
                                                   {ControlKind::Radio, kModeSecond, "&Focus"},
                                                   {ControlKind::Label, 0, "&Size:"},
                                                   {ControlKind::Combo, kSize},
                                                   {ControlKind::Button, IDOK, "OK"},
                                                   {ControlKind::Button, IDCANCEL, "Cancel"}}}};
        resources::RegisterDialogs(dialogs);
    }
    MessageBoxRecorder boxes_;
    DialogDriver driver_;
};

TEST_F(DialogTest, ControlsShowTheMembersAfterInitDialog) {
    RefreshDialog dialog;
    driver_.Expect([](CDialog& d) {
        // The number 60 arrives as the text "60", and mode 1 shows as the second radio checked and
        // the first one clear.
        EXPECT_EQ(d.GetDlgItemText(kSeconds), "60");
        EXPECT_EQ(d.GetDlgItemText(kName), "Host");
        EXPECT_EQ(d.IsDlgButtonChecked(kEnabled), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(kModeSecond), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(kModeFirst), 0u);
        EXPECT_EQ(d.GetCurSel(kSize), 2);
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Both lists empty means that the one dialog had a script and that the script closed it.
    EXPECT_TRUE(driver_.Unexpected().empty());
    EXPECT_TRUE(driver_.LeftOpen().empty());
}

// Each case enters one bad field, presses OK and expects one message with the focus on that field,
// then corrects the entries in the same open dialog. This shows that a failed OK leaves the dialog
// usable.
TEST_F(DialogTest, FailingValidationKeepsTheDialogOpenWithOneMessage) {
    struct Case {
        const char* seconds;
        const char* name;
        const char* message;
        UINT focus;
    };
    // A number that parses but lies out of range gets the range message; text that is no whole
    // number gets the other one. 99999999999 does not fit a 32-bit int, so it counts as unreadable
    // and not as too large. The last case has valid seconds, so the exchange gets as far as the
    // name, whose 11 characters exceed 7.
    const Case cases[] = {
        {"700", "Host", "Please enter an integer between 5 and 600.", kSeconds},
        {"4", "Host", "Please enter an integer between 5 and 600.", kSeconds},
        {"abc", "Host", "Please enter an integer.", kSeconds},
        {"12x", "Host", "Please enter an integer.", kSeconds},
        {"", "Host", "Please enter an integer.", kSeconds},
        {"99999999999", "Host", "Please enter an integer.", kSeconds},
        {"30", "TooLongName", "Enter no more than 7 characters.", kName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The recorder belongs to the fixture and is shared by the cases; without this, the second
        // case would count two boxes.
        boxes_.Clear();
        RefreshDialog dialog;
        driver_.Expect([&](CDialog& d) {
            d.SetDlgItemText(kSeconds, c.seconds);
            d.SetDlgItemText(kName, c.name);
            EXPECT_FALSE(DialogDriver::PressOK(d));
            EXPECT_TRUE(d.IsOpen());
            // A failed ASSERT leaves only this lambda, with the dialog still open; the driver then
            // ends it as cancelled and the IDOK check after DoModal fails too.
            ASSERT_EQ(boxes_.Boxes().size(), 1u);
            EXPECT_EQ(boxes_.Boxes()[0].text, c.message);
            EXPECT_EQ(d.FocusedControl(), c.focus);
            // Put right, the same dialog then closes with OK.
            d.SetDlgItemText(kSeconds, " 600 ");
            d.SetDlgItemText(kName, "Array");
            d.CheckDlgButton(kEnabled, 0);
            // The second argument is the index in the group, so 0 checks kModeFirst. Each value
            // set here differs from the member's initial one, which proves that OK carried it
            // over.
            d.SetCheckedRadio(kModeFirst, 0);
            d.SetCurSel(kSize, 0);
            EXPECT_TRUE(DialogDriver::PressOK(d));
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // Still one box: the corrected entries passed without a further message. The blanks around
        // " 600 " are accepted, and 600 is the upper limit itself.
        EXPECT_EQ(boxes_.Boxes().size(), 1u);
        EXPECT_EQ(dialog.seconds, 600);
        EXPECT_EQ(dialog.name, "Array");
        EXPECT_EQ(dialog.enabled, 0);
        EXPECT_EQ(dialog.mode, 0);
        EXPECT_EQ(dialog.size, 0);
    }
}

// The same dialog object runs three times: cancelled by its script, left open by its script, and
// opened with no script. DoModal returns IDCANCEL in each run.
TEST_F(DialogTest, CancelKeepsTheMembersAndALeftOpenDialogEndsAsCancel) {
    RefreshDialog dialog;
    driver_.Expect([](CDialog& d) {
        // 10 is within 5 to 600, so the member stays 60 because of Cancel and not because
        // validation refused the entry.
        d.SetDlgItemText(kSeconds, "10");
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.seconds, 60);

    // An empty script closes nothing. The driver has to end the dialog itself and note its id, or
    // DoModal would never return.
    driver_.Expect([](CDialog&) {});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The id appears once: the first run, which its script cancelled, is not counted as left open.
    EXPECT_EQ(driver_.LeftOpen(), (std::vector<UINT>{kDialogId}));

    // A dialog nobody expected does not wait for a user.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(driver_.Unexpected(), (std::vector<UINT>{kDialogId}));
    // Cancel and the driver's forced end run no validation, so no message came up.
    EXPECT_TRUE(boxes_.Boxes().empty());
}

// An id without a template gives -1, which a caller can tell from IDCANCEL. No dialog opens, so
// the driver has seen none.
TEST_F(DialogTest, MissingTemplateFails) {
    CDialog none(4242);
    EXPECT_EQ(none.DoModal(), -1);
    EXPECT_TRUE(driver_.Seen().empty());
}

// The layout test below uses 301 again for another template, so each test registers its own table
// before it opens the dialog.
constexpr UINT kNotifyDialog = 301;
constexpr UINT kNames = 1010;
constexpr UINT kChosen = 1011;

// Workstation list style: typing enables Add, choosing a name copies it into the edit, a double
// click takes it away, the drop-down list tells which entry the user picked.
class NotifyDialog : public CDialog {
public:
    // The handlers are mapped before the window exists, so they are ready for the first
    // notification. They capture this, so the object must stay where it is while they can be
    // called.
    NotifyDialog() : CDialog(kNotifyDialog) {
        MapNotify(kName, ControlNotify::Change, [this] {
            ++changes;
            EnableDlgItem(IDOK, !GetDlgItemText(kName).empty());
        });
        // Writing the chosen name into the edit is itself a change there, so one choice in the
        // list runs this handler and then the Change handler, which counts it and enables OK.
        MapNotify(kNames, ControlNotify::SelChange,
                  [this] { SetDlgItemText(kName, GetItemString(kNames, GetCurSel(kNames))); });
        MapNotify(kNames, ControlNotify::DblClk, [this] { doubleClicked = GetCurSel(kNames); });
        MapNotify(kSize, ControlNotify::SelChange,
                  [this] { SetDlgItemText(kChosen, GetItemString(kSize, GetCurSel(kSize))); });
    }
    // Fills the lists and makes first choices while the handlers are already mapped. If SetCurSel
    // notified, the name edit would start as "SERVER2" and changes would not be 0.
    BOOL OnInitDialog() override {
        for (const char* s : {"Server1", "SERVER2"}) AddItemString(kNames, s);
        for (const char* s : {"16", "32"}) AddItemString(kSize, s);
        SetCurSel(kNames, 1);  // the program's own choice: no notification
        SetCurSel(kSize, 0);
        return CDialog::OnInitDialog();
    }
    int changes = 0;
    // -1 stands for no double click yet, since 0 is a valid list index.
    int doubleClicked = -1;
};

// Drives the dialog with two sets of calls: ChooseItem and DoubleClickItem act as the user and run
// the handlers, while SetCurSel acts as the program and runs none. SetDlgItemText is the
// exception, as it does raise Change.
TEST_F(DialogTest, ControlNotificationsReachTheirHandlersOnlyForTheUsersActions) {
    // The label kChosen has an id, unlike the other labels, because a handler writes the picked
    // size into it.
    static const DialogResource dialogs[] = {{kNotifyDialog,
                                              "Workstation Names",
                                              {{ControlKind::Label, 0, "&Name:"},
                                               {ControlKind::Edit, kName},
                                               {ControlKind::ListBox, kNames},
                                               {ControlKind::Label, 0, "&Size:"},
                                               {ControlKind::Combo, kSize},
                                               {ControlKind::Label, kChosen, ""},
                                               {ControlKind::Button, IDOK, "OK"},
                                               {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
    NotifyDialog dialog;
    driver_.Expect([&](CDialog& d) {
        // Checked first, before the script touches a control, so that a count here could only come
        // from OnInitDialog.
        EXPECT_EQ(dialog.changes, 0) << "SetCurSel and AddItemString notify nothing";
        EXPECT_EQ(d.GetDlgItemText(kName), "");
        d.SetDlgItemText(kName, "x");
        EXPECT_EQ(dialog.changes, 1) << "a program's SetDlgItemText is a change, as typing is";
        EXPECT_TRUE(d.IsDlgItemEnabled(IDOK));
        d.SetDlgItemText(kName, "");
        EXPECT_FALSE(d.IsDlgItemEnabled(IDOK));

        d.ChooseItem(kNames, 0);
        EXPECT_EQ(d.GetDlgItemText(kName), "Server1");
        d.ChooseItem(kNames, 5);  // past the end: nothing
        // The choice past the end neither clears nor moves the selection made just before.
        EXPECT_EQ(d.GetCurSel(kNames), 0);
        // Two notifications follow: SelChange copies entry 1 into the edit, then DblClk stores its
        // index.
        d.DoubleClickItem(kNames, 1);
        EXPECT_EQ(dialog.doubleClicked, 1);
        EXPECT_EQ(d.GetDlgItemText(kName), "SERVER2") << "the press of a double click selects first";

        d.ChooseItem(kSize, 1);
        EXPECT_EQ(d.GetDlgItemText(kChosen), "32");
        // Moves the selection back to "16" while the label keeps "32", so the label shows the last
        // pick by the user and not the current selection.
        d.SetCurSel(kSize, 0);
        EXPECT_EQ(d.GetDlgItemText(kChosen), "32") << "the program's selection notifies nothing";
        DialogDriver::PressCancel(d);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(driver_.Unexpected().empty());
}

// A labelled radio group in a group box, a button of the bottom row: the dialog opens whole,
// the focus on the checked radio (where the arrow keys move the choice), the row button in
// no group box.
TEST(DialogLayoutTest, LabelledRadiosAndARowButton) {
    // These tests have no fixture, so each one sets up the application itself before it creates a
    // dialog.
    guitest::EnsureApplication();
    constexpr UINT kLayoutDialog = 301, kOff = 1101, kOn = 1102, kMore = 1103;
    // The label stands before a radio with groupStart and so belongs to the whole row of radios.
    // On the button, groupStart means something else: it moves kMore out of the group box to the
    // left end of the bottom row.
    static const DialogResource dialogs[] = {{kLayoutDialog,
                                              "Layout",
                                              {{ControlKind::Group, 0, "Flags"},
                                               {ControlKind::Label, 0, "A rather long flag name"},
                                               {ControlKind::Radio, kOff, "Off", true},
                                               {ControlKind::Radio, kOn, "On"},
                                               {ControlKind::Button, kMore, "More >>", true},
                                               {ControlKind::Button, IDOK, "OK"},
                                               {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
    class LayoutDialog : public CDialog {
    public:
        LayoutDialog() : CDialog(kLayoutDialog) {}
        BOOL OnInitDialog() override {
            // Index 1 checks kOn, the second radio. The focus check then tells the checked radio
            // from the first control, which would be kOff.
            SetCheckedRadio(kOff, 1);
            return TRUE;
        }
    };
    DialogDriver driver;
    UINT focused = 0;
    std::vector<std::string> faults;
    // "-" can't be mistaken for a result: an empty title is the expected answer for the button, so
    // an empty start value would hide a script that never ran.
    std::string radioBox = "-", buttonBox = "-";
    driver.Expect([&](CDialog& d) {
        focused = d.FocusedControl();
        faults = guitest::DialogLayoutFaults(d, CSize{1024, 768});
        radioBox = guitest::GroupBoxTitle(d, kOff);
        buttonBox = guitest::GroupBoxTitle(d, kMore);
        DialogDriver::PressCancel(d);
    });
    LayoutDialog dialog;
    dialog.DoModal();
    EXPECT_EQ(focused, kOn);
    // Compared with an empty list and not just tested for emptiness, so that a failure prints the
    // faults found.
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(radioBox, "Flags");
    EXPECT_EQ(buttonBox, "");
    // The same dialog on a screen too small for it is found out.
    driver.Expect([&](CDialog& d) {
        // The size is the screen the dialog has to fit. 60 x 40 cannot hold these controls, which
        // proves that the fault check can fail at all.
        faults = guitest::DialogLayoutFaults(d, CSize{60, 40});
        DialogDriver::PressCancel(d);
    });
    LayoutDialog small;
    small.DoModal();
    ASSERT_FALSE(faults.empty());
    // rfind with position 0 matches only at the start, so this tests that the first fault begins
    // with these words, whatever sizes follow.
    EXPECT_EQ(faults[0].rfind("the dialog is ", 0), 0u) << faults[0];
}

// "every [field] seconds.": a label right after a labelled field stands on the field's line,
// right of it, whatever follows the row; a label that begins a row of its own does not.
TEST(DialogLayoutTest, LabelAfterAFieldStandsOnItsLine) {
    guitest::EnsureApplication();
    constexpr UINT kBeforeEnd = 302, kBeforeGroup = 303, kBeforeCheck = 304, kTwoRows = 305;
    constexpr UINT kTime = 1201, kOther = 1202, kTick = 1203;
    // The first three templates put something different after the trailing label: the bottom row,
    // a group box and a check box. The fourth is the counterexample, where "Name:" also follows a
    // field but has a field of its own and so begins a new row.
    static const DialogResource dialogs[] = {
        {kBeforeEnd,
         "End",
         {{ControlKind::Label, 0, "Refresh every"},
          {ControlKind::Edit, kTime},
          {ControlKind::Label, 0, "seconds."},
          {ControlKind::Button, IDOK, "OK"}}},
        {kBeforeGroup,
         "Group",
         {{ControlKind::Label, 0, "Look every"},
          {ControlKind::Edit, kTime},
          {ControlKind::Label, 0, "minutes."},
          {ControlKind::Group, 0, "Output"},
          {ControlKind::Check, kTick, "Log"},
          {ControlKind::Button, IDOK, "OK"}}},
        {kBeforeCheck,
         "Check",
         {{ControlKind::Check, kTick, "On"},
          {ControlKind::Label, 0, "Every"},
          {ControlKind::Edit, kTime},
          {ControlKind::Label, 0, "hours."},
          {ControlKind::Check, kOther, "Off"},
          {ControlKind::Button, IDOK, "OK"}}},
        {kTwoRows,
         "Rows",
         {{ControlKind::Label, 0, "Seconds:"},
          {ControlKind::Edit, kTime},
          {ControlKind::Label, 0, "Name:"},
          {ControlKind::Edit, kOther},
          {ControlKind::Button, IDOK, "OK"}}},
    };
    resources::RegisterDialogs(dialogs);
    struct Case {
        UINT dialog;
        const char* trailing;
    };
    for (const Case& k : {Case{kBeforeEnd, "seconds."}, Case{kBeforeGroup, "minutes."}, Case{kBeforeCheck, "hours."}}) {
        // A plain CDialog is enough, as only the layout matters and no member is exchanged.
        CDialog dialog(k.dialog);
        DialogDriver driver;
        CRect field, label;
        driver.Expect([&](CDialog& d) {
            field = guitest::ControlPlace(d, kTime);
            label = guitest::TextPlace(d, k.trailing);
            DialogDriver::PressCancel(d);
        });
        dialog.DoModal();
        // Both places have to be real before they are compared; empty rectangles would say nothing
        // about the layout.
        ASSERT_FALSE(field.IsRectEmpty()) << k.trailing;
        ASSERT_FALSE(label.IsRectEmpty()) << k.trailing;
        // The label's middle is compared because label and field may differ in height. A label at
        // 14..30 has its middle at 22 and so lies on the line of a field at 10..34, though their
        // tops differ.
        const int middle = (label.top + label.bottom) / 2;
        EXPECT_TRUE(middle >= field.top && middle < field.bottom)
            << k.trailing << " stands at " << label.top << ".." << label.bottom << ", the field at " << field.top
            << ".." << field.bottom;
        // The right edge is not part of the field, so a label that starts exactly there still
        // counts as right of it.
        EXPECT_GE(label.left, field.right) << k.trailing << " is not right of the field";
    }
    // Two labelled fields stay two rows, each label left of its field.
    CDialog twoRows(kTwoRows);
    DialogDriver driver;
    CRect seconds, nameLabel, name;
    driver.Expect([&](CDialog& d) {
        seconds = guitest::ControlPlace(d, kTime);
        nameLabel = guitest::TextPlace(d, "Name:");
        name = guitest::ControlPlace(d, kOther);
        DialogDriver::PressCancel(d);
    });
    twoRows.DoModal();
    // The reverse of the loop's check: this label has to start at or below the lower edge of the
    // first field.
    EXPECT_GE(nameLabel.top, seconds.bottom) << "the label of the second field moved onto the first field's line";
    EXPECT_LE(nameLabel.right, name.left);
}

// One answer is queued, so only the first box gets it. The next two fall back to their first
// button: Yes for MB_YESNO, OK for MB_OKCANCEL.
TEST(MessageBoxRecorderTest, ScriptedAnswersThenFirstButtons) {
    MessageBoxRecorder boxes;
    boxes.Answer(IDNO);
    EXPECT_EQ(AfxMessageBox("Continue?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(AfxMessageBox("Again?", MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox("Sure?", MB_OKCANCEL), IDOK);
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    // The type is recorded whole, with the icon flag next to the buttons, and the boxes stay in
    // the order they were shown.
    EXPECT_EQ(boxes.Boxes()[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(boxes.Boxes()[2].text, "Sure?");
}

}  // namespace

// A list box grows for its longest line: the line is neither cut at the list's edge nor hidden
// behind a horizontal scroll bar, whatever width its template gave.
TEST(DialogLayoutTest, AListBoxTakesTheWidthOfItsLongestLine) {
    guitest::EnsureApplication();
    constexpr UINT kLinesDialog = 302, kLines = 1201;
    // The last two values are the least size: 20 average characters and 4 lines. The texts below
    // are longer, so the list has to outgrow its template.
    static const DialogResource dialogs[] = {{kLinesDialog,
                                              "Lines",
                                              {{ControlKind::ListBox, kLines, "", false, 0, false, 20, 4},
                                               {ControlKind::Button, IDOK, "OK"},
                                               {ControlKind::Button, IDCANCEL, "Cancel"}}}};
    resources::RegisterDialogs(dialogs);
    class LinesDialog : public CDialog {
    public:
        explicit LinesDialog(std::vector<std::string> lines) : CDialog(kLinesDialog), lines_(std::move(lines)) {}
        BOOL OnInitDialog() override {
            // The lines go in while the dialog is being initialised, so their width is known when
            // the script measures the layout.
            for (const std::string& line : lines_) AddItemString(kLines, line);
            return TRUE;
        }

    private:
        std::vector<std::string> lines_;
    };
    // 70 characters against 20 columns, and the W is wider than an average character in a
    // proportional font, so a width reckoned from the character count alone would be too small.
    const std::string dump = "010 57 57 57 57 57 57 57 57 57 57 57 57 57 57 57 57 'WWWWWWWWWWWWWWWW'";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one line longer than the list's columns", {"Slot #00:     No hard disk installed in this slot"}},
        {"tabs run to their stops", {"Vendor:             \tName:             \tStatus: Not Configured"}},
        {"16 wide printable bytes", {dump}},
        {"the longest line between short ones", {"#0", dump, "#2"}},
        {"more lines than it shows: the vertical scroll bar beside them", std::vector<std::string>(40, dump)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogDriver driver;
        // Starts with an entry, so a script that never ran fails the comparison with the empty
        // list below.
        std::vector<std::string> faults = {"the dialog did not open"};
        driver.Expect([&](CDialog& d) {
            faults = guitest::DialogLayoutFaults(d, CSize{1024, 768});
            DialogDriver::PressCancel(d);
        });
        LinesDialog dialog(c.lines);
        dialog.DoModal();
        EXPECT_EQ(faults, std::vector<std::string>{});
    }
}
