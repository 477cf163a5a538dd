// The hot plug commands of the logical window on the simulated machine: the prompts by
// channel kind and lock option, the refusals, Cancel at each step, a disk plugged at the
// prompt, and failures.

#include <cstdio>
#include <string>
#include <vector>

#include "guiconsole/logical/tests/hot_plug_fixture.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/shared/config_rescan.h"

namespace guiconsole {
namespace {

using testing::Array;
using testing::Host;
using testing::Logical;
using testing::Steps;

using testing::kBeginChange;
using testing::kEndChange;
using testing::kEnterMaintenance;
using testing::kLeaveMaintenance;
using testing::kPlugId;

// Each test loads a log text, queues the box answers and the action to perform at the prompt, and
// then runs one menu command on a tree node. Everything must be queued before Run, because the
// checks that follow it already look at the finished command. They compare three things: the texts
// and types of the boxes shown, the order of the journalled firmware requests, and the drive model
// after a rescan.
class HotPlugCommandsTest : public testing::HotPlugTest {
protected:
    // The value goes into LockSwitch and also selects the expectation: nonzero means two boxes
    // with the prompt second, zero means the prompt alone.
    void ExpectFibrePrompt(int lock);
};

// Default machine: LD 7 (disk 0:3, channel "SCSI-B") a plain drive with host drive 2.
TEST_F(HotPlugCommandsTest, APluggedDiskBecomesABuildingRaid1Member) {
    OpenLogText(sim::SampleText("default").value_or(""));
    ChoosePlace(0, kPlugId);
    boxes_.Answer(IDOK);
    // Registered before Run so that the disk appears only while the prompt is up; the place was
    // still empty when it was chosen.
    PlugAtThePrompt(0, kPlugId);
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "Plug in the new disk at channel SCSI-B, ID 12.\nYOU MUST HAVE A HOT PLUGABLE SYSTEM to do "
              "the Hot Plug!\nIf not, press Cancel to abort!");
    EXPECT_EQ(boxes_.Boxes()[0].type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    // The model is read again from the controller before it is checked, and the reference to the
    // drive is taken only after that.
    ASSERT_TRUE(C().Rescan());
    const model::CLogicalDrive& l = Drive(7);
    // This has to be an ASSERT: the index is a subscript in the next lines, and -1 cast to size_t
    // would lie far outside the vector.
    ASSERT_NE(l.mirrorIndex, -1) << "LD 7 is mirrored";
    EXPECT_EQ(C().mirrorDrives[size_t(l.mirrorIndex)].logicalIndices.size(), 2u);
    EXPECT_NE(C().mirrorDrives[size_t(l.mirrorIndex)].buildingCount, 0) << "the new member builds";
    // Steps keeps only the requests listed in its argument, in the order they were sent, so one
    // comparison checks presence, order and repetition. Maintenance mode must be nested inside the
    // begin/end pair.
    const std::vector<uint32_t> steps = Steps({kBeginChange, kEnterMaintenance, kLeaveMaintenance, kEndChange});
    EXPECT_EQ(steps, (std::vector<uint32_t>{kBeginChange, kEnterMaintenance, kLeaveMaintenance, kEndChange}));
    EXPECT_FALSE(Paused());
}

TEST_F(HotPlugCommandsTest, WithTheLockOptionTheChannelsComeFirstAndThePromptHasOnlyOk) {
    OpenLogText(sim::SampleText("default").value_or(""));
    LockSwitch = 1;
    ChoosePlace(0, kPlugId);
    PlugAtThePrompt(0, kPlugId);
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    ASSERT_EQ(BoxTexts().size(), 2u);
    // Calling rfind with position 0 can match only at the start, so this is a prefix test. The
    // list of host drives that follows is left open, and the whole text is printed on failure.
    EXPECT_EQ(
        BoxTexts()[0].rfind("All devices connected to channel(s) SCSI-B stopped until the Hot Plug is completed.\n"
                            "This affects Host Drive(s) ",
                            0),
        0u)
        << BoxTexts()[0];
    EXPECT_EQ(BoxTexts()[1],
              "Plug in the new disk at channel SCSI-B, ID 12.\nYOU MUST NOT DO ANY UNPLUGGING OR PLUGGING "
              "ON OTHER CHANNELS\nDOING SO MIGHT CAUSE SERIOUS HARDWARE DAMAGE.");
    // Unlike the prompt without the lock, which is MB_OKCANCEL, this one offers no way to abort
    // once the channels are stopped.
    EXPECT_EQ(boxes_.Boxes()[1].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    ASSERT_TRUE(C().Rescan());
    EXPECT_NE(Drive(7).mirrorIndex, -1);
}

void HotPlugCommandsTest::ExpectFibrePrompt(int lock) {
    // The sample is extended with logical drive 1 on disk 0:0, which is the node the command is
    // run on below.
    OpenLogText(sim::SampleText("fc").value_or("") + Logical(1, "0:0"));
    LockSwitch = lock;
    ChoosePlace(0, 17);  // a free disk's place on the loop
    boxes_.Answer(IDOK);
    boxes_.Answer(IDCANCEL);
    Run("Log. Drive 1", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    const std::vector<std::string> texts = BoxTexts();
    // An ASSERT returns only from this helper, which is enough as its callers do nothing
    // afterwards. It protects the subscripts below, texts[1] in particular.
    ASSERT_EQ(texts.size(), lock ? 2u : 1u);
    if (lock) {
        EXPECT_EQ(texts[1],
                  "Plug in the new disk at channel FCAL-A.\nYOU MUST NOT DO ANY UNPLUGGING OR PLUGGING ON "
                  "OTHER CHANNELS\nDOING SO MIGHT CAUSE SERIOUS HARDWARE DAMAGE.");
        EXPECT_NE(texts[0].find("This affects Host Drive(s) -"), std::string::npos) << texts[0];
    } else {
        EXPECT_EQ(texts[0],
                  "Plug in the new disk at channel FCAL-A.\nYOU MUST HAVE A HOT PLUGABLE SYSTEM to do the Hot "
                  "Plug!\nIf not, press Cancel to abort!");
    }
}

// A Fibre Channel place is named without an ID; with the lock, M2009 names no host drive ("-").
TEST_F(HotPlugCommandsTest, AFibreChannelPromptNamesNoId) { ExpectFibrePrompt(0); }
TEST_F(HotPlugCommandsTest, AFibreChannelPromptWithTheLockNamesNoIdAndNoHostDrive) { ExpectFibrePrompt(1); }

TEST_F(HotPlugCommandsTest, CancelAtThePromptResumesEndsTheChangeAndChangesNothing) {
    OpenLogText(sim::SampleText("default").value_or(""));
    ChoosePlace(0, kPlugId);
    boxes_.Answer(IDCANCEL);
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    EXPECT_FALSE(Paused()) << "no pause left";
    // Three requests are asked for and two are expected, so the same comparison proves that
    // maintenance mode was never entered and that the change was closed.
    EXPECT_EQ(Steps({kBeginChange, kEnterMaintenance, kEndChange}), (std::vector<uint32_t>{kBeginChange, kEndChange}));
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(Drive(7).mirrorIndex, -1);
}

// No disk plugged: the detection's failure is reported, the change still ended.
TEST_F(HotPlugCommandsTest, ANewDiskNotFoundIsReported) {
    OpenLogText(sim::SampleText("default").value_or(""));
    ChoosePlace(0, kPlugId);
    boxes_.Answer(IDOK);
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    // The first box is the prompt and the second reports the failure; its wording is not fixed
    // here, only that it is not empty.
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_NE(BoxTexts()[1], "") << "the controller's status";
    EXPECT_TRUE(Steps({kEnterMaintenance}).empty()) << "nothing to mirror onto";
    EXPECT_EQ(Steps({kEndChange}).size(), 1u);
    EXPECT_FALSE(Paused());
}

TEST_F(HotPlugCommandsTest, FailingToEnterMaintenanceModeAddsNoMember) {
    OpenLogText(sim::SampleText("default").value_or(""));
    ChoosePlace(0, kPlugId);
    boxes_.Answer(IDOK);
    PlugAtThePrompt(0, kPlugId);
    // The second OK is for the error box; the first one answers the prompt.
    boxes_.Answer(IDOK);
    // The injected status 0x0F comes back twice in the error box: as the low digits of 0x100000f
    // and as the controller's own 0xf.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kEnterMaintenance, 0x0F, 0, 10));
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], "Error 0x100000f occurred\nController: Error 0xf");
    // A mode that was not entered must not be left, but the change that was begun must still be
    // ended.
    EXPECT_TRUE(Steps({kLeaveMaintenance}).empty());
    EXPECT_EQ(Steps({kEndChange}).size(), 1u);
    // Faults are cleared first so that the rescan runs against a machine without injected errors.
    sim::ClearFaults();
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(Drive(7).mirrorIndex, -1);
}

TEST_F(HotPlugCommandsTest, ACancelledClusterWarningChangesNothing) {
    OpenLogText(DefaultWithClusterHost(2));
    boxes_.Answer(IDCANCEL);
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("WARNING: It is not possible to quiet the shared bus of a Cluster.", 0), 0u);
    // The warning comes before any dialog and before the change begins, so a cancel here leaves
    // nothing to undo.
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(Steps({kBeginChange}).empty());
}

// A RAID-5 array whose component 4 is missing: the disk plugged at the prompt takes its place
// and the array rebuilds.
std::string FailedRaid5() {
    // Only drives 1 to 3 are defined, while the array lists four components and marks the fourth
    // as missing.
    std::string drives = Logical(1, "0:0") + Logical(2, "1:0") + Logical(3, "0:1") +
                         Array(1, 5, "1 2 3 4", "RAID5", "missing = 4\n") + Host(0, 1);
    // Replaces the first "state = 4", which is 9 characters long. If the text is absent, find
    // returns npos and replace throws, so a changed array format shows up at once.
    drives.replace(drives.find("state = 4"), 9, "state = 6");
    return drives;
}

// Default machine: the disk of LD 4 (1:1, channel "SCSI-A") pulled, the RAID-5 array failed.
TEST_F(HotPlugCommandsTest, APluggedDiskReplacesTheFailedComponentAndTheArrayRebuilds) {
    OpenLogText(sim::SampleText("default").value_or(""));
    ASSERT_TRUE(sim::PullDisk(0, 1, 1).has_value());
    // The pull happens on the simulated machine only; without this rescan the model would still
    // show the array as it was before.
    ASSERT_TRUE(RescanSelectedController(false));
    ASSERT_EQ(C().arrayDrives[size_t(C().FindArrayDrive(1))].record.state(), model::ARRAY_STATE_FAIL);
    ChoosePlace(1, 1);
    boxes_.Answer(IDOK);
    PlugAtThePrompt(1, 1, 35566480);
    // Enabled is asked about the current selection, so the node is selected before the check.
    SelectNode("Log. Drive 4");
    EXPECT_TRUE(Enabled(ID_HOT_PLUG_REPLACE_DRIVE));
    Run("Log. Drive 4", ID_HOT_PLUG_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Plug in the new disk at channel SCSI-A, ID 1.\nYOU MUST HAVE A HOT "
                                       "PLUGABLE SYSTEM to do the Hot Plug!\nIf not, press Cancel to abort!"});
    EXPECT_EQ(Steps({0x23, 0x10000004, kEndChange}), (std::vector<uint32_t>{0x23, 0x10000004, kEndChange}));
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(C().arrayDrives[size_t(C().FindArrayDrive(1))].record.state(), model::ARRAY_STATE_REBUILD);
    EXPECT_FALSE(Paused());
}

// The disk plugged at the prompt is the one the windows name afterwards: its vendor and
// product, not those of the pulled disk whose place it took.
TEST_F(HotPlugCommandsTest, ThePluggedDiskIsNamedByItsOwnInquiryData) {
    OpenLogText(sim::SampleText("default").value_or(""));
    ASSERT_TRUE(sim::PullDisk(0, 1, 1).has_value());
    ASSERT_TRUE(RescanSelectedController(false));
    ChoosePlace(1, 1);
    boxes_.Answer(IDOK);
    // A custom action is used here because the test needs its own vendor, product and serial for
    // the new disk.
    AtThePrompt([] {
        sim::PlugSpec plug;
        plug.disk.channel = 1;
        plug.disk.targetId = 1;
        plug.disk.capacityBlocks = 35566480;
        plug.disk.vendor = "NEWVEND";
        plug.disk.product = "NEWDISK";
        plug.disk.serial = "NEW1";
        std::string error;
        EXPECT_TRUE(sim::PlugDisk(plug, &error)) << error;
    });
    Run("Log. Drive 4", ID_HOT_PLUG_REPLACE_DRIVE);
    ASSERT_EQ(BoxTexts().size(), 1u) << "the plug-in box only";
    // The physical window, open beside the logical one, after its next refresh.
    CPhysDoc* phys = doc_;
    ASSERT_NE(phys, nullptr);
    // The layout is rebuilt after the command, so the items read below reflect the new disk.
    phys->BuildLayout();
    // The strings start empty, so if no device item matches channel 1, ID 1, the comparisons below
    // fail instead of passing unnoticed.
    std::array<std::string, 4> lines;
    for (size_t i = 0; i < phys->m_items.Count(); ++i) {
        const PhysItem& it = phys->m_items[i];
        if (it.kind == ITEM_DEVICE && it.channel == 1 && it.targetId == 1) lines = it.lines;
    }
    EXPECT_EQ(lines[1], "NEWVEND");
    EXPECT_EQ(lines[2], "NEWDISK");
}

TEST_F(HotPlugCommandsTest, AnotherFailedComponentGivesM5017) {
    OpenDrives(FailedRaid5());
    // Drive 1 is a present component, while the missing one is drive 4. The command refuses before
    // it begins a change.
    Run("Log. Drive 1", ID_HOT_PLUG_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"You must replace the failed drive first!"});
    EXPECT_TRUE(Steps({kBeginChange}).empty());
}

TEST_F(HotPlugCommandsTest, ARebuildingArrayGivesM5067BeforeAnythingElse) {
    std::string rebuilding = FailedRaid5();
    // Relies on FailedRaid5 having written "state = 6"; the replacement has the same 9 characters.
    rebuilding.replace(rebuilding.find("state = 6"), 9, "state = 8");
    OpenDrives(rebuilding);
    // Drive 4 is the missing component itself, so the refusal comes from the array's state and not
    // from the choice of drive.
    Run("Log. Drive 4", ID_HOT_PLUG_REPLACE_DRIVE);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(
        BoxTexts()[0].rfind("The Hot-Plug function is disabled for this array while it is in the Rebuild state.", 0),
        0u);
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(Steps({kBeginChange}).empty());
}

TEST_F(HotPlugCommandsTest, ReplaceOnARemoteHostNeedsTheAdminSwitch) {
    OpenLogText(sim::SampleText("default").value_or(""));
    SelectNode("Log. Drive 1");
    EXPECT_TRUE(Enabled(ID_HOT_PLUG_REPLACE_DRIVE)) << "a component of a ready array, locally";
    ASSERT_NE(SelectedHost, nullptr);
    // The selection stays the same from here on; only the flags change between the checks, so each
    // Enabled call has to evaluate them afresh.
    SelectedHost->info.remoteTransport = 1;
    EXPECT_FALSE(Enabled(ID_HOT_PLUG_REPLACE_DRIVE));
    AdminSwitch = 1;
    EXPECT_TRUE(Enabled(ID_HOT_PLUG_REPLACE_DRIVE));
    // Puts the host's flag back to local, since the test changed it directly on the selected host
    // object.
    SelectedHost->info.remoteTransport = 0;
}

}  // namespace
}  // namespace guiconsole
