// The drive name, parity verify, recalculation and progress commands of the logical window
// against the simulated machine, dialogs and boxes answered through the framework's seams.

#include <functional>

#include "guiconsole/logical/drive_name_dlg.h"
#include "guiconsole/logical/tests/log_array_fixture.h"
#include "guiconsole/shared/message_table.h"
#include "guiconsole/shared/progress_dlg.h"
#include "platform/gui/edit_control.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

using testing::LogArrayTest;

// The virtual clock starts here, and the mirror build job below takes the same value as its start,
// so a build's age is exactly what the test has advanced the clock by.
constexpr int64_t kStart = 1'700'000'000;
constexpr uint32_t kWriteHostDriveList = 0x10010003;
constexpr uint32_t kWriteArrayName = 0x10000013;
// A RAID1 drive's name goes out with this request and a plain logical drive's with the next one,
// so each case looks in the journal for its own.
constexpr uint32_t kWriteLogicalName = 0x8;
constexpr uint32_t kWriteLogicalOp0F = 0x8000000F;
constexpr uint32_t kParityVerifyRequest = 0x1000001C;
// That is byte 104 of a request's input. The abort test looks there for the command, and first
// checks that the input holds at least 108 bytes.
constexpr size_t kData = 28 + 76;  // the data block's place in the driver buffer
constexpr uint8_t kAbortCommand = 2;

// One kind of name command: the node, the command, the name the controller holds now and
// the request that writes it.
struct NameCase {
    const char* node;
    UINT command;
    // Looks the drive up by number at each call instead of keeping an index or reference, so the
    // same function serves before and after a rescan.
    std::function<std::string(model::CController&)> name;
    uint32_t write;
};

// A drive that isn't found gives "?", which makes the comparison fail in the test instead of
// indexing the list with -1. The three functions below do the same.
std::string HostName(model::CController& c) {
    const int32_t i = c.FindHostDrive(0);
    return i < 0 ? "?" : std::string(c.hostDrives[size_t(i)].entry.name());
}
std::string ArrayName(model::CController& c) {
    const int32_t i = c.FindArrayDrive(1);
    return i < 0 ? "?" : std::string(c.arrayDrives[size_t(i)].record.name());
}
std::string MirrorName(model::CController& c) {
    const int32_t i = c.FindMirrorDrive(5);
    return i < 0 ? "?" : std::string(c.mirrorDrives[size_t(i)].GetName());
}
std::string LogicalName(model::CController& c) {
    const int32_t i = c.FindLogicalDrive(7);
    return i < 0 ? "?" : std::string(c.logicalDrives[size_t(i)].record.name());
}

// Array Drive 1 and RAID1 Drive 5 share one command but expect different write requests, so this
// pair checks that the command goes by the kind of node.
const NameCase kNameCases[] = {
    {"Host Drive 0", ID_HOST_DRIVE_NAME, HostName, kWriteHostDriveList},
    {"Array Drive 1", ID_ARRAY_DRIVE_NAME, ArrayName, kWriteArrayName},
    {"RAID1 Drive 5", ID_ARRAY_DRIVE_NAME, MirrorName, kWriteLogicalName},
    {"Log. Drive 7", ID_LOG_DRIVE_NAME, LogicalName, kWriteLogicalOp0F},
};

class DriveNames : public LogArrayTest, public ::testing::WithParamInterface<NameCase> {
protected:
    // Sends the command with the dialog answered by `typed` (replacing the field) and OK;
    // the field's text as the dialog opened.
    std::string Rename(const std::string& typed) {
        Choose(GetParam().node);
        EXPECT_TRUE(Enabled(GetParam().command));
        std::string shown;
        // The answer is queued before the command is sent, because Send returns only when the
        // dialog has closed. That is also why the handler may capture locals by reference.
        dialogs_.Expect([&](CDialog& d) {
            shown = d.GetDlgItemText(IDC_DRIVE_NAME);
            d.SetDlgItemText(IDC_DRIVE_NAME, "");
            // The name is typed, not set, since the seven character limit tested below is one on
            // typing.
            TypeIntoEdit(d, IDC_DRIVE_NAME, typed);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        Send(GetParam().command);
        // An answer still pending means the command never opened its dialog, in which case the
        // returned text would be empty for the wrong reason.
        EXPECT_EQ(dialogs_.Pending(), 0u);
        return shown;
    }
};

TEST_P(DriveNames, RefusedNamesWriteNothingAndGoodOnesReadBack) {
    const NameCase& c = GetParam();
    OpenLog();
    const std::string before = c.name(C());
    // Empty, a leading blank and a character outside Latin-1 are refused before any write.
    for (const char* bad : {"", " x", "x\u20AC"}) {
        // Journal and boxes are emptied for each bad name, so the checks below see this attempt
        // alone and not the box of the one before.
        ClearJournal();
        boxes_.Clear();
        // From the second round on, this also shows that the name refused just before did not stay
        // behind in the console's copy.
        EXPECT_EQ(Rename(bad), before) << "the dialog opens on the drive's name";
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M4050")}) << bad;
        // The whole mask is compared because the icon values share bits: the exclamation icon is
        // 0x30, so an error icon (0x10) or a question icon (0x20) would pass a mere non-zero test.
        EXPECT_EQ(boxes_.Boxes().front().type & MB_ICONEXCLAMATION, UINT(MB_ICONEXCLAMATION));
        EXPECT_TRUE(Requests(c.write).empty()) << bad;
        EXPECT_EQ(logDoc_->m_busy, 0);
    }
    // The rescan reads the names from the controller again, so the comparison is with what it
    // holds and not with what the console remembers.
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(c.name(C()), before);

    // Eight characters cannot be typed: the field keeps seven.
    ClearJournal();
    boxes_.Clear();
    Rename("NEWNAME8");
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_FALSE(Requests(c.write).empty());
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(c.name(C()), "NEWNAME");
    // A Latin-1 letter reaches the controller as its one byte and shows again as typed.
    Rename("\u00C4rger");
    ASSERT_TRUE(C().Rescan());
    // The typed letter is two bytes in UTF-8 (C3 84) and one byte, C4, here. The hex escape ends
    // before the r only because r is no hex digit; a following letter from a to f would be taken
    // into it.
    EXPECT_EQ(c.name(C()), "\xC4rger");
    // Rename returns the text shown at opening, so this checks the way back from Latin-1 to UTF-8;
    // the new name x itself is not looked at.
    EXPECT_EQ(Rename("x"), "\u00C4rger");
}

TEST_P(DriveNames, CancelWritesNothingAndLeavesTheTree) {
    const NameCase& c = GetParam();
    OpenLog();
    Choose(c.node);
    const int32_t selected = logDoc_->m_selected;
    ClearJournal();
    // Starts false and is set only inside the dialog, so the check below also fails if no dialog
    // opens.
    bool busy = false;
    dialogs_.Expect([&](CDialog& d) {
        busy = logDoc_->m_busy != 0;
        DialogDriver::PressCancel(d);
    });
    Send(c.command);
    EXPECT_TRUE(busy) << "no refresh while the dialog is open";
    EXPECT_TRUE(Requests(c.write).empty());
    EXPECT_EQ(logDoc_->m_selected, selected);
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// Test names may hold only letters, digits and underscores, so blanks and dots are dropped: "Log.
// Drive 7" becomes LogDrive7.
INSTANTIATE_TEST_SUITE_P(Kinds, DriveNames, ::testing::ValuesIn(kNameCases), [](const auto& paramInfo) {
    std::string name;
    for (const char* p = paramInfo.param.node; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

TEST(DriveNameText, ControllerTextIsLatin1WithoutALeadingBlank) {
    EXPECT_EQ(ControllerDriveName("HD0"), "HD0");
    EXPECT_EQ(ControllerDriveName("x y"), "x y");
    // U+00FF is the last character that fits in one byte; U+0100, refused below, is the first that
    // does not.
    EXPECT_EQ(ControllerDriveName("\u00FF"), "\xFF");
    EXPECT_EQ(ControllerDriveName(""), std::nullopt);
    EXPECT_EQ(ControllerDriveName(" x"), std::nullopt);
    EXPECT_EQ(ControllerDriveName("\u0100"), std::nullopt);
    // A lone C4 byte opens a two-byte UTF-8 sequence that never ends, so it is refused although C4
    // is a valid Latin-1 letter: the input must be UTF-8.
    EXPECT_EQ(ControllerDriveName("\xC4"), std::nullopt) << "not UTF-8";
}

TEST_F(LogArrayTest, NameCommandsFollowTheSelectedNode) {
    // The section header is part of the replaced text, so only host drive 2 becomes a cluster
    // drive.
    OpenEdited("default", {{"[host 0 2]\nbase = 7\n", "[host 0 2]\nbase = 7\ncluster_type = 1\n"}});
    struct Case {
        const char* node;
        bool host, array, logical;
    };
    const Case cases[] = {{"Host Drive 0", true, false, false},
                          {"Array Drive 1", false, true, false},
                          {"RAID1 Drive 5", false, true, false},
                          {"Log. Drive 7", false, false, true},
                          {"New Host Drive", false, false, false}};
    for (const Case& c : cases) {
        Choose(c.node);
        EXPECT_EQ(Enabled(ID_HOST_DRIVE_NAME), c.host) << c.node;
        EXPECT_EQ(Enabled(ID_ARRAY_DRIVE_NAME), c.array) << c.node;
        EXPECT_EQ(Enabled(ID_LOG_DRIVE_NAME), c.logical) << c.node;
    }
    // From firmware x.30 a cluster drive is named only where it is mounted.
    Choose("Host Drive 2");
    const model::CHostDrive& cluster = *logDoc_->HostDriveOf(*logDoc_->SelectedNode());
    // Makes sure the edit took effect; on an ordinary host drive the next check would say nothing
    // about the cluster rule.
    ASSERT_EQ(cluster.clusterType, 1);
    // The expected value comes from the model's own mount flag, so the test holds whether or not
    // the sample mounts the drive here.
    EXPECT_EQ(Enabled(ID_HOST_DRIVE_NAME), cluster.mountedHere != 0);
    // With no node selected, each name command has to be disabled and not look for a drive.
    logDoc_->m_selected = -1;
    EXPECT_FALSE(Enabled(ID_HOST_DRIVE_NAME));
    EXPECT_FALSE(Enabled(ID_ARRAY_DRIVE_NAME));
    EXPECT_FALSE(Enabled(ID_LOG_DRIVE_NAME));
}

// ---- parity verify, recalculation, progress ----

class ParityTest : public LogArrayTest {
protected:
    // Each edit is a pair of the text to find in the default machine and its replacement. The
    // edited machine is seeded once the virtual clock is set; without edits the opened one stays.
    void OpenVirtual(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
        OpenLog();
        std::string error;
        ASSERT_TRUE(sim::SetVirtualClock(kStart, &error)) << error;
        if (!edits.empty()) Reseed(Edited("default", edits));
        model::ArrayPolling().delay = std::chrono::milliseconds(1);
        // Console code that asks for the time now gets the simulator's, so it agrees with the jobs
        // that run on the virtual clock.
        SetClockHook([] { return time_t(sim::Now().value_or(0)); });
    }
    void TearDown() override {
        // The hook is not part of the fixture object, so it has to be removed here or later tests
        // would go on reading the simulator's clock.
        SetClockHook(nullptr);
        LogArrayTest::TearDown();
    }
    // Asks through a poll request, which starts and aborts nothing; the call's result is true
    // while a verify runs. Array 1 must exist, as the index found is used unchecked.
    bool VerifyRuns() {
        model::ProgressRecord poll;
        poll.mode = model::PROGRESS_POLL;
        return C().arrayDrives[size_t(C().FindArrayDrive(1))].ParityVerify(poll);
    }
    // The progress dialog as the command opens it: the caption, and whether the document
    // was busy meanwhile; `act` ends it.
    void ExpectProgress(std::function<void(CDialog&)> act, std::string* caption = nullptr, bool* busy = nullptr) {
        dialogs_.Expect([this, act, caption, busy](CDialog& d) {
            if (caption) *caption = d.GetWindowText();
            if (busy) *busy = logDoc_->m_busy != 0;
            act(d);
        });
    }
};

TEST_F(ParityTest, VerifyRunsToTheEndOnTheVirtualClock) {
    OpenVirtual();
    Choose("Array Drive 1");
    EXPECT_TRUE(Enabled(ID_ARRAY_PARITY_VERIFY));
    EXPECT_TRUE(Enabled(ID_ARRAY_RECALCULATE_PARITY));
    EXPECT_FALSE(Enabled(ID_ARRAY_PROGRESS)) << "nothing runs";
    std::string caption;
    bool busy = false, verifyDisabled = false, progressEnabled = false;
    ExpectProgress(
        [&](CDialog& d) {
            // Asked while the dialog is open, the only time the verify is sure to be running:
            // afterwards both commands are back to their idle state.
            verifyDisabled = !Enabled(ID_ARRAY_PARITY_VERIFY);
            progressEnabled = Enabled(ID_ARRAY_PROGRESS);
            // Moving the clock does not wake the dialog. A million seconds takes the verify past
            // its end, and the timer fired by hand makes the dialog poll, see that and close.
            ASSERT_TRUE(sim::AdvanceClock(1'000'000));
            d.FireTimer(PROGRESS_TIMER_ID);
            EXPECT_FALSE(d.IsOpen());
        },
        &caption, &busy);
    Send(ID_ARRAY_PARITY_VERIFY);
    EXPECT_EQ(caption, "Progress Information - Parity Verify");
    EXPECT_TRUE(busy) << "no refresh replaces the array while the dialog polls it";
    EXPECT_TRUE(verifyDisabled) << "a running verify disables the command";
    EXPECT_TRUE(progressEnabled);
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, GetMessageText("M5009"));
    EXPECT_EQ(boxes_.Boxes()[0].type & MB_ICONINFORMATION, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(logDoc_->m_busy, 0);
}

TEST_F(ParityTest, ParityFaultsEndTheVerifyWithM5010) {
    // The added section gives array 1 three parity faults. The verify still runs to its end as
    // above, and only the closing message differs.
    OpenVirtual({{"stripe = 256\n", "stripe = 256\n\n[array_state 0 1]\nparity_faults = 3\n"}});
    Choose("Array Drive 1");
    ASSERT_TRUE(Enabled(ID_ARRAY_PARITY_VERIFY));
    ExpectProgress([&](CDialog& d) {
        ASSERT_TRUE(sim::AdvanceClock(1'000'000));
        d.FireTimer(PROGRESS_TIMER_ID);
    });
    Send(ID_ARRAY_PARITY_VERIFY);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5010")});
}

TEST_F(ParityTest, CancelAbortsTheVerifyAndShowsM5011) {
    OpenVirtual();
    Choose("Array Drive 1");
    ExpectProgress([&](CDialog& d) {
        // The verify is already running when the handler is called, so clearing here drops its
        // start request and leaves what Cancel causes.
        ClearJournal();
        DialogDriver::PressCancel(d);
    });
    Send(ID_ARRAY_PARITY_VERIFY);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5011")});
    bool abortSent = false;
    // Start, poll and abort may share this request code, so each entry is searched for the abort
    // value in its first data byte; one match is enough.
    for (const sim::JournalEntry& e : Requests(kParityVerifyRequest))
        abortSent |= e.input.size() >= kData + 4 && e.input[kData] == kAbortCommand;
    EXPECT_TRUE(abortSent) << "the abort went to the controller";
    EXPECT_FALSE(VerifyRuns());
    EXPECT_TRUE(Enabled(ID_ARRAY_PARITY_VERIFY)) << "ready for the next one";
}

TEST_F(ParityTest, ProgressOfARunningVerifyAndItsCloseButton) {
    OpenVirtual();
    Choose("Array Drive 1");
    model::ProgressRecord start;
    start.mode = model::PROGRESS_START;
    // Started through the model and not by the command, so the menu states below must come from
    // the array itself and not from something the command remembered.
    ASSERT_TRUE(C().arrayDrives[size_t(C().FindArrayDrive(1))].ParityVerify(start));
    EXPECT_FALSE(Enabled(ID_ARRAY_PARITY_VERIFY));
    ASSERT_TRUE(Enabled(ID_ARRAY_PROGRESS));
    bool busy = false;
    // Close only dismisses the dialog, whereas Cancel in the test above aborts the verify and
    // brings up a message.
    ExpectProgress([](CDialog& d) { d.ClickButton(IDC_PROGRESS_CLOSE); }, nullptr, &busy);
    Send(ID_ARRAY_PROGRESS);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(boxes_.Boxes().empty()) << "closed: no result to tell";
    EXPECT_TRUE(VerifyRuns()) << "Close leaves the verify running";
}

TEST_F(ParityTest, RecalculateAsksFirstAndRebuildsTheTree) {
    OpenVirtual();
    Choose("Array Drive 1");
    boxes_.Answer(IDNO);
    ClearJournal();
    Send(ID_ARRAY_RECALCULATE_PARITY);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3009")});
    EXPECT_EQ(dialogs_.Seen().size(), 0u) << "No starts nothing";
    // The empty status is the starting point for the last check, where the same node has to show
    // the build.
    EXPECT_EQ(std::string(logDoc_->m_items[size_t(NodeTitled("Array Drive 1"))].status), "");

    Choose("Array Drive 1");
    // Drops the box of the No round; otherwise the question would be listed twice below.
    boxes_.Clear();
    boxes_.Answer(IDYES);
    std::string caption;
    ExpectProgress([](CDialog& d) { d.ClickButton(IDC_PROGRESS_CLOSE); }, &caption);
    Send(ID_ARRAY_RECALCULATE_PARITY);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3009")});
    EXPECT_EQ(caption.rfind("Progress Information - ", 0), 0u) << caption;
    // The node is looked up by title again because the rebuild may have moved it. Only the start
    // of the status is compared, as the text after it is left open.
    EXPECT_EQ(std::string(logDoc_->m_items[size_t(NodeTitled("Array Drive 1"))].status).rfind("Array Build", 0), 0u)
        << "the rebuilt tree shows the recalculation: " << logDoc_->m_items[size_t(NodeTitled("Array Drive 1"))].status;
}

TEST_F(ParityTest, ProgressOfABuildingRaid1Drive) {
    OpenVirtual();
    Choose("RAID1 Drive 5");
    EXPECT_FALSE(Enabled(ID_ARRAY_PROGRESS)) << "not building";
    EXPECT_FALSE(Enabled(ID_ARRAY_PARITY_VERIFY));
    std::string text = *sim::DumpMachine();
    // The header and its newline are 14 characters long, so the state line lands directly below
    // it, inside the section of logical drive 6.
    text.insert(text.find("[logical 0 6]\n") + 14, "state = 0x02\n");
    // The job names logical drive 6 while the node chosen is RAID1 Drive 5, so the progress has to
    // be found through the drive being built. The section goes in before the end mark.
    text.insert(text.find("\n[end]"), "\n[job 0 0]\nkind = mirror_build\ntarget = 6\nstart = " +
                                          std::to_string(kStart) + "\nseconds = 100\n");
    Reseed(text);
    Choose("RAID1 Drive 5");
    ASSERT_TRUE(Enabled(ID_ARRAY_PROGRESS));
    std::string caption, percent;
    bool busy = false;
    ExpectProgress(
        [&](CDialog& d) {
            // 40 of the job's 100 seconds give " 40 %", padded to three places. The further 70
            // make 110, past the end, so the second timer tick closes the dialog.
            ASSERT_TRUE(sim::AdvanceClock(40));
            d.FireTimer(PROGRESS_TIMER_ID);
            percent = d.GetDlgItemText(IDC_PROGRESS_PERCENT);
            ASSERT_TRUE(sim::AdvanceClock(70));
            d.FireTimer(PROGRESS_TIMER_ID);
        },
        &caption, &busy);
    Send(ID_ARRAY_PROGRESS);
    EXPECT_EQ(caption, "Progress Information - Mirror Build");
    EXPECT_EQ(percent, " 40 %");
    EXPECT_TRUE(busy);
    EXPECT_TRUE(boxes_.Boxes().empty()) << "a mirror build has no verify result";
}

TEST_F(ParityTest, OnlyReadyRaid4And5ArraysVerify) {
    struct Case {
        const char* what;
        std::string from, to;
        bool verify;
    };
    // Each edit changes either the level or the state of the ready RAID-5 array, so a disabled
    // command can be put down to that one value.
    const Case cases[] = {
        {"RAID-4", "level = 5\nstate = 4", "level = 4\nstate = 4", true},
        {"RAID-0", "level = 5\nstate = 4", "level = 0\nstate = 4", false},
        {"building", "level = 5\nstate = 4", "level = 5\nstate = 2", false},
        {"failed", "level = 5\nstate = 4", "level = 5\nstate = 6", false},
    };
    OpenVirtual();
    for (const Case& c : cases) {
        // Every case starts again from the unedited sample, so the changes do not add up. The node
        // is then chosen anew on the new machine.
        Reseed(Edited("default", {{c.from, c.to}}));
        Choose("Array Drive 1");
        EXPECT_EQ(Enabled(ID_ARRAY_PARITY_VERIFY), c.verify) << c.what;
        EXPECT_EQ(Enabled(ID_ARRAY_RECALCULATE_PARITY), c.verify) << c.what;
    }
}

TEST_F(LogArrayTest, ARaid10ArrayNeverVerifies) {
    OpenLog("enclosure_drives");
    Choose("Array Drive 1");
    EXPECT_FALSE(Enabled(ID_ARRAY_PARITY_VERIFY));
    EXPECT_FALSE(Enabled(ID_ARRAY_RECALCULATE_PARITY));
    // The name command being enabled shows that an array node really is selected, so the two
    // refusals above are due to the RAID level and not to a missing selection.
    EXPECT_TRUE(Enabled(ID_ARRAY_DRIVE_NAME));
}

}  // namespace
}  // namespace guiconsole
