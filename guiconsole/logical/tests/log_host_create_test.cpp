// Create New of the logical window against the simulated machine: the level buttons, every
// level built and read back after a rescan, and a failure at each step.

#include <algorithm>
#include <set>

#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/logical/tests/log_host_commands_fixture.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"

namespace guiconsole {
namespace {

using testing::kEnterMaintenance;
using testing::kLeaveMaintenance;
using testing::kRefused;
using testing::kWriteHostList;
using testing::kWriteParameters;
using testing::LogCommandsTest;
using testing::RefusedText;

// Drives Create New from the choice of disks to the finished configuration and compares what the
// firmware was asked, what the controller model holds afterwards and what the tree shows. A
// command test seeds a machine text, selects the New Host Drive node, queues dialog handlers and
// box answers in the order the command will need them, and then sends the command, which uses them
// up before it returns. An armed firmware status hits the next request of its sub-opcode, so the
// moment of arming decides which step fails. Clearing the journal after the window has opened
// keeps the requests of the connect out of the counts.
constexpr uint32_t kSetArrayCapacity = 0x1000002D;
constexpr uint32_t kBuildArray = 0x10000010;
constexpr uint32_t kCreateLogical = 0x0E;
constexpr uint32_t kGetArrayCapacity = 0x1000002C;
constexpr uint32_t kAddArrayHotFix = 0x10000015;

// Enabled levels as bits (bit i: m_level i) for n = 0 to 5 disks.
struct LevelCase {
    // Printed with a failed expectation, since one test body runs through the whole table.
    const char* what;
    // Written straight into the controller's fields of the same names. RAID-0 becomes available
    // through raid0 or through bit 0x01 of raidFlags: the row with raid0 = 0 and flags 0x01 still
    // expects bit 2.
    uint8_t chaining, raid0, raid1, raidFlags;
    // Indexed by the number of disks. For example 0x0BF at three disks is levels 0 to 5 and 7:
    // RAID-5 is possible, while levels 6 and 8, the hot fix forms of RAID-4 and RAID-5, need a
    // fourth disk.
    std::array<uint16_t, 6> enabled;
    // The level checked for n disks, -1 for none. With RAID-1 and RAID-5 available it moves from
    // single (0) through RAID-1 (3) and RAID-5 (7) to RAID-5 with hot fix (8); a controller with
    // just RAID-4 and RAID-10 stays at 0.
    std::array<int, 6> preselected;
};

// Calls the two level functions directly, without opening the dialog, so that combinations of
// features can be tried that no sample machine has to provide.
TEST_F(LogCommandsTest, LevelButtonsFollowTheDiskCountAndTheControllersLevels) {
    OpenLog("empty");
    model::CController& c = *SelectedController;
    const LevelCase cases[] = {
        {"every level", 1, 1, 1, 0x33, {0x000, 0x001, 0x00F, 0x0BF, 0x3FF, 0x7FF}, {-1, 0, 3, 7, 8, 8}},
        {"none but single disks", 0, 0, 0, 0x00, {0x000, 0x001, 0x001, 0x001, 0x001, 0x001}, {-1, 0, 0, 0, 0, 0}},
        {"RAID-0 arrays only", 0, 0, 0, 0x01, {0x000, 0x001, 0x005, 0x005, 0x005, 0x005}, {-1, 0, 0, 0, 0, 0}},
        {"RAID-4 and RAID-10", 1, 0, 0, 0x12, {0x000, 0x001, 0x003, 0x023, 0x263, 0x663}, {-1, 0, 0, 0, 0, 0}},
        {"RAID-1 and RAID-5", 0, 1, 1, 0x20, {0x000, 0x001, 0x00D, 0x09D, 0x19D, 0x19D}, {-1, 0, 3, 7, 8, 8}},
    };
    for (const LevelCase& k : cases) {
        // Overwrites the model in memory and not the machine text. A rescan inside the loop would
        // put the sample's own values back.
        c.chaining = k.chaining;
        c.raid0 = k.raid0;
        c.raid1 = k.raid1;
        c.raidFlags = k.raidFlags;
        for (int n = 0; n <= 5; ++n) {
            uint16_t enabled = 0;
            // Collects the answers into one mask, so that a wrong level shows up as a wrong bit:
            // 0x00F for two disks means levels 0, 1, 2 and 3.
            for (int level = 0; level < kLevelCount; ++level)
                if (LevelEnabled(c, level, n)) enabled |= uint16_t(1u << level);
            EXPECT_EQ(enabled, k.enabled[size_t(n)]) << k.what << ", n = " << n;
            EXPECT_EQ(PreselectedLevel(c, n), k.preselected[size_t(n)]) << k.what << ", n = " << n;
        }
    }
}

// Takes three snapshots of the open dialog: with nothing chosen, with four disks, and with one
// disk after three are deselected. The handler runs inside Send, so the locals it captures by
// reference are still alive, and the checks can wait until the dialog has closed.
TEST_F(LogCommandsTest, NewHostDriveDialogListsFreeDisksAndPreselects) {
    OpenLog("empty");
    SelectNode("New Host Drive");
    std::vector<int> checked;
    std::vector<std::vector<bool>> enabled;
    std::string firstText;
    int items = 0;
    dialogs_.Expect([&](CDialog& d) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, IDC_NEW_HOST_DISKS));
        items = list.GetItemCount();
        firstText = list.GetItemText(0, 0);
        // Relies on the level buttons having consecutive control ids in level order, so that
        // button i is IDC_LEVEL_SINGLE + i and the checked button comes back as a level, or as -1
        // when none is checked.
        auto note = [&] {
            checked.push_back(d.GetCheckedRadio(IDC_LEVEL_SINGLE));
            std::vector<bool> row;
            for (int i = 0; i < kLevelCount; ++i) row.push_back(d.IsDlgItemEnabled(IDC_LEVEL_SINGLE + UINT(i)));
            enabled.push_back(row);
        };
        note();
        for (int i = 0; i < 4; ++i) list.SetItemState(i, true);
        note();
        // Leaves item 0 chosen. The preselection has to follow the count downwards too, from
        // RAID-5 with hot fix at four disks back to single at one.
        for (int i = 1; i < 4; ++i) list.SetItemState(i, false);
        note();
        DialogDriver::PressCancel(d);
    });
    ClearJournal();
    Send(ID_HOST_DRIVE_CREATE);
    EXPECT_TRUE(dialogs_.Unexpected().empty());
    int disks = 0;
    for (const model::CDevice& d : SelectedController->devices) disks += d.IsDisk() ? 1 : 0;
    EXPECT_EQ(items, disks) << "every disk of the empty machine is free";
    EXPECT_EQ(firstText.substr(0, firstText.find('\n') + 1), "SCSI-B/0/0\n");
    // The address line has 11 characters including its line break, so 35 are expected. The 24 are
    // the 8 of a SCSI vendor field and the 16 of a product field, with their padding kept.
    EXPECT_EQ(firstText.size(), std::string("SCSI-B/0/0\n").size() + 24) << "vendor and product at full width";
    ASSERT_EQ(checked.size(), 3u);
    EXPECT_EQ(checked[0], -1) << "nothing chosen, nothing checked";
    EXPECT_EQ(enabled[0], std::vector<bool>(kLevelCount, false));
    EXPECT_EQ(checked[1], LEVEL_RAID5_HOT_FIX);
    EXPECT_EQ(checked[2], LEVEL_SINGLE);
    std::vector<bool> single(kLevelCount, false);
    single[0] = true;
    EXPECT_EQ(enabled[2], single);
    EXPECT_TRUE(boxes_.Boxes().empty());
    // Two sub-opcodes are looked for because the mode is entered with a different request on older
    // firmware; 0x0C is that older one.
    EXPECT_TRUE(Requests(0x72).empty() && Requests(0x0C).empty()) << "Cancel enters no maintenance";
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// ---- every level on the empty machine ----

struct Built {
    // Plain numbers copied out of the model, so that they stay valid when the next command rescans
    // the controller and refills its lists.
    size_t hostDrives = 0, arrays = 0, mirrors = 0, logical = 0;
};

Built Count(const model::CController& c) {
    return {c.hostDrives.size(), c.arrayDrives.size(), c.mirrorDrives.size(), c.logicalDrives.size()};
}

// Runs two commands on one machine. Two single disks give two logical drives with a host drive
// each; chaining two further disks adds one logical drive and one host drive, so both counts go
// from 2 to 3 and not to 4.
TEST_F(LogCommandsTest, SingleDisksChainAndStripeDrives) {
    OpenLog("empty");
    CreateNew(2, LEVEL_SINGLE);
    Built b = Count(*SelectedController);
    EXPECT_EQ(b.hostDrives, 2u) << "a host drive each";
    EXPECT_EQ(b.logical, 2u);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3006")});
    EXPECT_FALSE(InMaintenance());

    boxes_.Clear();
    CreateNew(2, LEVEL_CHAINING);
    b = Count(*SelectedController);
    EXPECT_EQ(b.hostDrives, 3u);
    ASSERT_EQ(b.logical, 3u);
    // Searched by kind, so the test does not depend on where the rescan puts the new drive in the
    // list.
    const auto chain = std::find_if(SelectedController->logicalDrives.begin(), SelectedController->logicalDrives.end(),
                                    [](const model::CLogicalDrive& l) { return l.kind == model::LOGICAL_KIND_CHAIN; });
    ASSERT_NE(chain, SelectedController->logicalDrives.end());
    EXPECT_EQ(chain->members.size(), 2u);
    EXPECT_TRUE(dialogs_.Unexpected().empty());
    EXPECT_GE(NodeTitled("Host Drive " + std::to_string(chain->number)), 0) << "the tree shows it";
}

// Changing the flags from 0x33 to 0x32 clears bit 0x01, array striping. The same level then joins
// both disks in one striped logical drive instead of building an array over two drives, and so has
// no stripe size or capacity to ask for.
TEST_F(LogCommandsTest, Raid0WithoutArrayStripingIsAStripeDrive) {
    OpenLogText(Edited("empty", {{"raid_flags = 0x33", "raid_flags = 0x32"}}));
    ClearJournal();
    CreateNew(2, LEVEL_RAID0);
    EXPECT_TRUE(dialogs_.Unexpected().empty()) << "no stripe size or capacity dialog";
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_NEW_HOST_DRIVE});
    ASSERT_EQ(SelectedController->logicalDrives.size(), 1u);
    EXPECT_EQ(SelectedController->logicalDrives[0].kind, model::LOGICAL_KIND_STRIPE);
    EXPECT_TRUE(SelectedController->arrayDrives.empty());
    EXPECT_TRUE(Requests(kBuildArray).empty());
}

// With bit 0x01 set the level builds an array, which brings two more dialogs; the two true values
// press OK in them, stripe size first and capacity second.
TEST_F(LogCommandsTest, Raid0WithArrayStripingIsAnArrayDrive) {
    OpenLog("empty");
    CreateNew(2, LEVEL_RAID0, {true, true});
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_NEW_HOST_DRIVE, IDD_STRIPE_SIZE, IDD_CAPACITY}));
    ASSERT_EQ(SelectedController->arrayDrives.size(), 1u);
    EXPECT_EQ(SelectedController->arrayDrives[0].record.name(), "RAID0");
    EXPECT_EQ(SelectedController->hostDrives.size(), 1u);
}

// Three equal disks would leave the roles to their order. Lowering the third from 17849976 to
// 17000000 makes drive 2 the master, so the hot fix moves to drive 1 and drive 0 is left as the
// other half of the mirror.
TEST_F(LogCommandsTest, Raid1WithHotFixNeverTakesTheMasterAsHotFix) {
    // The last chosen disk is the smallest: it is the master, the last but one the hot fix.
    OpenLogText(
        Edited("empty", {{"serial = \"RS40002\"\ncapacity = 17849976", "serial = \"RS40002\"\ncapacity = 17000000"}}));
    CreateNew(3, LEVEL_RAID1_HOT_FIX);
    model::CController& c = *SelectedController;
    ASSERT_EQ(c.mirrorDrives.size(), 1u);
    EXPECT_EQ(c.mirrorDrives[0].number, 2) << "the smallest disk's drive is the master";
    // FindLogicalDrive takes a drive number and returns an index into logicalDrives, negative when
    // there is none, hence the check before the index is used.
    const int32_t hotFix = c.FindLogicalDrive(1);
    ASSERT_GE(hotFix, 0);
    EXPECT_TRUE(c.logicalDrives[size_t(hotFix)].IsPoolHotFix()) << "the last but one";
    EXPECT_EQ(c.hostDrives.size(), 1u);
    EXPECT_GE(NodeTitled("RAID1 Drive 2"), 0);
    EXPECT_FALSE(InMaintenance());
}

// Queues its dialogs by hand instead of using CreateNew, because it reads the preset and the range
// and changes the stripe size on the way. The handlers must be queued in the order the dialogs
// open: disks, stripe size, capacity.
TEST_F(LogCommandsTest, Raid5WithHotFixProposesTheCapacityAndAddsAPrivateHotFix) {
    OpenLog("empty");
    int stripeShown = -1;
    std::string range;
    ClearJournal();
    SelectNode("New Host Drive");
    ChooseDisks(4, -1);  // the preselection: RAID5 + Hot Fix
    dialogs_.Expect([&](CDialog& d) {
        stripeShown = d.GetCurSel(IDC_STRIPE_SIZE);
        d.SetCurSel(IDC_STRIPE_SIZE, 1);  // 32 KB, not the preset
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    dialogs_.Expect([&](CDialog& d) {
        range = d.GetDlgItemText(IDC_CAPACITY_RANGE);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    boxes_.Answer(IDYES);
    Send(ID_HOST_DRIVE_CREATE);
    EXPECT_EQ(stripeShown, 3) << "128 KB from x.24";
    EXPECT_EQ(range, "(1...8683)") << "the reachable capacity over the two data disks, in MB";
    EXPECT_TRUE(Requests(kSetArrayCapacity).empty()) << "the proposal confirmed unchanged";
    ASSERT_EQ(Requests(kEnterMaintenance).size(), 1u);
    EXPECT_EQ(Requests(kEnterMaintenance)[0].parameter, 0u);
    EXPECT_EQ(Requests(kLeaveMaintenance).size(), 1u);
    EXPECT_FALSE(InMaintenance());
    model::CController& c = *SelectedController;
    ASSERT_EQ(c.arrayDrives.size(), 1u);
    EXPECT_EQ(c.arrayDrives[0].record.name(), "RAID5");
    // The record counts the stripe in 512-byte sectors: 64 * 512 = 32768 bytes. The preset of 128
    // KB would read back as 256, so this also proves that the choice reached the controller.
    EXPECT_EQ(c.arrayDrives[0].record.stripe(), 64u) << "the 32 KB chosen, as the controller reads it back";
    EXPECT_EQ(c.arrayDrives[0].logicalIndices.size(), 4u) << "three components, then the private hot fix drive";
    ASSERT_EQ(c.hostDrives.size(), 1u) << "the array's, none left on the hot fix drive";
    // Four disks became drives 0 to 3, and the last one chosen serves as the hot fix.
    const int32_t hotFix = c.FindLogicalDrive(3);
    ASSERT_GE(hotFix, 0);
    EXPECT_NE(c.logicalDrives[size_t(hotFix)].tableFlags[2], 0) << "a private hot fix drive of the array";
    EXPECT_GE(NodeTitled("Array Drive 0"), 0);
    EXPECT_GE(NodeTitled("Host Drive 0"), 0);
    EXPECT_GE(NodeTitled("Log. Drive 3"), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3006")});
}

// Four disks become two mirrors with a level 10 array over them. That leaves one host drive, on
// the array, and none on the mirrors beneath it.
TEST_F(LogCommandsTest, Raid10AndAnArrayBelowX19AreCreatedInOneCall) {
    OpenLog("empty");
    ClearJournal();
    CreateNew(4, LEVEL_RAID10);
    EXPECT_EQ(dialogs_.Seen(), std::vector<UINT>{IDD_NEW_HOST_DRIVE}) << "no stripe size or capacity for RAID-10";
    EXPECT_TRUE(Requests(kGetArrayCapacity).empty());
    model::CController& c = *SelectedController;
    ASSERT_EQ(c.arrayDrives.size(), 1u);
    EXPECT_EQ(c.arrayDrives[0].record.level(), 10);
    EXPECT_EQ(c.mirrorDrives.size(), 2u);
    EXPECT_EQ(c.hostDrives.size(), 1u);
}

// The low byte of the version is the release in decimal: 0x21 is x.33, and 0x12 is x.18, just
// below the x.19 limit. The build number carries the same version and is changed with it.
TEST_F(LogCommandsTest, FirmwareBelowX19CreatesTheArrayWith32KbStripes) {
    OpenLogText(Edited("empty", {{"firmware_version = 0x0221", "firmware_version = 0x0212"},
                                 {"firmware_build = 0x02210105", "firmware_build = 0x02120105"}}));
    int stripeShown = -1;
    SelectNode("New Host Drive");
    ChooseDisks(3, LEVEL_RAID5);
    dialogs_.Expect([&](CDialog& d) {
        stripeShown = d.GetCurSel(IDC_STRIPE_SIZE);
        // Leaving this dialog does not abort the command: the array is still built, with the
        // stripe size that was preset.
        DialogDriver::PressCancel(d);  // Escape keeps the command's default
    });
    boxes_.Answer(IDYES);
    ClearJournal();
    Send(ID_HOST_DRIVE_CREATE);
    EXPECT_EQ(stripeShown, 1) << "32 KB below x.24";
    EXPECT_EQ(dialogs_.Seen(), (std::vector<UINT>{IDD_NEW_HOST_DRIVE, IDD_STRIPE_SIZE})) << "no capacity below x.19";
    EXPECT_TRUE(Requests(kGetArrayCapacity).empty());
    EXPECT_EQ(Requests(kBuildArray).size(), 1u);
    ASSERT_EQ(SelectedController->arrayDrives.size(), 1u);
    EXPECT_EQ(SelectedController->arrayDrives[0].record.level(), 5);
    EXPECT_EQ(SelectedController->arrayDrives[0].record.stripe(), 64u) << "32 KB, not the controller's own 64 KB";
    EXPECT_FALSE(InMaintenance());
}

// Bit 0 of the attributes means write through, so it must be set on the shared channel and clear
// on the other.
TEST_F(LogCommandsTest, NewHostDriveOnAClusterChannelGoesWithoutWriteBack) {
    OpenLogText(WithClusterFeatures(sim::SampleText("empty").value_or("")));
    std::set<int32_t> before;
    CreateNew(9, LEVEL_SINGLE);  // every disk, on both channels
    size_t onCluster = 0, offCluster = 0;
    for (model::CHostDrive& h : SelectedController->hostDrives) {
        if (before.count(h.number)) continue;
        uint8_t on = 0;
        ASSERT_TRUE(h.IsOnClusterChannel(on));
        EXPECT_EQ(h.entry.attributes() & 1, on ? 1 : 0) << "write through exactly on a cluster channel: " << h.number;
        (on ? onCluster : offCluster) += 1;
    }
    // Both groups must have members, or the loop above could pass without having tested one of the
    // two cases.
    EXPECT_GT(onCluster, 0u);
    EXPECT_GT(offCluster, 0u);
}

// RAID-5 over three disks needs three builders and finds two. No box answer is queued because the
// refusal comes before the M3006 question, which is why the error is the one text expected.
TEST_F(LogCommandsTest, MoreDisksThanDriveBuildersAreRefusedBeforeMaintenance) {
    OpenLog("empty");
    // Shrinks the list in the model after the window has opened, since connecting fills it.
    SelectedController->builders.resize(2);
    ClearJournal();
    SelectNode("New Host Drive");
    ChooseDisks(3, LEVEL_RAID5);
    Send(ID_HOST_DRIVE_CREATE);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{LibraryErrorText(model::AbsResult(model::ABS_NO_FREE_SPACE)).value()});
    EXPECT_TRUE(Requests(kEnterMaintenance).empty());
    EXPECT_TRUE(Requests(kCreateLogical).empty());
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// ---- a failure at each step ----

struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* step;
    uint32_t subOpcode;
    int level;
    int disks;
    bool uninitialised;  // the first disk carries no initialisation
    size_t drivesLeft;   // logical drives made before the failure
};

// Adds the table row to the command fixture, which lets one test body serve each step of the
// creation.
class CreateFailure : public LogCommandsTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CreateFailure, IsShownAndMaintenanceIsLeft) {
    const FailureCase& k = GetParam();
    const std::string disk = "[device 0 0 0]\n";
    OpenLogText(Edited("empty", {{k.uninitialised ? disk : "", k.uninitialised ? disk + "initialized = no\n" : ""}}));
    SelectNode("New Host Drive");
    ChooseDisks(k.disks, k.level);
    // Such a fault is armed in the stripe size dialog, which opens after the builders are done.
    // Armed before the command, it would hit a builder's write and the case would fail at the
    // wrong step.
    const bool late = k.subOpcode == kWriteHostList;  // the drive builders write host drive lists too
    dialogs_.Expect([&](CDialog& d) {
        if (late) {
            ASSERT_TRUE(sim::SetNextFirmwareStatus(k.subOpcode, kRefused, 0));
        }
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    dialogs_.Expect([](CDialog& d) { ASSERT_TRUE(DialogDriver::PressOK(d)); });
    boxes_.Answer(IDYES);
    if (!late) {
        ASSERT_TRUE(sim::SetNextFirmwareStatus(k.subOpcode, kRefused, 0));
    }
    ClearJournal();
    Send(ID_HOST_DRIVE_CREATE);
    // The question and one error text, nothing more: the failure is reported once and no later
    // step adds a box of its own.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3006"), RefusedText()}));
    EXPECT_FALSE(InMaintenance());
    EXPECT_EQ(Requests(kLeaveMaintenance).size(), 1u);
    // Drives already made are not taken back. The model and the tree are counted separately, so a
    // tree that was not rebuilt after the failure is noticed.
    EXPECT_EQ(SelectedController->logicalDrives.size(), k.drivesLeft);
    size_t shown = 0;
    for (size_t i = 0; i < logDoc_->m_items.Count(); ++i) shown += logDoc_->m_items[i].kind == ITEM_LOGICAL_DRIVE;
    EXPECT_EQ(shown, k.drivesLeft) << "the drives made before are shown";
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// The rows follow the failing request, and the last number shows how far the command got: a
// refused initialisation or first drive leaves 0 drives, a refusal once the components exist
// leaves 3, and a refused hot fix leaves 4, the spare's drive included.
INSTANTIATE_TEST_SUITE_P(Steps, CreateFailure,
                         ::testing::Values(FailureCase{"initialisation", kWriteParameters, LEVEL_RAID5, 3, true, 0},
                                           FailureCase{"builder", kCreateLogical, LEVEL_RAID5, 3, false, 0},
                                           FailureCase{"build", kBuildArray, LEVEL_RAID5, 3, false, 3},
                                           FailureCase{"capacity", kGetArrayCapacity, LEVEL_RAID5, 3, false, 3},
                                           FailureCase{"hostdrive", kWriteHostList, LEVEL_RAID5, 3, false, 3},
                                           FailureCase{"hotfix", kAddArrayHotFix, LEVEL_RAID5_HOT_FIX, 4, false, 4}),
                         [](const ::testing::TestParamInfo<FailureCase>& paramInfo) {
                             return std::string(paramInfo.param.step);
                         });

// The question comes first, so M3006 is still shown. A mode that was never entered must not be
// left either, hence no leave request.
TEST_F(LogCommandsTest, AFailureEnteringMaintenanceChangesNothing) {
    OpenLog("empty");
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kEnterMaintenance, kRefused, 0));
    ClearJournal();
    CreateNew(2, LEVEL_RAID1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3006"), RefusedText()}));
    EXPECT_TRUE(Requests(kCreateLogical).empty());
    EXPECT_TRUE(Requests(kLeaveMaintenance).empty());
    EXPECT_TRUE(SelectedController->logicalDrives.empty());
}

}  // namespace
}  // namespace guiconsole
