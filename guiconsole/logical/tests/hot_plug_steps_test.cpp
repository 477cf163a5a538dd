// The hot plug commands step by step: a missing private hot fix drive replaced by a disk
// plugged at the prompt, the refusals before any change, Cancel at the plug-in box, and a
// failure at each library step, after which the pause is over, maintenance mode left, the
// change ended and the tree rebuilt from a rescan.

#include <algorithm>
#include <string>
#include <vector>

#include "access/driver_buffer.h"
#include "guiconsole/logical/tests/drive_on_disk.h"
#include "guiconsole/logical/tests/hot_plug_fixture.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/shared/config_rescan.h"

namespace guiconsole {
namespace {

using testing::kBeginChange;
using testing::kEndChange;
using testing::kEnterMaintenance;
using testing::kLeaveMaintenance;
using testing::kPlugId;
using testing::Steps;
constexpr uint32_t kBeginPause = 0x20, kAnnounce = 0x10000002, kAnnounceForDrive = 0x10000003, kDetect = 0x23,
                   kCreate = 0x24, kReplace = 0x10000004, kAddPrivateHotFix = 0x10000015, kReadDriveList = 0x2,
                   kFibrePorts = 0x20000082;
constexpr uint16_t kLostHotFix = 20;
constexpr uint32_t kComponentBlocks = 35566480;
const char kStale[] = "stale title";
constexpr uint32_t kRefusedHold = 0xEA;
const char kInjected[] = "Error 0x100000f occurred\nController: Error 0xf";

// Default machine: RAID-5 array 1 over LD 1 to 4 with host drive 0; its private hot fix
// drive 20 is lost (the record names it missing).
std::string LostHotFixMachine() {
    const std::string name = "name = \"RAID5\"\n";
    return testing::EditedSample("default", {{name, name + "hot_fix = 20\nmissing = 20\n"}});
}

class HotPlugStepsTest : public testing::HotPlugTest {
protected:
    // A title only a rebuilt tree loses, on a node other than the one the command runs on.
    void MarkTreeStale(const std::string& node) {
        for (size_t i = 0; i < logDoc_->m_items.Count(); ++i)
            if (logDoc_->m_items[i].title != node) return void(logDoc_->m_items[i].title = kStale);
    }
    bool TreeRebuilt() const { return NodeTitled(kStale) == -1; }
    // The configuration was read again (the drive list first) after the change ended.
    static bool RescannedAfterTheEnd() {
        const std::vector<uint32_t> steps = Steps({kEndChange, kReadDriveList});
        const auto end = std::find(steps.rbegin(), steps.rend(), kEndChange);
        return end != steps.rend() && end != steps.rbegin();
    }
    // Default machine with LD 4's disk (channel 1, ID 1) pulled: the array failed.
    void OpenFailedArray() {
        OpenLogText(sim::SampleText("default").value_or(""));
        ASSERT_TRUE(sim::PullDisk(0, 1, 1).has_value());
        ASSERT_TRUE(RescanSelectedController(false));
    }
};

TEST_F(HotPlugStepsTest, APluggedDiskBecomesTheArraysPrivateHotFixDriveInPlaceOfTheLostOne) {
    OpenLogText(LostHotFixMachine());
    SelectNode("Log. Drive 20");
    ASSERT_TRUE(Drive(kLostHotFix).IsMissing());
    EXPECT_TRUE(Enabled(ID_HOT_PLUG_REPLACE_DRIVE)) << "a missing hot fix drive";
    EXPECT_FALSE(Enabled(ID_REPLACE_DRIVE)) << "only by hot plug";
    ChoosePlace(0, kPlugId);
    boxes_.Answer(IDOK);
    PlugAtThePrompt(0, kPlugId);
    MarkTreeStale("Log. Drive 20");
    Run("Log. Drive 20", ID_HOT_PLUG_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Plug in the new disk at channel SCSI-B, ID 12.\nYOU MUST HAVE A HOT "
                                       "PLUGABLE SYSTEM to do the Hot Plug!\nIf not, press Cancel to abort!"});
    const std::vector<uint32_t> order = {kBeginChange,      kBeginPause,       kAnnounce,         kDetect,   kCreate,
                                         kEnterMaintenance, kAddPrivateHotFix, kLeaveMaintenance, kEndChange};
    EXPECT_EQ(Steps(order), order);
    EXPECT_FALSE(Paused());
    EXPECT_TRUE(TreeRebuilt());
    EXPECT_TRUE(RescannedAfterTheEnd());

    ASSERT_TRUE(C().Rescan());
    const int32_t added = C().FindLogicalDrive(uint16_t(testing::DriveOnDisk(C(), 0, kPlugId)));
    ASSERT_GE(added, 0) << "the plugged disk is no drive";
    const model::CLogicalDrive& fix = C().logicalDrives[size_t(added)];
    EXPECT_NE(fix.tableFlags[2], 0) << "no private hot fix drive";
    EXPECT_EQ(fix.arrayIndex, C().FindArrayDrive(1));
    EXPECT_TRUE(fix.hostDriveIndices.empty()) << "a hot fix drive carries no host drive";
    EXPECT_GE(NodeTitled("Log. Drive " + std::to_string(fix.number)), 0) << "the tree shows it";
    const std::string machine = sim::DumpMachine().value_or("");
    const size_t array = machine.find("[array 0 1]");
    ASSERT_NE(array, std::string::npos);
    const std::string section = machine.substr(array, machine.find("\n[", array + 1) - array);
    EXPECT_NE(section.find("hot_fix = 20 " + std::to_string(fix.number) + "\n"), std::string::npos) << section;
}

// While a component has failed, the lost hot fix drive waits: the component's entry flag
// (1, failed) is not the one that lets it go ahead.
TEST_F(HotPlugStepsTest, ALostHotFixDriveWaitsForTheFailedComponentWithM5061) {
    OpenLogText(LostHotFixMachine());
    ASSERT_TRUE(sim::PullDisk(0, 1, 1).has_value());
    ASSERT_TRUE(RescanSelectedController(false));
    SelectNode("Log. Drive 20");
    EXPECT_TRUE(Enabled(ID_HOT_PLUG_REPLACE_DRIVE));
    Run("Log. Drive 20", ID_HOT_PLUG_REPLACE_DRIVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Before you can repair missing Hot Fix Drives\nyou must repair all "
                                                   "Drives in FAIL/ERROR state!"});
    EXPECT_EQ(boxes_.Boxes()[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(Steps({kBeginChange, kBeginPause}).empty());
}

// A failed entry the firmware flags 4 does not hold the lost hot fix drive back: the command
// goes on to the coordinates dialog (the simulated firmware flags a failed component 1, so
// the flag is set in the record as read).
TEST_F(HotPlugStepsTest, AFailedEntryFlaggedFourLetsTheLostHotFixDriveGoAhead) {
    OpenLogText(LostHotFixMachine());
    ASSERT_TRUE(sim::PullDisk(0, 1, 1).has_value());
    ASSERT_TRUE(RescanSelectedController(false));
    model::ArrayRecord& record = C().arrayDrives[size_t(C().FindArrayDrive(1))].record;
    ASSERT_EQ(record.ComponentNumber(3), 4);
    ASSERT_EQ(record.ComponentState(3), 1) << "LD 4 failed";
    record.SetComponentState(3, 4);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    Run("Log. Drive 20", ID_HOT_PLUG_REPLACE_DRIVE);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(dialogs_.Seen().size(), 1u) << "the coordinates dialog";
    EXPECT_TRUE(Steps({kBeginChange}).empty()) << "cancelled there";
}

// The array's host drive 0 is a cluster drive: M2013 comes first, and Cancel there ends the
// command before the coordinates dialog and any request.
TEST_F(HotPlugStepsTest, ReplaceOnAClusterArrayWarnsFirstAndCancelChangesNothing) {
    OpenLogText(DefaultWithClusterHost(0));
    boxes_.Answer(IDCANCEL);
    MarkTreeStale("Log. Drive 1");
    Run("Log. Drive 1", ID_HOT_PLUG_REPLACE_DRIVE);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "WARNING: It is not possible to quiet the shared bus of a Cluster.\nYou must have a reliable "
              "Hot Plug Disk \nIf not, press Cancel to abort!");
    EXPECT_EQ(boxes_.Boxes()[0].type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION));
    EXPECT_TRUE(dialogs_.Seen().empty());
    EXPECT_TRUE(Steps({kBeginChange, kBeginPause}).empty());
    EXPECT_FALSE(TreeRebuilt()) << "nothing to rebuild";
    EXPECT_FALSE(Paused());
}

// With the lock option the driver holds the host drives' I/O, then the channel's; a refused
// channel hold is shown, and nothing stays held or paused.
TEST_F(HotPlugStepsTest, ARefusedIoHoldIsShownAndNothingStaysHeld) {
    OpenLogText(sim::SampleText("default").value_or(""));
    LockSwitch = 1;
    ChoosePlace(0, kPlugId);
    sim::DriverFault refused;
    refused.kind = sim::DriverFaultKind::ReturnCode;
    refused.returnCode = kRefusedHold;
    refused.controlCode = ctrlaccess::DRV_SUSPEND_CHANNEL;
    ASSERT_TRUE(sim::InjectDriverFault(refused));
    MarkTreeStale("Log. Drive 7");
    Run("Log. Drive 7", ID_HOT_PLUG_ADD_RAID1_COMPONENT);
    ASSERT_EQ(BoxTexts().size(), 1u) << "no prompt";
    EXPECT_EQ(BoxTexts()[0], "Error 0x100000ea occurred\nDevice Driver: Error 0xea");
    const auto state = sim::ReadHotPlugState(0);
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->Idle()) << "held: " << state->suspendedDrives.size() << " drives, "
                               << state->suspendedChannels.size() << " channels";
    EXPECT_TRUE(Steps({kBeginPause, kAnnounce}).empty());
    EXPECT_EQ(Steps({kEndChange}).size(), 1u);
    EXPECT_TRUE(TreeRebuilt());
    sim::ClearFaults();
}

struct CancelCase {
    const char* what;
    UINT command;
    const char* node;
    int32_t channel, id;
};

class HotPlugCancel : public HotPlugStepsTest, public ::testing::WithParamInterface<CancelCase> {};

// Cancel at the plug-in box ends the pause, ends the change, rescans and rebuilds; nothing
// was replaced or added.
TEST_P(HotPlugCancel, AtThePlugInBoxResumesEndsTheChangeAndRebuilds) {
    const CancelCase& k = GetParam();
    OpenFailedArray();
    ChoosePlace(k.channel, k.id);
    boxes_.Answer(IDCANCEL);
    bool pausedAtThePrompt = false;
    AtThePrompt([&] { pausedAtThePrompt = Paused(); });
    MarkTreeStale(k.node);
    Run(k.node, k.command);
    EXPECT_TRUE(pausedAtThePrompt);
    EXPECT_FALSE(Paused()) << "no pause left";
    EXPECT_EQ(Steps({kBeginChange, kDetect, kReplace, kCreate, kEnterMaintenance, kEndChange}),
              (std::vector<uint32_t>{kBeginChange, kEndChange}));
    EXPECT_TRUE(RescannedAfterTheEnd());
    EXPECT_TRUE(TreeRebuilt());
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(C().arrayDrives[size_t(C().FindArrayDrive(1))].record.state(), model::ARRAY_STATE_FAIL);
    EXPECT_EQ(Drive(7).mirrorIndex, -1);
}

INSTANTIATE_TEST_SUITE_P(Commands, HotPlugCancel,
                         ::testing::Values(CancelCase{"Replace", ID_HOT_PLUG_REPLACE_DRIVE, "Log. Drive 4", 1, 1},
                                           CancelCase{"AddRaid1Component", ID_HOT_PLUG_ADD_RAID1_COMPONENT,
                                                      "Log. Drive 7", 0, kPlugId}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

enum class Path { ReplaceComponent, ReplaceHotFix, AddRaid1Component, AddRaid1OnFibre };

struct StepFailure {
    const char* what;
    Path path;
    uint32_t subOpcode;
    uint32_t count;  // the pause is begun a second time after a refusal
    bool prompted;   // the failure comes after the plug-in box
};

// The requests of each path up to its change, in order (the leave and the change's ends
// left out).
std::vector<uint32_t> StepsOf(Path path) {
    switch (path) {
        case Path::ReplaceComponent: return {kBeginPause, kAnnounceForDrive, kDetect, kReplace};
        case Path::ReplaceHotFix:
            return {kBeginPause, kAnnounce, kDetect, kCreate, kEnterMaintenance, kAddPrivateHotFix};
        case Path::AddRaid1Component: return {kBeginPause, kAnnounce, kDetect, kCreate, kEnterMaintenance};
        case Path::AddRaid1OnFibre: return {kFibrePorts, kBeginPause, kAnnounce, kDetect, kCreate, kEnterMaintenance};
    }
    return {};
}

class HotPlugStepFailure : public HotPlugStepsTest, public ::testing::WithParamInterface<StepFailure> {};

// A step the command's library calls send, refused by the firmware: the failure is shown
// with the failing object's status, the pause is over, maintenance mode was left whenever it
// was entered, the change is ended and the tree rebuilt from a rescan.
TEST_P(HotPlugStepFailure, IsShownAndEverythingIsEnded) {
    const StepFailure& k = GetParam();
    std::string node = "Log. Drive 7";
    UINT command = ID_HOT_PLUG_ADD_RAID1_COMPONENT;
    int32_t channel = 0, id = kPlugId;
    uint32_t blocks = 40u << 20;
    if (k.path == Path::ReplaceComponent) {
        OpenFailedArray();
        node = "Log. Drive 4";
        command = ID_HOT_PLUG_REPLACE_DRIVE;
        channel = 1, id = 1, blocks = kComponentBlocks;
    } else if (k.path == Path::ReplaceHotFix) {
        OpenLogText(LostHotFixMachine());
        node = "Log. Drive 20";
        command = ID_HOT_PLUG_REPLACE_DRIVE;
    } else if (k.path == Path::AddRaid1OnFibre) {
        OpenLogText(sim::SampleText("fc").value_or("") + testing::Logical(1, "0:0"));
        node = "Log. Drive 1";
        id = 17;  // a free place on the loop
    } else {
        OpenLogText(sim::SampleText("default").value_or(""));
    }
    ChoosePlace(channel, id);
    if (k.prompted) {
        boxes_.Answer(IDOK);
        PlugAtThePrompt(channel, id, blocks);
    }
    boxes_.Answer(IDOK);
    MarkTreeStale(node);
    ASSERT_TRUE(sim::SetNextFirmwareStatus(k.subOpcode, 0x0F, 0, k.count));
    Run(node, command);
    ASSERT_EQ(BoxTexts().size(), k.prompted ? 2u : 1u);
    EXPECT_EQ(BoxTexts().back(), kInjected);
    EXPECT_FALSE(Paused());
    const std::vector<uint32_t> order = StepsOf(k.path);
    const auto failed = std::find(order.begin(), order.end(), k.subOpcode);
    if (failed != order.end()) {
        EXPECT_TRUE(Steps({failed + 1, order.end()}).empty()) << "nothing after the failed step";
    }
    const size_t entered = Steps({kEnterMaintenance}).size() - (k.subOpcode == kEnterMaintenance ? 1 : 0);
    EXPECT_EQ(Steps({kLeaveMaintenance}).size(), entered) << "maintenance mode left whenever it was entered";
    EXPECT_EQ(Steps({kEndChange}).size(), 1u);
    EXPECT_TRUE(RescannedAfterTheEnd());
    EXPECT_TRUE(TreeRebuilt());
    sim::ClearFaults();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HotPlugStepFailure,
    ::testing::Values(StepFailure{"ReplacePause", Path::ReplaceComponent, kBeginPause, 2, false},
                      StepFailure{"ReplaceAnnounce", Path::ReplaceComponent, kAnnounceForDrive, 1, false},
                      StepFailure{"ReplaceDetect", Path::ReplaceComponent, kDetect, 1, true},
                      StepFailure{"ReplaceReplace", Path::ReplaceComponent, kReplace, 1, true},
                      StepFailure{"HotFixPause", Path::ReplaceHotFix, kBeginPause, 2, false},
                      StepFailure{"HotFixAnnounce", Path::ReplaceHotFix, kAnnounce, 1, false},
                      StepFailure{"HotFixDetect", Path::ReplaceHotFix, kDetect, 1, true},
                      StepFailure{"HotFixCreate", Path::ReplaceHotFix, kCreate, 1, true},
                      StepFailure{"HotFixEnterMaintenance", Path::ReplaceHotFix, kEnterMaintenance, 1, true},
                      StepFailure{"HotFixAdd", Path::ReplaceHotFix, kAddPrivateHotFix, 1, true},
                      StepFailure{"HotFixLeaveMaintenance", Path::ReplaceHotFix, kLeaveMaintenance, 1, true},
                      StepFailure{"Raid1Pause", Path::AddRaid1Component, kBeginPause, 2, false},
                      StepFailure{"Raid1Announce", Path::AddRaid1Component, kAnnounce, 1, false},
                      StepFailure{"Raid1Detect", Path::AddRaid1Component, kDetect, 1, true},
                      StepFailure{"Raid1Create", Path::AddRaid1Component, kCreate, 1, true},
                      StepFailure{"FibreLoopRead", Path::AddRaid1OnFibre, kFibrePorts, 1, false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

}  // namespace
}  // namespace guiconsole
