// Add RAID1 Component, Remove RAID1 Component and Replace Drive of the logical window on the
// simulated machine: update rules, dialogs and boxes answered through the framework's seams,
// the requests in the journal and the configuration after a rescan.

#include <algorithm>
#include <string>
#include <vector>

#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/raid1_dialogs.h"
#include "guiconsole/logical/tests/drive_on_disk.h"
#include "guiconsole/logical/tests/log_window_fixture.h"
#include "guiconsole/logical/tests/raid1_fixture.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/drives/failed_component.h"
#include "simulator/event_api.h"

namespace guiconsole {
namespace {

using testing::CommandTestTools;
using namespace testing;

// Request codes in the form the journal helper Steps filters by and the simulator takes to choose
// the request that is to fail.
constexpr uint32_t kAddMember = 0x10, kRemoveMember = 0x11, kReplace = 0x10000018;
// The status the simulated firmware returns for a request made to fail; the tests expect its
// library text in a box.
constexpr uint16_t kRefused = 0xFFF3;

// The first string is searched in the sample and the second put in its place. Disk 1:2 carries
// drive 6, so RAID1 Drive 5 is left with drive 5 as its one ready member.
const std::pair<std::string, std::string> kMember6Building{"disks = 1:2\n", "disks = 1:2\nstate = 0x02\n"};
// Logical drive 7 and its host drive HD2 gone: disk 0:3 is free beside 0:5.
const std::pair<std::string, std::string> kNoDrive7{
    "\n[logical 0 7]\nkind = disk\ndisks = 0:3\nname = \"LD_007\"\nformat_reserve = yes\n", ""};
// The host drive is based on drive 7, so it goes whenever drive 7 goes. Taken out alone, it leaves
// drive 7 without a host drive.
const std::pair<std::string, std::string> kNoHost2{
    "\n[host 0 2]\nbase = 7\nname = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n", ""};
// The RAID-5 array failed: component 4 gone, or back again but marked failed.
const std::pair<std::string, std::string> kArrayFailed{"level = 5\nstate = 4\ncomponents = 1 2 3 4\n",
                                                       "level = 5\nstate = 6\ncomponents = 1 2 3 4\nmissing = 4\n"};
// Takes away the section of component 4 itself; it goes with the array edits that list 4 as
// missing, so that the array and the drives agree.
const std::pair<std::string, std::string> kNoDrive4{
    "\n[logical 0 4]\nkind = disk\ndisks = 1:1\nname = \"LD_004\"\nformat_reserve = yes\n", ""};
// Drive 4 stays in the configuration but is marked failed, for the case where the failed component
// is there again.
const std::pair<std::string, std::string> kDrive4Failed{"disks = 1:1\n", "disks = 1:1\nstate = 0x01\n"};
// The same array state as in kArrayFailed but without a missing entry, because drive 4 is still
// present.
const std::pair<std::string, std::string> kArrayFailedKeeping4{"level = 5\nstate = 4\n", "level = 5\nstate = 6\n"};
// The RAID-5 array left in the patch state without its component 4; or made a RAID-0 one.
const std::pair<std::string, std::string> kArrayPatchLosing4{
    "level = 5\nstate = 4\ncomponents = 1 2 3 4\n", "level = 5\nstate = 128\ncomponents = 1 2 3 4\nmissing = 4\n"};
const std::pair<std::string, std::string> kRaid0InPatchState{"level = 5\nstate = 4\n", "level = 0\nstate = 128\n"};
// RAID-1 drive 5 -> 6 -> 7, its third member the former single drive 7.
const std::vector<std::pair<std::string, std::string>> kThreeWayDrive{
    {"next = 6\nchain_count = 2", "next = 6\nchain_count = 3"},
    {"disks = 1:2\n", "disks = 1:2\nnext = 7\n"},
    {"\n[host 0 2]\nbase = 7\nname = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n", ""}};
// Requests of a state patch: the first goes to the disks of the components present, the second
// writes the array's record.
constexpr uint32_t kDevicePatch = 0x20000027, kWriteArrayRecord = 0x10000028;

// A test runs in a fixed order: OpenOn, SelectNode, then the answers for dialogs and boxes, then
// Send. The command runs its dialogs and boxes inside Send, so an answer queued later would come
// too late. Afterwards the boxes, the journal and the configuration are compared.
class Raid1Commands : public testing::LogWindowTest {
protected:
    // The machine is seeded before Start, so that the window opens on the edited configuration.
    // The journal is cleared last, so that Steps shows the requests of the command and not those
    // of opening the window.
    void OpenOn(const std::vector<std::pair<std::string, std::string>>& edits) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(CommandTestTools::Edited("default", edits), &error)) << error;
        Start({}, {});
        ShowLog();
        ASSERT_TRUE(sim::ClearJournal());
    }
    // Sets the selection directly, without a click. It is an index into the tree's items, so a
    // test selects again before a second command, as the tree may have been rebuilt.
    void SelectNode(const std::string& title) {
        logDoc_->m_selected = NodeTitled(title);
        ASSERT_GE(logDoc_->m_selected, 0) << title;
    }
    bool Enabled(UINT id) { return Frame().QueryCommandState(id).enabled; }
    // A disabled command gets through as well: AnotherFailedComponentGivesM5017 sends one and
    // reads the box its handler shows.
    void Send(UINT id) { EXPECT_TRUE(Frame().SendCommand(id, false)) << id; }
    // The texts in the order shown. Tests compare the whole list, so an unexpected extra box fails
    // them too.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const RecordedMessageBox& b : boxes_.Boxes()) out.push_back(b.text);
        return out;
    }
    // The dialog's entries, and the entries chosen (by their text's first line) before OK.
    void Choose(UINT list, const std::vector<std::string>& picks, std::vector<std::string>* seen = nullptr) {
        // The lambda runs later, inside Send, when the caller's list of picks may be gone; so it
        // captures copies. Of seen only the pointer is copied: the vector it points to must live
        // until Send returns.
        dialogs_.Expect([=](CDialog& d) {
            CListCtrl l;
            ASSERT_TRUE(l.Attach(d, list));
            for (int i = 0; i < l.GetItemCount(); ++i) {
                const std::string text = l.GetItemText(i, 0);
                // An entry is a title line followed by details, such as SCSI-B/5/0 and then the
                // disk's model. Only the title is recorded.
                if (seen) seen->push_back(text.substr(0, text.find('\n')));
                // The title must match as a whole, up to the line break or the end of the entry,
                // so a pick of Log. Drive 6 would not also take a Log. Drive 60.
                for (const std::string& p : picks)
                    if (text.rfind(p + "\n", 0) == 0 || text == p) l.SetItemState(i, true);
            }
            // OK is pressed even when no entry matched a pick, so a wrong pick shows up later, in
            // the boxes or requests.
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
    }
    // Returns what the journal holds, not what is expected: the bracket of a change and the given
    // work request, in the order sent and with repeats. Other requests are left out.
    std::vector<uint32_t> ChangeSteps(uint32_t work) {
        return Steps({kBeginChange, kEnterMaintenance, work, kLeaveMaintenance, kEndChange});
    }
    model::CController& C() { return *SelectedController; }
};

// A test name from a case's `what`: its letters and digits.
const auto CaseName = [](const auto& info) {
    // A parameterised test's name may hold no spaces or punctuation, so they are dropped: "RAID-1
    // drive, second disk" becomes RAID1driveseconddisk. Two cases of one table must still differ
    // after that.
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
};

// ---- update rules ----

struct AddRuleCase {
    const char* what;
    // Applied to the default sample by OpenOn; an empty list takes the sample as it is.
    std::vector<std::pair<std::string, std::string>> edits;
    const char* node;
    // Whether Add and Remove RAID1 Component are expected to be enabled for the node.
    bool add, remove;
};

// The rules depend on the node, not only on the drive: drive 5 offers neither command as a member
// but both as the RAID-1 drive. A building member blocks adding but not removing. For a cluster
// drive the build decides: 0x02210105 allows adding, 0x021E0105 does not.
const AddRuleCase kAddRules[] = {
    {"single drive", {}, "Log. Drive 7", true, false},
    {"RAID-1 member", {}, "Log. Drive 5", false, false},
    {"pool hot fix drive", {}, "Log. Drive 8", false, false},
    {"RAID-1 drive", {}, "RAID1 Drive 5", true, true},
    {"building member", {kMember6Building}, "RAID1 Drive 5", false, true},
    {"cluster drive, late build",
     {{"name = \"HD2\"", "name = \"HD2\"\ncluster_type = 1"}},
     "Log. Drive 7",
     true,
     false},
    {"cluster drive, early build",
     {{"name = \"HD2\"", "name = \"HD2\"\ncluster_type = 1"},
      {"firmware_build = 0x02210105", "firmware_build = 0x021E0105"}},
     "Log. Drive 7",
     false,
     false},
    {"array drive", {}, "Array Drive 1", false, false},
};

class AddRule : public Raid1Commands, public ::testing::WithParamInterface<AddRuleCase> {};

// Only the enabled state is asked; no command is sent, so no answers are queued.
TEST_P(AddRule, FollowsTheNode) {
    const AddRuleCase& c = GetParam();
    OpenOn(c.edits);
    SelectNode(c.node);
    EXPECT_EQ(Enabled(ID_ADD_RAID1_COMPONENT), c.add);
    EXPECT_EQ(Enabled(ID_REMOVE_RAID1_COMPONENT), c.remove);
}

INSTANTIATE_TEST_SUITE_P(Nodes, AddRule, ::testing::ValuesIn(kAddRules), CaseName);

// ---- Add RAID1 Component ----

TEST_F(Raid1Commands, ASingleDriveIsMirroredOntoTheChosenDisk) {
    // Drive 7 is a plain drive at first. The dialog picks the disk, M3008 asks for confirmation,
    // and the new RAID-1 drive keeps the number 7.
    OpenOn({});
    SelectNode("Log. Drive 7");
    std::vector<std::string> listed;
    Choose(IDC_ADD_RAID1_LIST, {"SCSI-B/5/0"}, &listed);
    boxes_.Answer(IDYES);
    Send(ID_ADD_RAID1_COMPONENT);
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_ADD_RAID1_COMPONENT});
    EXPECT_EQ(listed, std::vector<std::string>{"SCSI-B/5/0"}) << "the one free disk";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3008")});
    // Maintenance mode lies inside the change: it is entered after the change has begun and left
    // before it ends. The failure tests below expect the same closing steps.
    EXPECT_EQ(ChangeSteps(kAddMember),
              (std::vector<uint32_t>{kBeginChange, kEnterMaintenance, kAddMember, kLeaveMaintenance, kEndChange}));
    model::CMirrorDrive* m = MirrorDriveNumbered(C(), 7);
    ASSERT_NE(m, nullptr) << "a RAID-1 drive after the rescan";
    // The new member may still be building when the configuration is read, so ready and building
    // members are counted together.
    EXPECT_EQ(m->readyCount + m->buildingCount, 2);
    EXPECT_GE(NodeTitled("RAID1 Drive 7"), 0) << "the tree rebuilt";
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// Logical drive 7 left as a stopped change leaves the drive it made of a free disk: no host
// drive, named after its disk.
const std::vector<std::pair<std::string, std::string>> kDrive7LeftOver{kNoHost2,
                                                                       {"name = \"LD_007\"", "name = \"PD_A003\""}};
// The first line of the drive's entry in the dialogs; the tests look for it at the start of an
// entry.
const std::string kDrive7Entry = "Log. Drive 7 (left over)";

// The left-over drive is offered first and, chosen, becomes the new member without a drive
// built for it; the drive the command works on is never offered as left over.
TEST_F(Raid1Commands, ALeftOverDriveChosenBecomesTheNewMember) {
    OpenOn(kDrive7LeftOver);
    SelectNode("RAID1 Drive 5");
    std::vector<std::string> listed;
    std::string said;
    // Choose is not used here, because the test also reads the dialog's text and picks the entry
    // by its position, 0, to prove that the left-over drive comes first.
    dialogs_.Expect([&](CDialog& d) {
        said = d.GetDlgItemText(IDC_LEFT_OVER_TEXT);
        CListCtrl l;
        ASSERT_TRUE(l.Attach(d, IDC_ADD_RAID1_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i) listed.push_back(l.GetItemText(i, 0));
        // Guards the selection of entry 0; the same check follows Send, since an ASSERT in the
        // lambda ends only the lambda.
        ASSERT_FALSE(listed.empty());
        l.SetItemState(0, true);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    boxes_.Answer(IDYES);
    Send(ID_ADD_RAID1_COMPONENT);
    ASSERT_FALSE(listed.empty());
    // rfind with position 0 tests whether the entry starts with the text.
    EXPECT_EQ(listed.front().rfind(kDrive7Entry + "\n", 0), 0u) << listed.front();
    EXPECT_NE(said.find("a change that was stopped before it\nended may have left it"), std::string::npos) << said;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3008")});
    EXPECT_TRUE(Steps({kBuildDrive}).empty()) << "no drive built";
    model::CMirrorDrive* m = MirrorDriveNumbered(C(), 5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->logicalIndices.size(), 3u);
    // The members are kept as indices into logicalDrives, not as drive numbers, so number 7 is
    // turned into its index first. The three members are 5, 6 and 7.
    EXPECT_NE(std::find(m->logicalIndices.begin(), m->logicalIndices.end(), C().FindLogicalDrive(7)),
              m->logicalIndices.end());
}

TEST_F(Raid1Commands, TheLeftOverDriveItselfIsNotOfferedToItself) {
    OpenOn(kDrive7LeftOver);
    SelectNode("Log. Drive 7");
    // Drive 7 without its host drive still counts as a single drive that can be mirrored, so the
    // dialog does open for it; it must just not appear there as its own mirror.
    ASSERT_TRUE(Enabled(ID_ADD_RAID1_COMPONENT));
    std::vector<std::string> listed;
    dialogs_.Expect([&listed](CDialog& d) {
        CListCtrl l;
        ASSERT_TRUE(l.Attach(d, IDC_ADD_RAID1_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i) listed.push_back(l.GetItemText(i, 0));
        DialogDriver::PressCancel(d);
    });
    Send(ID_ADD_RAID1_COMPONENT);
    for (const std::string& e : listed) EXPECT_EQ(e.rfind(kDrive7Entry, 0), std::string::npos) << e;
}

// Remove Drive and Yes: the drive is gone and its disk is listed as free in its place.
TEST_F(Raid1Commands, ARemovedLeftOverDriveGivesItsDiskBackToTheList) {
    OpenOn(kDrive7LeftOver);
    SelectNode("RAID1 Drive 5");
    std::vector<std::string> before, after;
    bool removable = false;
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl l;
        ASSERT_TRUE(l.Attach(d, IDC_ADD_RAID1_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i) before.push_back(l.GetItemText(i, 0));
        ASSERT_FALSE(before.empty());
        // The entry is selected first, because the button acts on the selected entry and its
        // enabled state is read for that selection.
        l.SetItemState(0, true);
        removable = d.IsDlgItemEnabled(IDC_REMOVE_LEFT_OVER);
        // The removal runs inside this click, including its box M3007, which takes the Yes queued
        // before Send. The list is then read again from the same open dialog.
        d.ClickButton(IDC_REMOVE_LEFT_OVER);
        for (int i = 0; i < l.GetItemCount(); ++i) after.push_back(l.GetItemText(i, 0));
        // The dialog is cancelled, yet the drive stays removed: the removal does not wait for OK.
        DialogDriver::PressCancel(d);
    });
    boxes_.Answer(IDYES);
    Send(ID_ADD_RAID1_COMPONENT);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front().rfind(kDrive7Entry, 0), 0u);
    EXPECT_TRUE(removable);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3007")});
    EXPECT_LT(C().FindLogicalDrive(7), 0) << "drive 7 removed";
    // Disk 0:3, on which drive 7 stands, is SCSI-B/3/0 in the list. As long as the drive exists
    // the disk is not offered, so the count goes from 0 to 1.
    const auto disk = [](const std::string& e) { return e.rfind("SCSI-B/3/0\n", 0) == 0; };
    EXPECT_EQ(std::count_if(before.begin(), before.end(), disk), 0);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), disk), 1) << "its disk listed as free";
    EXPECT_EQ(
        std::count_if(after.begin(), after.end(), [](const std::string& e) { return e.rfind(kDrive7Entry, 0) == 0; }),
        0);
}

TEST_F(Raid1Commands, AMissingMemberAsksFirstAndNoEndsBeforeTheDialog) {
    OpenOn({kThreeWayMissing});
    SelectNode("RAID1 Drive 5");
    // No to the clean-up question ends the command: no dialog opens, no change is begun and the
    // missing member stays in the configuration.
    boxes_.Answer(IDNO);
    Send(ID_ADD_RAID1_COMPONENT);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3031")});
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(Steps({kBeginChange, kRemoveFailedMembers}).empty());
}

// Two boxes take their answers in the order queued: M3031 before the dialog, M3008 after it. The
// clean-up leaves the two-way drive with one member, so drive 5 goes on as a plain drive and the
// add has to make a new RAID-1 drive of it.
TEST_F(Raid1Commands, ACleanedTwoWayDriveGoesOnAsItsLogicalDrive) {
    OpenOn({kTwoWayMissing});
    SelectNode("RAID1 Drive 5");
    boxes_.Answer(IDYES);  // clean up
    Choose(IDC_ADD_RAID1_LIST, {"SCSI-B/5/0"});
    boxes_.Answer(IDYES);  // add
    Send(ID_ADD_RAID1_COMPONENT);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3031"), GetMessageText("M3008")}));
    // The failed member must be out before the new one is added.
    EXPECT_EQ(Steps({kRemoveFailedMembers, kAddMember}), (std::vector<uint32_t>{kRemoveFailedMembers, kAddMember}));
    model::CMirrorDrive* m = MirrorDriveNumbered(C(), 5);
    ASSERT_NE(m, nullptr) << "a new RAID-1 drive from the plain logical drive";
    EXPECT_EQ(m->missingCount, 0);
    EXPECT_EQ(m->readyCount + m->buildingCount, 2);
}

TEST_F(Raid1Commands, MoreDisksThanBuildersAreRefusedBeforeAnyChange) {
    // With drive 7 and its host drive gone, disks 0:3 and 0:5 are both free and two can be chosen.
    OpenOn({kNoDrive7, kNoHost2});
    SelectNode("RAID1 Drive 5");
    // Shortened in the loaded controller after the window is open: two chosen disks need two
    // builders and one is left.
    C().builders.resize(1);
    Choose(IDC_ADD_RAID1_LIST, {"SCSI-B/3/0", "SCSI-B/5/0"});
    boxes_.Answer(IDYES);
    Send(ID_ADD_RAID1_COMPONENT);
    // The shortage is reported after the confirmation but before the change begins, so there is
    // nothing to undo.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3008"),
                                                    *LibraryErrorText(model::AbsResult(model::ABS_NO_FREE_SPACE))}));
    EXPECT_TRUE(Steps({kBeginChange, kEnterMaintenance, kAddMember}).empty());
}

TEST_F(Raid1Commands, AFailedAddIsReportedAndTheChangeEnded) {
    OpenOn({});
    SelectNode("RAID1 Drive 5");
    Choose(IDC_ADD_RAID1_LIST, {"SCSI-B/5/0"});
    boxes_.Answer(IDYES);
    // Only the add request is refused. The requests around it succeed, which shows that the
    // command still leaves maintenance mode and ends the change after an error.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kAddMember, kRefused, 0));
    Send(ID_ADD_RAID1_COMPONENT);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3008"),
                                                    *LibraryErrorText(ctrlaccess::ControllerResult(kRefused))}));
    EXPECT_EQ(ChangeSteps(kAddMember),
              (std::vector<uint32_t>{kBeginChange, kEnterMaintenance, kAddMember, kLeaveMaintenance, kEndChange}));
    EXPECT_EQ(MirrorDriveNumbered(C(), 5)->readyCount, 2) << "nothing added";
}

// A join refused at its first or second new drive: the status shown, maintenance left, the
// change ended, the tree rebuilt with the new drives the join did not take.
struct FailedJoinCase {
    // Names the case; CaseName turns it into the test's name.
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* node;
    std::vector<std::string> disks;
    uint32_t joinsBefore;  // new drives that join before the refusal
    // 0 means that no RAID-1 drive may exist afterwards.
    uint16_t mirror;       // the RAID-1 drive afterwards, with its members
    int32_t members;
    int refusedTarget;  // the disk (channel 0) of the new drive refused
};

// In the second case the disks join in reverse device order: 0:5 first, which succeeds, then 0:3,
// which is refused. So members 5, 6 and the drive on 0:5 make 3, and the refused target is 3. In
// the first case the only join fails and drive 7 stays single.
const FailedJoinCase kFailedJoins[] = {
    {"single drive", {}, "Log. Drive 7", {"SCSI-B/5/0"}, 0, 0, 0, 5},
    {"RAID-1 drive, second disk", {kNoDrive7, kNoHost2}, "RAID1 Drive 5", {"SCSI-B/3/0", "SCSI-B/5/0"}, 1, 5, 3, 3},
};

class FailedJoin : public Raid1Commands, public ::testing::WithParamInterface<FailedJoinCase> {};

TEST_P(FailedJoin, ShowsTheDrivesStatusAndEndsTheChange) {
    const FailedJoinCase& t = GetParam();
    OpenOn(t.edits);
    SelectNode(t.node);
    Choose(IDC_ADD_RAID1_LIST, t.disks);
    boxes_.Answer(IDYES);
    // Lets the given number of add requests through and refuses the next one; with 0 the first is
    // refused.
    ASSERT_TRUE(sim::SetFirmwareStatusAfter(t.joinsBefore, kAddMember, kRefused, 0));
    Send(ID_ADD_RAID1_COMPONENT);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3008"),
                                                    *LibraryErrorText(ctrlaccess::ControllerResult(kRefused))}));
    std::vector<uint32_t> steps{kBeginChange, kEnterMaintenance};
    // The refused request is in the journal too. With one join before it the steps are begin,
    // enter, add, add, leave, end.
    steps.insert(steps.end(), t.joinsBefore + 1, kAddMember);
    steps.insert(steps.end(), {kLeaveMaintenance, kEndChange});
    EXPECT_EQ(ChangeSteps(kAddMember), steps);
    if (t.mirror) {
        const model::CMirrorDrive* m = MirrorDriveNumbered(C(), t.mirror);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->readyCount + m->buildingCount, t.members);
    } else {
        // The case without a RAID-1 drive works on drive 7, hence the fixed number.
        EXPECT_EQ(C().FindMirrorDrive(7), -1) << "nothing mirrored";
    }
    // The refused new drive (the disks join in list order, the later device first) stands on
    // its own in the rebuilt tree.
    const int32_t refused = testing::DriveOnDisk(C(), 0, t.refusedTarget);
    ASSERT_GE(refused, 0);
    // The drive was made for the join before it was refused, and it is kept: it belongs to no
    // RAID-1 drive and has a node of its own.
    EXPECT_EQ(LogicalDriveNumbered(C(), uint16_t(refused))->mirrorIndex, -1);
    EXPECT_GE(NodeTitled("Log. Drive " + std::to_string(refused)), 0);
    EXPECT_EQ(logDoc_->m_busy, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedJoin, ::testing::ValuesIn(kFailedJoins), CaseName);

// ---- Remove RAID1 Component ----

TEST_F(Raid1Commands, TheMemberLeavesTheDrive) {
    OpenOn({});
    SelectNode("RAID1 Drive 5");
    std::vector<std::string> listed;
    Choose(IDC_REMOVE_RAID1_LIST, {"Log. Drive 6"}, &listed);
    boxes_.Answer(IDYES);
    Send(ID_REMOVE_RAID1_COMPONENT);
    // Both members are listed, the first one included; which of them may leave is decided after
    // the choice.
    EXPECT_EQ(listed, (std::vector<std::string>{"Log. Drive 5", "Log. Drive 6"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3007")});
    EXPECT_EQ(ChangeSteps(kRemoveMember),
              (std::vector<uint32_t>{kBeginChange, kEnterMaintenance, kRemoveMember, kLeaveMaintenance, kEndChange}));
    // A RAID-1 drive of two that loses one member is no RAID-1 drive any more, so number 5 is not
    // found among them.
    EXPECT_EQ(C().FindMirrorDrive(5), -1) << "a single drive again";
}

TEST_F(Raid1Commands, TheOnlyReadyMemberFirstShowsM5023AndChangesNothing) {
    OpenOn({kMember6Building});
    SelectNode("RAID1 Drive 5");
    // Drive 6 is still building, so drive 5 holds the only complete data. The command refuses
    // after M3007 was answered with Yes and before any change begins.
    Choose(IDC_REMOVE_RAID1_LIST, {"Log. Drive 5"});
    boxes_.Answer(IDYES);
    Send(ID_REMOVE_RAID1_COMPONENT);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3007"), GetMessageText("M5023")}));
    // The second box only informs: it has an OK button and the warning sign, and asks nothing.
    EXPECT_EQ(boxes_.Boxes()[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_TRUE(Steps({kBeginChange, kEnterMaintenance}).empty());
}

TEST_F(Raid1Commands, WhenTheSecondRemovalFailsTheFirstStaysDone) {
    OpenOn(kThreeWayDrive);
    SelectNode("RAID1 Drive 5");
    const model::CDevice& disk6 = C().devices[size_t(LogicalDriveNumbered(C(), 6)->members.front())];
    // Copied before the command, because it reads the configuration again and the reference may
    // then no longer be valid. The disk is found later by its place.
    const int32_t channel6 = disk6.channel, target6 = disk6.targetId;
    std::vector<std::string> listed;
    Choose(IDC_REMOVE_RAID1_LIST, {"Log. Drive 6", "Log. Drive 7"}, &listed);
    boxes_.Answer(IDYES);
    // The first removal, of drive 6, goes through and the second, of drive 7, is refused.
    ASSERT_TRUE(sim::SetFirmwareStatusAfter(1, kRemoveMember, kRefused, 0));
    Send(ID_REMOVE_RAID1_COMPONENT);
    EXPECT_EQ(listed, (std::vector<std::string>{"Log. Drive 5", "Log. Drive 6", "Log. Drive 7"}));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3007"),
                                                    *LibraryErrorText(ctrlaccess::ControllerResult(kRefused))}));
    // Both removals run inside one change, and the refused one is in the journal as well. The
    // change is closed once, at the end.
    EXPECT_EQ(ChangeSteps(kRemoveMember), (std::vector<uint32_t>{kBeginChange, kEnterMaintenance, kRemoveMember,
                                                                 kRemoveMember, kLeaveMaintenance, kEndChange}));
    const model::CMirrorDrive* m = MirrorDriveNumbered(C(), 5);
    ASSERT_NE(m, nullptr);
    std::vector<uint16_t> members;
    for (const int32_t l : m->logicalIndices) members.push_back(C().logicalDrives[size_t(l)].number);
    // The first removal is not taken back when the second fails.
    EXPECT_EQ(members, (std::vector<uint16_t>{5, 7})) << "drive 6 left, drive 7 stayed";
    const int32_t freed = C().FindDevice(channel6, target6, 0);
    ASSERT_GE(freed, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(freed)])) << "drive 6 removed, its disk free";
    EXPECT_GE(NodeTitled("RAID1 Drive 5"), 0) << "the tree rebuilt";
    // The removed member does not go on as a drive of its own: drive 6 is deleted, so the tree has
    // no node for it.
    EXPECT_LT(NodeTitled("Log. Drive 6"), 0);
    EXPECT_EQ(logDoc_->m_busy, 0);
}

TEST_F(Raid1Commands, TheDialogListsOnlyTheMembersLeftAfterTheCleanup) {
    OpenOn({kThreeWayMissing});
    SelectNode("RAID1 Drive 5");
    // Yes to the clean-up of the missing member, which runs before the dialog is filled.
    boxes_.Answer(IDYES);
    std::vector<std::string> listed;
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl l;
        ASSERT_TRUE(l.Attach(d, IDC_REMOVE_RAID1_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i) listed.push_back(l.GetItemText(i, 0));
        DialogDriver::PressCancel(d);
    });
    Send(ID_REMOVE_RAID1_COMPONENT);
    EXPECT_EQ(listed, (std::vector<std::string>{"Log. Drive 5", "Log. Drive 6"}));
    // The dialog was cancelled, yet the missing member is gone: the clean-up is a step of its own.
    EXPECT_EQ(MirrorDriveNumbered(C(), 5)->missingCount, 0);
}

// ---- Replace Drive ----

// The state patch is looked for in maintenance mode first (the own component failed), then
// the replacement runs inside the change.
const std::vector<uint32_t> kPatchThenReplace{kEnterMaintenance, kLeaveMaintenance, kBeginChange, kEnterMaintenance,
                                              kReplace,          kLeaveMaintenance, kEndChange};

TEST_F(Raid1Commands, AReadyArrayOpensTheDialogForAnyComponent) {
    OpenOn({});
    // Drives 1 and 3 are components of a ready array. Both dialogs are cancelled, so the second
    // round finds the array unchanged.
    for (const char* node : {"Log. Drive 1", "Log. Drive 3"}) {
        SelectNode(node);
        EXPECT_TRUE(Enabled(ID_REPLACE_DRIVE)) << node;
        dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
        Send(ID_REPLACE_DRIVE);
    }
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_REPLACE_DRIVE, IDD_REPLACE_DRIVE}));
    EXPECT_TRUE(boxes_.Boxes().empty());
    // None of these is an array component: a single drive, the pool hot fix drive, a RAID-1 member
    // and the RAID-1 drive itself.
    for (const char* node : {"Log. Drive 7", "Log. Drive 8", "Log. Drive 5", "RAID1 Drive 5"}) {
        SelectNode(node);
        EXPECT_FALSE(Enabled(ID_REPLACE_DRIVE)) << node;
    }
}

TEST_F(Raid1Commands, AnotherFailedComponentGivesM5017) {
    OpenOn({kArrayFailed, kNoDrive4});
    SelectNode("Log. Drive 2");
    EXPECT_FALSE(Enabled(ID_REPLACE_DRIVE)) << "a failed array: only its failed component";
    // Sent although it is disabled: the handler checks again by itself and explains the refusal
    // with M5017.
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5017")});
    EXPECT_TRUE(dialogs_.Seen().empty());
}

TEST_F(Raid1Commands, TheFailedComponentBackAgainIsOfferedItsPlace) {
    OpenOn({kArrayFailedKeeping4, kDrive4Failed});
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(Enabled(ID_REPLACE_DRIVE));
    // First round: No to the offer M3025 does not end the command but goes on to the ordinary
    // replacement dialog.
    boxes_.Answer(IDNO);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3025")});
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_REPLACE_DRIVE}) << "No opens the dialog";

    // Second round on the same array, which the cancelled dialog left as it was. Only the boxes
    // are cleared; the list of dialogs seen keeps its one entry, so a size of 1 below means that
    // no further dialog opened.
    boxes_.Clear();
    boxes_.Answer(IDYES);
    SelectNode("Log. Drive 4");
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3025")});
    EXPECT_EQ(dialogs_.Seen().size(), 1u) << "Yes patches and ends";
    // The state is read back from the machine, to show that the patch reached the controller and
    // not just the loaded objects.
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(ArrayDriveNumbered(C(), 1)->record.state(), model::ARRAY_STATE_REBUILD);
}

// The lost component offers the patch to "FAIL": Yes patches it in maintenance mode alone and
// ends; No opens the dialog and leaves the state.
TEST_F(Raid1Commands, ALostComponentOffersFailAndYesPatches) {
    OpenOn({kArrayPatchLosing4, kNoDrive4});
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(Enabled(ID_REPLACE_DRIVE));
    CString question;
    // M3015 is a format text that takes the name of the state offered; the whole question is
    // compared, so the state offered is checked with it.
    question.Format(GetMessageText("M3015"), "FAIL");
    boxes_.Answer(IDNO);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(question)});
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_REPLACE_DRIVE}) << "No opens the dialog";
    // No must not write the array's record, whatever the dialog does afterwards.
    EXPECT_TRUE(Steps({kWriteArrayRecord}).empty());

    boxes_.Clear();
    // Cleared between the rounds, so that the steps below belong to the Yes round alone.
    ASSERT_TRUE(sim::ClearJournal());
    boxes_.Answer(IDYES);
    SelectNode("Log. Drive 4");
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(question)}) << "no error";
    EXPECT_EQ(dialogs_.Seen().size(), 1u) << "Yes patches and ends";
    // The filter also asks for the begin and end of a change. That they are absent from the result
    // proves that the patch runs in maintenance mode without a change around it.
    EXPECT_EQ(Steps({kBeginChange, kEnterMaintenance, kWriteArrayRecord, kLeaveMaintenance, kEndChange}),
              (std::vector<uint32_t>{kEnterMaintenance, kWriteArrayRecord, kLeaveMaintenance}));
    EXPECT_FALSE(Steps({kDevicePatch}).empty()) << "the disks of the components there were patched";
    EXPECT_NE(C().flags & model::CONTROLLER_CONFIG_CHANGED, 0u);
    EXPECT_EQ(logDoc_->m_busy, 0);
    ASSERT_TRUE(C().Rescan());
    const model::CArrayDrive* a = ArrayDriveNumbered(C(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->record.state(), model::ARRAY_STATE_FAIL);
    // Component states are counted from 0, so 3 is the fourth entry, that of drive 4. A value
    // other than 0 means that the component is not in order.
    EXPECT_NE(a->record.ComponentState(3), 0) << "component 4 is still gone";
}

// A RAID-0 array in the patch state can only become ready; Ctrl+F2 offers it.
TEST_F(Raid1Commands, CtrlF2PatchesARaid0ArrayReady) {
    OpenOn({kRaid0InPatchState});
    SelectNode("Array Drive 1");
    boxes_.Answer(IDYES);
    // The handler behind Ctrl+F2 is called directly, without a key press.
    logDoc_->OnPatchArrayState();
    CString question;
    question.Format(GetMessageText("M3015"), "READY");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(question)});
    EXPECT_EQ(Steps({kEnterMaintenance, kWriteArrayRecord, kLeaveMaintenance}),
              (std::vector<uint32_t>{kEnterMaintenance, kWriteArrayRecord, kLeaveMaintenance}));
    EXPECT_GE(NodeTitled("Array Drive 1"), 0);
    EXPECT_EQ(logDoc_->m_busy, 0);
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(ArrayDriveNumbered(C(), 1)->record.state(), model::ARRAY_STATE_READY);
}

// Maintenance mode refused to end after the state was patched: the refusal is shown after the
// question, through Ctrl+F2 and through Replace Drive, and the patch stands.
struct PatchLeaveCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* node;
    UINT command;  // 0: Ctrl+F2
    // The word put into M3015 for the state offered.
    const char* state;
    // The array state expected after a rescan.
    int patched;
};
// Found by the test framework when it prints a parameter, so a failure shows the case's name
// instead of the bytes of the struct.
void PrintTo(const PatchLeaveCase& k, std::ostream* out) { *out << k.what; }
class RefusedLeaveAfterAPatch : public Raid1Commands, public ::testing::WithParamInterface<PatchLeaveCase> {};

TEST_P(RefusedLeaveAfterAPatch, IsShownAndThePatchStands) {
    const PatchLeaveCase& k = GetParam();
    OpenOn(k.edits);
    SelectNode(k.node);
    boxes_.Answer(IDYES);
    // Only the next request to leave maintenance mode is refused. The patch has been written by
    // then, so the error must not be taken as a sign that it failed.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kLeaveMaintenance, kFailed, 0));
    if (k.command == 0) logDoc_->OnPatchArrayState();
    else Send(k.command);
    CString question;
    question.Format(GetMessageText("M3015"), k.state);
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{std::string(question),
                                        LibraryErrorText(ctrlaccess::ControllerResult(kFailed)).value_or("")}));
    // The ReplaceDrive case opens no dialog even though leaving failed: once patched, the command
    // does not go on to the replacement.
    EXPECT_TRUE(dialogs_.Seen().empty()) << "the patch ends the command";
    EXPECT_EQ(logDoc_->m_busy, 0);
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(ArrayDriveNumbered(C(), 1)->record.state(), k.patched) << "the patch stands";
}

INSTANTIATE_TEST_SUITE_P(Commands, RefusedLeaveAfterAPatch,
                         ::testing::Values(
                             PatchLeaveCase{
                                 "CtrlF2", {kRaid0InPatchState}, "Array Drive 1", 0, "READY", model::ARRAY_STATE_READY},
                             PatchLeaveCase{"ReplaceDrive",
                                            {kArrayPatchLosing4, kNoDrive4},
                                            "Log. Drive 4",
                                            ID_REPLACE_DRIVE,
                                            "FAIL",
                                            model::ARRAY_STATE_FAIL}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

TEST_F(Raid1Commands, TheFirstChosenDiskReplacesTheMissingComponent) {
    OpenOn({kArrayFailed, kNoDrive4, kNoDrive7, kNoHost2});
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(Enabled(ID_REPLACE_DRIVE));
    std::vector<std::string> listed;
    // The order of the picks does not count. The command takes the chosen entries in list order,
    // so 0:5 comes before 0:3.
    Choose(IDC_REPLACE_DRIVE_LIST, {"SCSI-B/3/0", "SCSI-B/5/0"}, &listed);
    boxes_.Answer(IDYES);
    Send(ID_REPLACE_DRIVE);
    // SCSI-A/1/0 is disk 1:1, free because drive 4 was taken out of the sample; the other two are
    // disks 0:5 and 0:3.
    EXPECT_EQ(listed, (std::vector<std::string>{"SCSI-A/1/0", "SCSI-B/5/0", "SCSI-B/3/0"})) << "reverse device order";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3008")}) << "no state to patch: nothing asked";
    // The first enter and leave pair is the search for a state to patch. It finds none here, so no
    // question is asked and the replacement follows in a change of its own.
    EXPECT_EQ(ChangeSteps(kReplace), kPatchThenReplace);
    const model::CArrayDrive* a = ArrayDriveNumbered(C(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->record.state(), model::ARRAY_STATE_REBUILD);
    // Only the first chosen disk (0:5, listed before 0:3) joined; 0:3 stays free.
    const int32_t spare = C().FindDevice(0, 3, 0);
    ASSERT_GE(spare, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(spare)]));
}

// A left-over drive chosen with a disk takes the missing component's place, as the first
// chosen; no drive is built and the disk stays free.
TEST_F(Raid1Commands, ALeftOverDriveChosenReplacesTheMissingComponent) {
    // All edits work on different sections, so the array's and drive 7's can simply be joined into
    // one list.
    std::vector<std::pair<std::string, std::string>> edits{kArrayFailed, kNoDrive4};
    edits.insert(edits.end(), kDrive7LeftOver.begin(), kDrive7LeftOver.end());
    OpenOn(edits);
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(Enabled(ID_REPLACE_DRIVE));
    std::vector<std::string> listed;
    std::string said;
    dialogs_.Expect([&](CDialog& d) {
        said = d.GetDlgItemText(IDC_LEFT_OVER_TEXT);
        CListCtrl l;
        ASSERT_TRUE(l.Attach(d, IDC_REPLACE_DRIVE_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i) {
            const std::string text = l.GetItemText(i, 0);
            listed.push_back(text.substr(0, text.find('\n')));
            // Both entries are chosen on purpose. The left-over drive stands first in the list and
            // takes the place; disk 0:5 after it must stay untouched.
            if (listed.back() == kDrive7Entry || listed.back() == "SCSI-B/5/0") l.SetItemState(i, true);
        }
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    boxes_.Answer(IDYES);
    Send(ID_REPLACE_DRIVE);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front(), kDrive7Entry);
    EXPECT_NE(said.find("a change that was stopped before it\nended may have left it"), std::string::npos) << said;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3008")});
    EXPECT_TRUE(Steps({kBuildDrive}).empty()) << "no drive built";
    const model::CArrayDrive* a = ArrayDriveNumbered(C(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->record.state(), model::ARRAY_STATE_REBUILD);
    // As the members are indices, drive 7 is looked up anew in the rescanned controller before it
    // is searched among the components.
    EXPECT_NE(std::find(a->logicalIndices.begin(), a->logicalIndices.end(), C().FindLogicalDrive(7)),
              a->logicalIndices.end());
    const int32_t spare = C().FindDevice(0, 5, 0);
    ASSERT_GE(spare, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(spare)])) << "the disk chosen after it stays free";
}

// The pool hot fix drive takes the failed component's place before the command or while the
// dialog is open: the array is read again before the dialog and right before the replacement,
// the user reads what happened, nothing is changed and the tree shows the array as it is now.
class HotFixTakeOver : public Raid1Commands, public ::testing::WithParamInterface<bool> {};

TEST_P(HotFixTakeOver, LeavesTheArrayAloneAndSaysSo) {
    // Another disk fails (the disk of drive 7); the firmware then lets pool hot fix drive 8
    // stand in for the failed component.
    const auto takeOver = [] {
        std::string error;
        ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 3, &error).has_value()) << error;
        // The failure alone only makes the takeover due; it runs when the simulated clock moves
        // on. AHotFixTakeoverThatIsDueIsSaidBeforeTheDialog leaves this step out to test the time
        // between.
        ASSERT_TRUE(sim::AdvanceClock(8));
    };
    const std::string said = "The failed drive was already replaced by a hot fix drive!";
    const bool duringDialog = GetParam();
    OpenOn({kArrayFailed, kNoDrive4});
    // Set before the failure, so that the clock stands at a known value when the takeover becomes
    // due.
    ASSERT_TRUE(sim::SetVirtualClock(2'000'000));
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(Enabled(ID_REPLACE_DRIVE));
    // Lets the array use the pool's hot fix drive; without this access drive 8 would not stand in
    // for its component.
    ASSERT_TRUE(ArrayDriveNumbered(C(), 1)->SetHotFixPoolAccess(true));
    if (duringDialog) {
        dialogs_.Expect([&](CDialog& d) {
            CListCtrl l;
            ASSERT_TRUE(l.Attach(d, IDC_REPLACE_DRIVE_LIST));
            for (int i = 0; i < l.GetItemCount(); ++i)
                if (l.GetItemText(i, 0).rfind("SCSI-B/5/0\n", 0) == 0) l.SetItemState(i, true);
            // The disk is already selected when the array changes under the open dialog, and OK
            // then confirms a choice made for the old state. The command has to notice that by
            // reading the array again.
            takeOver();
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        boxes_.Answer(IDYES);
    } else {
        takeOver();
    }
    // In the case before the command the takeover has already run, so its requests are cleared
    // away and the journal covers the command alone.
    ASSERT_TRUE(sim::ClearJournal());
    Send(ID_REPLACE_DRIVE);
    // Before the command the user sees only the explanation. During the dialog the confirmation
    // M3008 comes first, because the array is read again after the answer.
    const std::vector<std::string> expected =
        duringDialog ? std::vector<std::string>{GetMessageText("M3008"), said} : std::vector<std::string>{said};
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(dialogs_.Seen().size(), duringDialog ? 1u : 0u) << "the dialog after the words";
    EXPECT_TRUE(Steps({kReplace}).empty()) << "no replace request";
    const int32_t chosen = C().FindDevice(0, 5, 0);
    ASSERT_GE(chosen, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(chosen)])) << "the chosen disk stays free";
    int32_t index = -1;
    // Asks whether component 4 of array 1 still counts as failed; drive 8 has its place now, so
    // the answer must be no.
    EXPECT_FALSE(model::IsFailedComponent(C(), 1, 4, index));
    const model::CArrayDrive* a = ArrayDriveNumbered(C(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->record.state(), model::ARRAY_STATE_REBUILD) << "the hot fix drive is rebuilt";
    EXPECT_LT(NodeTitled("Log. Drive 4"), 0) << "the tree shows the rescanned array";
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// The parameter is a bool, so the names are given here instead of through CaseName.
INSTANTIATE_TEST_SUITE_P(When, HotFixTakeOver, ::testing::Values(false, true), [](const auto& paramInfo) {
    return paramInfo.param ? "WhileTheDialogIsOpen" : "BeforeTheCommand";
});

// The takeover is due but not yet done (the firmware holds the rebuild onto the hot fix drive
// and refuses any other change meanwhile): the user reads that a hot fix drive is taking the
// place, before any question or dialog, and nothing is made or changed; once the takeover has
// run the array is rebuilt on that drive.
TEST_F(Raid1Commands, AHotFixTakeoverThatIsDueIsSaidBeforeTheDialog) {
    OpenOn({kArrayFailed, kNoDrive4});
    ASSERT_TRUE(sim::SetVirtualClock(2'000'000));
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(ArrayDriveNumbered(C(), 1)->SetHotFixPoolAccess(true));
    std::string error;
    // The clock is not moved on after the failure, so the takeover is due but has not run when the
    // command is sent.
    ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 3, &error).has_value()) << error;
    ASSERT_TRUE(sim::ClearJournal());
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Hot fix drive 8 is taking the failed drive's place!\nThe array will be rebuilt on it."});
    EXPECT_TRUE(dialogs_.Seen().empty()) << "no dialog after the words";
    // Maintenance mode is in the filter too: not even the search for a state to patch is made,
    // which would otherwise be the first step.
    EXPECT_TRUE(Steps({kReplace, kBuildDrive, kEnterMaintenance}).empty()) << "nothing made or changed";
    const int32_t free = C().FindDevice(0, 5, 0);
    ASSERT_GE(free, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(free)]));
    EXPECT_EQ(logDoc_->m_busy, 0);
    // Now the takeover runs, and the rescan must show what the box announced: the array rebuilding
    // with drive 8 among its components.
    ASSERT_TRUE(sim::AdvanceClock(8));
    ASSERT_TRUE(C().Rescan());
    const model::CArrayDrive* a = ArrayDriveNumbered(C(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->record.state(), model::ARRAY_STATE_REBUILD) << "the words were right";
    EXPECT_NE(std::find(a->logicalIndices.begin(), a->logicalIndices.end(), C().FindLogicalDrive(8)),
              a->logicalIndices.end());
}

// Another program put drive 7 in the failed component's place while the dialog was open: the
// words say that the array changed (no hot fix drive took the place), nothing is replaced.
TEST_F(Raid1Commands, AnotherProgramsReplacementLeavesTheArrayAloneAndSaysSo) {
    // Drive 7 loses its host drive, so that the simulated machine can take it as a component later
    // on.
    OpenOn({kArrayFailed, kNoDrive4, kNoHost2});
    SelectNode("Log. Drive 4");
    ASSERT_TRUE(Enabled(ID_REPLACE_DRIVE));
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl l;
        ASSERT_TRUE(l.Attach(d, IDC_REPLACE_DRIVE_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i)
            if (l.GetItemText(i, 0).rfind("SCSI-B/5/0\n", 0) == 0) l.SetItemState(i, true);
        std::string error;
        auto text = sim::DumpMachine(&error);
        ASSERT_TRUE(text) << error;
        // The edits turn the failed array into one that is rebuilding: state 6 becomes 8,
        // component 4 becomes 7 and the missing entry goes.
        for (const auto& [from, to] :
             std::vector<std::pair<std::string, std::string>>{{"state = 6\n", "state = 8\n"},
                                                              {"components = 1 2 3 4\n", "components = 1 2 3 7\n"},
                                                              {"missing = 4\n", ""}}) {
            // The search starts at the section of array 1, so that a line of the same wording in
            // an earlier section is not changed. If the section is absent the result is npos as
            // well and the check below fails.
            const size_t at = text->find(from, text->find("[array 0 1]"));
            ASSERT_NE(at, std::string::npos) << from << *text;
            text->replace(at, from.size(), to);
        }
        // The whole machine is replaced while the dialog is open, which stands for the other
        // program. The loaded controller objects still show the old array until the command reads
        // them again.
        ASSERT_TRUE(sim::SeedMachineText(*text, &error)) << error;
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    boxes_.Answer(IDYES);
    ASSERT_TRUE(sim::ClearJournal());
    Send(ID_REPLACE_DRIVE);
    // The text differs from that of a hot fix takeover, since component 4 was replaced by drive 7
    // and not by a hot fix drive.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              GetMessageText("M3008"),
                              "The array drive was changed meanwhile:\nthe drive is no longer its failed component!"}));
    EXPECT_TRUE(Steps({kReplace}).empty()) << "no replace request";
    const int32_t chosen = C().FindDevice(0, 5, 0);
    ASSERT_GE(chosen, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(chosen)])) << "the chosen disk stays free";
    EXPECT_LT(NodeTitled("Log. Drive 4"), 0) << "the tree shows the rescanned array";
}

TEST_F(Raid1Commands, AFailedReplacementIsReportedAndTheChangeEnded) {
    OpenOn({kArrayFailed, kNoDrive4});
    SelectNode("Log. Drive 4");
    Choose(IDC_REPLACE_DRIVE_LIST, {"SCSI-B/5/0"});
    boxes_.Answer(IDYES);
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kReplace, kRefused, 0));
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3008"),
                                                    *LibraryErrorText(ctrlaccess::ControllerResult(kRefused))}));
    // The refused replacement is followed by the same closing steps as a successful one.
    EXPECT_EQ(ChangeSteps(kReplace), kPatchThenReplace);
    // The array keeps the state it had before the command.
    EXPECT_EQ(ArrayDriveNumbered(C(), 1)->record.state(), model::ARRAY_STATE_FAIL);
    // The drive made from the chosen disk for it is removed again: the disk is free as before.
    const int32_t chosen = C().FindDevice(0, 5, 0);
    ASSERT_GE(chosen, 0);
    EXPECT_TRUE(IsFreeDisk(C().devices[size_t(chosen)])) << "the chosen disk is free again";
    EXPECT_LT(testing::DriveOnDisk(C(), 0, 5), 0) << "no drive stands on it";
}

TEST_F(Raid1Commands, CtrlF2OnAnUnpatchableArrayDoesNothingVisible) {
    OpenOn({});
    SelectNode("Array Drive 1");
    // The number of tree items and the selection are compared to show that the command returned
    // without rebuilding the tree.
    const auto items = logDoc_->m_items.Count();
    logDoc_->OnPatchArrayState();
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_EQ(logDoc_->m_items.Count(), items);
    EXPECT_GE(logDoc_->m_selected, 0) << "no rebuild";
}

// ---- the free disks offered ----

// Disk 0:5 with a capacity relative to the component's and its initialisation, against the
// dialog of each command.
struct CandidateCase {
    // Chooses the dialog: Replace Drive if true, Add RAID1 Component if false.
    bool replace;
    int64_t beyond;  // sectors above the component's capacity
    bool initialised;
    // Whether disk 0:5 is expected in the list.
    bool listed;
};

class Candidates : public Raid1Commands, public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(Candidates, NeedTheComponentsCapacityLessTheReplacementShortfall) {
    const CandidateCase& c = GetParam();
    OpenOn({});
    // Drive 7 gives the capacity that the component needs; the disk's capacity is set relative to
    // it.
    const uint32_t component = LogicalDriveNumbered(C(), 7)->record.capacity();
    const int32_t disk = C().FindDevice(0, 5, 0);
    ASSERT_GE(disk, 0);
    model::CDevice& d = C().devices[size_t(disk)];
    // The sum is made in signed 64 bits, since the offset can be negative, and then stored as the
    // 32-bit capacity at offset 40. Only the loaded device is changed, not the simulated disk.
    d.params.SetU32(40, uint32_t(int64_t{component} + c.beyond));
    // Offset 47 holds whether the disk is initialised. A disk that is not must have room for the
    // initialisation on top.
    d.params.SetU8(47, c.initialised ? 1 : 0);
    std::vector<std::string> listed;
    dialogs_.Expect([&](CDialog& dlg) {
        CListCtrl l;
        ASSERT_TRUE(l.Attach(dlg, c.replace ? IDC_REPLACE_DRIVE_LIST : IDC_ADD_RAID1_LIST));
        for (int i = 0; i < l.GetItemCount(); ++i) listed.push_back(l.GetItemText(i, 0));
        // An empty list passes with 0, as the cases that list nothing have no first entry to ask.
        EXPECT_EQ(l.GetItemCount() ? l.GetItemImage(0) : 0, 0);
        DialogDriver::PressCancel(dlg);
    });
    CReplaceDriveDlg replace;
    CAddRaid1ComponentDlg add;
    // Both dialogs derive from the same base, so the least capacity is set and the dialog run in
    // one place. The dialog is opened directly, without the command around it.
    CFreeDiskDlg& dialog = c.replace ? static_cast<CFreeDiskDlg&>(replace) : add;
    dialog.m_minCapacity = component;
    dialog.DoModal();
    EXPECT_EQ(listed,
              c.listed ? std::vector<std::string>{"SCSI-B/5/0\nRAIDSIM RS-9G2 ULTRA2   "} : std::vector<std::string>{});
}

constexpr int64_t kInit = kInitialisationSectors, kShort = kReplacementShortfall;
// The cases come in pairs, the exact limit and one sector below it. An initialised disk needs the
// component's full capacity for a mirror, and kInit sectors more if it is not initialised. For a
// replacement both limits are lower by kShort: the uninitialised disk is listed from kInit -
// kShort on.
const CandidateCase kCandidates[] = {
    {false, 0, true, true},
    {false, -1, true, false},
    {false, kInit, false, true},
    {false, kInit - 1, false, false},
    {true, -kShort, true, true},
    {true, -kShort - 1, true, false},
    {true, kInit - kShort, false, true},
    {true, kInit - kShort - 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Capacities, Candidates, ::testing::ValuesIn(kCandidates));

TEST_F(Raid1Commands, AReplacementWithoutAComponentEntryIsRefusedBeforeAnyChange) {
    OpenOn({});
    SelectNode("Log. Drive 2");
    // The array forgets the entry of drive 2: its number stands nowhere in the record.
    model::CArrayDrive* a = ArrayDriveNumbered(C(), 1);
    ASSERT_NE(a, nullptr);
    // The second entry held drive 2 and now holds 9, a number no component has. Only the loaded
    // record is changed, so the command meets a drive that belongs to the array but has no place
    // in it.
    a->record.SetU8(model::ArrayRecord::ComponentAt(1), 9);
    Send(ID_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{*LibraryErrorText(model::AbsResult(model::ABS_INVALID_PARAMETER))});
    // The place is looked up before anything else, so neither a dialog nor maintenance mode comes
    // before the error.
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(Steps({kBeginChange, kEnterMaintenance}).empty());
}

// Ctrl+F2 on an array left in the patch state offers the first state the controller allows
// (all components there: idle); Yes patches it.
TEST_F(Raid1Commands, CtrlF2OffersThePatchAndYesPatches) {
    // Only the state changes, to the patch state 128; the components stay complete, which is why
    // idle is offered first and not FAIL.
    OpenOn({{"level = 5\nstate = 4\n", "level = 5\nstate = 128\n"}});
    SelectNode("Array Drive 1");
    boxes_.Answer(IDYES);
    logDoc_->OnPatchArrayState();
    CString question;
    question.Format(GetMessageText("M3015"), "IDLE/BUILD");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{question});
    // The patch is made between one enter and one leave; a second pair here would mean that
    // maintenance mode was entered again for the patch.
    EXPECT_EQ(Steps({kEnterMaintenance, kLeaveMaintenance}),
              (std::vector<uint32_t>{kEnterMaintenance, kLeaveMaintenance}));
    EXPECT_EQ(logDoc_->m_busy, 0);
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(ArrayDriveNumbered(C(), 1)->record.state(), model::ARRAY_STATE_IDLE);
}

}  // namespace
}  // namespace guiconsole
