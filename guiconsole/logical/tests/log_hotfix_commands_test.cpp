// The hot fix commands of the logical window against the simulated machine: pool access,
// spares made from free disks (their initialisation, the RAID-1 clean-up first) and spares
// taken away, each read back after a rescan.

#include <algorithm>

#include "guiconsole/logical/hot_fix_dlgs.h"
#include "guiconsole/logical/log_nodes.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/logical/tests/log_array_fixture.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "platform/gui/list_ctrl.h"

namespace guiconsole {
namespace {

using testing::LogArrayTest;

// Journal filter for the RAID-1 clean-up tests: Requests() with this value must be empty after a
// No and hold one entry after a Yes.
constexpr uint32_t kRemoveFailedMembers = 0x9;
// A section header used as search text. Replacing it with itself plus a key line, as in kFreeDisk
// + "initialized = no\n", adds the key to that disk's section.
const std::string kFreeDisk = "[device 0 0 4]\n";  // channel 0, target id 5

// Drives the commands the way a user would: choose a node, queue a handler for the dialog and
// answers for the message boxes, then Send the command. The queueing has to come first, because
// the dialogs and boxes open while Send runs. Results are then read from the boxes shown, the tree
// and the controller model, usually after a further Rescan, so that they come from the simulated
// machine and not from what the command left in memory.
class HotFixTest : public LogArrayTest {
protected:
    // Looked up on each call and not kept, since a rescan or a reseed may replace the device list.
    // Callers cast the result to an unsigned type unchecked, so the seeded machine must hold this
    // disk.
    int32_t FreeDiskIndex() { return C().FindDevice(0, 5, 0); }
    // The items of a dialog's list: their texts and data.
    static std::vector<std::pair<std::string, uintptr_t>> Items(CDialog& d, UINT id) {
        std::vector<std::pair<std::string, uintptr_t>> out;
        CListCtrl list;
        // A failed attach gives the same empty result as a list without rows.
        if (!list.Attach(d, id)) return out;
        for (int i = 0; i < list.GetItemCount(); ++i) out.push_back({list.GetItemText(i, 0), list.GetItemData(i)});
        return out;
    }
    // Rows are found by their data, which is the index of a device or logical drive in the
    // controller model, so the helper depends on neither row order nor text. A failed ASSERT
    // returns from this helper alone; the calling handler runs on.
    static void SelectData(CDialog& d, UINT id, uintptr_t data) {
        CListCtrl list;
        ASSERT_TRUE(list.Attach(d, id));
        bool found = false;
        for (int i = 0; i < list.GetItemCount(); ++i)
            if (list.GetItemData(i) == data) found = list.SetItemState(i, true);
        ASSERT_TRUE(found) << data;
    }
    // Add Hot Fix with the free disk chosen as `type`, M3008 answered Yes.
    void AddFreeDisk(const std::string& node, int32_t type) {
        // The node comes first because whether the command is enabled depends on the selected
        // node.
        Choose(node);
        ASSERT_TRUE(Enabled(ID_ADD_HOT_FIX)) << node;
        // Read before the command runs and captured by value: the dialog lists the disk under its
        // index from the state before the change.
        const uintptr_t disk = uintptr_t(FreeDiskIndex());
        dialogs_.Expect([=](CDialog& d) {
            SelectData(d, IDC_ADD_HOT_FIX_LIST, disk);
            d.SetCheckedRadio(IDC_HOT_FIX_POOL_TYPE, type);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        // Queued ahead of Send because the question comes up inside the command, after the dialog
        // closes with OK.
        boxes_.Answer(IDYES);
        Send(ID_ADD_HOT_FIX);
        // A handler still pending would mean that the dialog never opened, and the callers' later
        // checks would then say little.
        EXPECT_EQ(dialogs_.Pending(), 0u);
    }
    // Remove Hot Fix of the pool spare (logical drive 8) from Array Drive 1, with the firmware
    // answering `status` once to `subOpcode` on the way.
    void RemoveThePoolSpareFailing(uint32_t subOpcode, uint16_t status) {
        // The list stores the index of the logical drive, not its number, so drive 8 has to be
        // looked up.
        const uintptr_t pool = uintptr_t(C().FindLogicalDrive(8));
        boxes_.Answer(IDYES);
        dialogs_.Expect([=](CDialog& d) {
            SelectData(d, IDC_REMOVE_HOT_FIX_LIST, pool);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        Choose("Array Drive 1");
        // Armed after Choose and directly before Send, so that the status meets the command's own
        // request and is not used up by an earlier one.
        ASSERT_TRUE(sim::SetNextFirmwareStatus(subOpcode, status, 0));
        Send(ID_REMOVE_HOT_FIX);
    }
    // The logical drive now built on the free disk; null when none.
    const model::CLogicalDrive* SpareOnFreeDisk() {
        // Only a drive whose single member is the free disk counts; one that has it among several
        // members does not match. The pointer leads into the controller's own list, so fetch it
        // again after a rescan or reseed.
        for (const model::CLogicalDrive& l : C().logicalDrives)
            if (l.members.size() == 1 && l.members.front() == FreeDiskIndex()) return &l;
        return nullptr;
    }
    // Whether every active node still names the object the controller holds.
    bool TreeNamesLiveObjects() {
        // Passive nodes are skipped, and the first active node that CheckNode rejects decides the
        // answer.
        for (size_t i = 0; i < logDoc_->m_items.Count(); ++i) {
            const LogItem node = logDoc_->m_items[i];
            if (!node.passive && !logDoc_->CheckNode(node)) return false;
        }
        return true;
    }
    bool TreeShowsSpare(uint16_t number) {
        // The title is built from the number, so 8 looks for "Log. Drive 8". A title that is not
        // in the tree gives -1, which must be ruled out before the value serves as an index.
        const int32_t node = NodeTitled("Log. Drive " + std::to_string(number));
        return node >= 0 && logDoc_->m_items[size_t(node)].bitmapId == IDB_LOG_HOT_FIX;
    }
};

TEST_F(HotFixTest, CommandsFollowTheNodeAndARaid0ArrayHasNone) {
    OpenLog();
    const UINT commands[] = {ID_HOT_FIX_POOL_ACCESS, ID_ADD_HOT_FIX, ID_REMOVE_HOT_FIX};
    for (const char* node : {"Array Drive 1", "RAID1 Drive 5"}) {
        Choose(node);
        for (UINT id : commands) EXPECT_TRUE(Enabled(id)) << node << " " << id;
    }
    for (const char* node : {"Log. Drive 7", "Host Drive 0", "New Host Drive"}) {
        Choose(node);
        for (UINT id : commands) EXPECT_FALSE(Enabled(id)) << node << " " << id;
    }
    // The state line is matched but left as it is, so the array differs from the one above in its
    // RAID level alone. The node is chosen again afterwards because the reseed replaces the
    // machine.
    Reseed(Edited("default", {{"level = 5\nstate = 4", "level = 0\nstate = 4"}}));
    Choose("Array Drive 1");
    for (UINT id : commands) EXPECT_FALSE(Enabled(id)) << "RAID-0 " << id;
}

TEST_F(HotFixTest, PoolAccessIsWrittenAndReadsBack) {
    OpenLog();
    for (const char* node : {"Array Drive 1", "RAID1 Drive 5"}) {
        Choose(node);
        // The node is copied, and the access lambda finds the drive through it on each call. A
        // pointer to the drive itself could be left dangling by the Rescan in the loop.
        const LogItem selected = *logDoc_->SelectedNode();
        auto access = [&] {
            return selected.kind == ITEM_ARRAY_DRIVE ? logDoc_->ArrayDriveOf(selected)->poolAccess
                                                     : logDoc_->MirrorDriveOf(selected)->poolAccess;
        };
        // Writing 0 and then 1 makes the second pass a real change whatever the sample starts
        // with, and leaves pool access on.
        for (int want : {0, 1}) {
            // 2 is neither of the values written, so the comparison with the earlier access fails
            // if the dialog never opens.
            UINT shown = 2;
            dialogs_.Expect([&](CDialog& d) {
                shown = d.IsDlgButtonChecked(IDC_HOT_FIX_POOL_ENABLED);
                d.CheckDlgButton(IDC_HOT_FIX_POOL_ENABLED, want);
                ASSERT_TRUE(DialogDriver::PressOK(d));
            });
            const int before = access();
            Send(ID_HOT_FIX_POOL_ACCESS);
            EXPECT_EQ(int(shown), before) << node;
            // Without the rescan, the check below could pass on a value changed in the model but
            // never written to the controller.
            ASSERT_TRUE(C().Rescan());
            EXPECT_EQ(access(), want) << node;
        }
        EXPECT_TRUE(boxes_.Boxes().empty());
    }
}

TEST_F(HotFixTest, APrivateSpareOfTheArrayFromAnUninitialisedDisk) {
    // Not initialised and one block short of a component's share and the room its
    // initialisation takes (the sample's disk holds both), the free disk is no candidate.
    OpenEdited("default", {{kFreeDisk, kFreeDisk + "initialized = no\n"},
                           {"serial = \"RS40005\"\ncapacity = 17849976", "serial = \"RS40005\"\ncapacity = 17849975"}});
    Choose("Array Drive 1");
    const model::CArrayDrive& a = *logDoc_->ArrayDriveOf(*logDoc_->SelectedNode());
    // A RAID-5 array gives one component's worth of its data count to parity, so 300 blocks over 4
    // components make a share of 300 / 3 = 100.
    const uint32_t minimum = a.record.capacity() / (a.record.dataCount() - 1u);
    uint32_t offered = 0;
    bool poolChecked = false, privateEnabled = false;
    std::vector<std::pair<std::string, uintptr_t>> items;
    // Shared by both passes. Each run overwrites the captured values, so they describe the latest
    // dialog, and Cancel leaves the machine as it was.
    auto look = [&](CDialog& d) {
        // The cast to a reference throws if some other dialog opens, so a wrong dialog cannot pass
        // unnoticed.
        offered = dynamic_cast<CAddHotFixDlg&>(d).m_minCapacity;
        poolChecked = d.GetCheckedRadio(IDC_HOT_FIX_POOL_TYPE) == kPoolHotFix;
        privateEnabled = d.IsDlgItemEnabled(IDC_HOT_FIX_PRIVATE_TYPE);
        items = Items(d, IDC_ADD_HOT_FIX_LIST);
        DialogDriver::PressCancel(d);
    };
    dialogs_.Expect(look);
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(offered, minimum) << "one component's share of a RAID-5 array";
    EXPECT_TRUE(poolChecked);
    EXPECT_TRUE(privateEnabled);
    // The whole disk is large enough, so the empty list can come only from the room kept for
    // initialisation: 17849975 - 66736 = 17783239, one block below the share of 17783240.
    ASSERT_GE(C().devices[size_t(FreeDiskIndex())].params.capacityBlocks(), minimum);
    EXPECT_TRUE(items.empty()) << "its capacity less 66736 blocks is below the share";
    EXPECT_TRUE(boxes_.Boxes().empty()) << "Cancel asks nothing";
    // With the share and 66736 blocks it is offered.
    Reseed(Edited("default", {{"serial = \"RS40005\"\ncapacity = 17849976",
                               "serial = \"RS40005\"\ncapacity = " + std::to_string(minimum + kInitialisationBlocks) +
                                   "\ninitialized = no"}}));
    Choose("Array Drive 1");
    dialogs_.Expect(look);
    Send(ID_ADD_HOT_FIX);
    ASSERT_EQ(items.size(), 1u) << "only the free disk";
    EXPECT_EQ(items[0].second, uintptr_t(FreeDiskIndex()));
    EXPECT_EQ(items[0].first, DiskItemText(C(), C().devices[size_t(FreeDiskIndex())]));

    AddFreeDisk("Array Drive 1", kPrivateHotFix);
    // The comparison covers the full list of boxes, so an error shown after the question would
    // fail it too.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3008")});
    ASSERT_TRUE(C().Rescan());
    // The reference is taken after the rescan because it points into the device list that the
    // rescan refreshes.
    const model::CDevice& disk = C().devices[size_t(FreeDiskIndex())];
    EXPECT_NE(disk.params.U8(47), 0) << "initialised";
    EXPECT_EQ(disk.params.oldDiskFormat(), 0) << "in the new format of the array";
    const model::CLogicalDrive* spare = SpareOnFreeDisk();
    ASSERT_NE(spare, nullptr);
    // Both checks are needed: the flag shows the drive as a private spare, and IsPoolHotFix below
    // rules out a pool one.
    EXPECT_NE(spare->tableFlags[2], 0) << "a private hot fix drive";
    EXPECT_FALSE(spare->IsPoolHotFix());
    EXPECT_TRUE(TreeShowsSpare(spare->number)) << "the command redrew the tree";
}

TEST_F(HotFixTest, ARaid1DriveTakesOnlyPoolSpares) {
    OpenLog();
    Choose("RAID1 Drive 5");
    // The flags start with the opposite of what is expected, so a handler that never runs fails
    // the test.
    bool poolChecked = false, privateEnabled = true;
    uint32_t minimum = 0;
    dialogs_.Expect([&](CDialog& d) {
        poolChecked = d.GetCheckedRadio(IDC_HOT_FIX_POOL_TYPE) == kPoolHotFix;
        privateEnabled = d.IsDlgItemEnabled(IDC_HOT_FIX_PRIVATE_TYPE);
        minimum = dynamic_cast<CAddHotFixDlg&>(d).m_minCapacity;
        DialogDriver::PressCancel(d);
    });
    Send(ID_ADD_HOT_FIX);
    EXPECT_TRUE(poolChecked);
    EXPECT_FALSE(privateEnabled);
    // A mirror's spare has to hold a full copy, so the minimum is the capacity of drive 5 itself,
    // with no division.
    EXPECT_EQ(minimum, C().logicalDrives[size_t(C().FindLogicalDrive(5))].record.capacity());

    AddFreeDisk("RAID1 Drive 5", kPoolHotFix);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3008")});
    ASSERT_TRUE(C().Rescan());
    const model::CLogicalDrive* spare = SpareOnFreeDisk();
    ASSERT_NE(spare, nullptr);
    EXPECT_TRUE(spare->IsPoolHotFix());
}

TEST_F(HotFixTest, OldDiskFormats) {
    // An array with a member in the old format takes only private spares.
    OpenEdited("default", {{"[device 0 0 0]\n", "[device 0 0 0]\nold_format = yes\n"}});
    Choose("Array Drive 1");
    bool poolEnabled = true;
    // No radio button has this value, so it shows up if the handler does not run.
    int checked = -1;
    dialogs_.Expect([&](CDialog& d) {
        poolEnabled = d.IsDlgItemEnabled(IDC_HOT_FIX_POOL_TYPE);
        checked = d.GetCheckedRadio(IDC_HOT_FIX_POOL_TYPE);
        DialogDriver::PressCancel(d);
    });
    Send(ID_ADD_HOT_FIX);
    EXPECT_FALSE(poolEnabled);
    EXPECT_EQ(checked, kPrivateHotFix);
    // A RAID-1 drive with one takes none.
    Reseed(Edited("default", {{"[device 0 0 2]\n", "[device 0 0 2]\nold_format = yes\n"}}));
    Choose("RAID1 Drive 5");
    boxes_.Clear();
    Send(ID_ADD_HOT_FIX);
    // The refusal is the one box: the question that precedes making a spare is not reached.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M4057")});
    EXPECT_EQ(boxes_.Boxes().front().type & MB_ICONSTOP, UINT(MB_ICONSTOP));
    // Seen() counts from the start of the test, and the one entry is the array's dialog above.
    EXPECT_EQ(dialogs_.Seen().size(), 1u) << "no dialog for the RAID-1 drive";
}

TEST_F(HotFixTest, CandidatesNeedRoomForTheirInitialisation) {
    OpenEdited("default", {{kFreeDisk, kFreeDisk + "initialized = no\n"}});
    const size_t free = size_t(FreeDiskIndex());
    const uint32_t blocks = C().devices[free].params.capacityBlocks();
    // The dialog is never shown. IsCandidate is called directly, with the minimum set by hand to
    // probe both sides of the limit.
    CAddHotFixDlg dialog;
    // The limit is inclusive. A disk of 100000 blocks would leave 100000 - 66736 = 33264, so a
    // minimum of 33264 is accepted and 33265 is not.
    dialog.m_minCapacity = blocks - kInitialisationBlocks;
    EXPECT_TRUE(dialog.IsCandidate(C(), free));
    dialog.m_minCapacity = blocks - kInitialisationBlocks + 1;
    EXPECT_FALSE(dialog.IsCandidate(C(), free));
    // The unedited sample has the same disk already initialised. The index and block count read
    // above still apply, since the edit changed neither the order nor the capacity of the disks.
    Reseed(Edited("default", {}));
    dialog.m_minCapacity = blocks;
    EXPECT_TRUE(dialog.IsCandidate(C(), free)) << "an initialised disk offers its whole capacity";
    dialog.m_minCapacity = blocks + 1;
    EXPECT_FALSE(dialog.IsCandidate(C(), free));
    // With a minimum of zero, capacity cannot be the reason for the two refusals below.
    dialog.m_minCapacity = 0;
    EXPECT_FALSE(dialog.IsCandidate(C(), size_t(C().FindDevice(0, 0, 0)))) << "a disk of a drive";
    EXPECT_FALSE(dialog.IsCandidate(C(), size_t(C().FindDevice(0, 6, 0)))) << "a processor";
}

TEST(SpareCapacity, OneComponentsShareWithAtLeastOneDataComponent) {
    struct Case {
        uint8_t level;
        uint32_t dataCount, capacity, minimum;
    };
    // Level 5 divides by the count less one, 300 / (4 - 1) = 100, while levels 4 and 10 divide by
    // the count itself: 300 / 3 = 100 and 300 / 2 = 150. The divisor never falls below 1, so
    // counts of 0 and 1 at level 5 give the full 300 and neither divide by zero nor wrap around.
    const Case cases[] = {{5, 4, 300, 100}, {5, 1, 300, 300},  {5, 0, 300, 300}, {4, 3, 300, 100},
                          {4, 0, 300, 300}, {10, 2, 300, 150}, {0, 0, 300, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(SpareMinimumCapacity(c.level, c.dataCount, c.capacity), c.minimum)
            << int(c.level) << "/" << c.dataCount;
}

// A cluster host drive on the array (mounted here, as the simulated controller reads a
// cluster drive by default): Add Hot Fix is offered, a pool spare gives M5030 and nothing is
// sent.
TEST_F(HotFixTest, AddHotFixOnAClusterArrayRefusesAPoolSpare) {
    OpenEdited("default", {{"[host 0 0]\nbase = 1\n", "[host 0 0]\nbase = 1\ncluster_type = 1\n"}});
    Choose("Array Drive 1");
    ASSERT_TRUE(Enabled(ID_ADD_HOT_FIX));
    const uintptr_t disk = uintptr_t(FreeDiskIndex());
    dialogs_.Expect([=](CDialog& d) {
        SelectData(d, IDC_ADD_HOT_FIX_LIST, disk);
        d.SetCheckedRadio(IDC_HOT_FIX_POOL_TYPE, kPoolHotFix);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    ASSERT_TRUE(sim::ClearJournal());
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(dialogs_.Pending(), 0u);
    // No answer is queued, as the refusal must come in place of the M3008 question and not after
    // it.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5030")});
    EXPECT_EQ(SpareOnFreeDisk(), nullptr) << "no drive made of the disk";
    // The check before this rescan reads the model the command left; the one after it reads what
    // the controller really holds.
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(SpareOnFreeDisk(), nullptr);
}

TEST_F(HotFixTest, APoolSpareForAClusterDriveIsRefused) {
    OpenLog();
    CAddHotFixDlg dialog;
    // The fields are set by hand, so the dialog's own refusal is tested apart from the command and
    // the tree.
    dialog.m_kind = ITEM_ARRAY_DRIVE;
    dialog.m_clusterDrive = true;
    const uintptr_t disk = uintptr_t(FreeDiskIndex());
    dialogs_.Expect([&](CDialog& d) {
        // No radio button is set in this pass: the refusal also shows that the pool type is the
        // default.
        SelectData(d, IDC_ADD_HOT_FIX_LIST, disk);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    // The dialog returns IDOK even after the refusal, so a caller has to look at m_devices to know
    // whether there is anything to add.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5030")});
    EXPECT_TRUE(dialog.m_devices.empty()) << "nothing to add";
    // A private one may be.
    dialogs_.Expect([&](CDialog& d) {
        SelectData(d, IDC_ADD_HOT_FIX_LIST, disk);
        d.SetCheckedRadio(IDC_HOT_FIX_POOL_TYPE, kPrivateHotFix);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    // The same dialog object runs a second time, and its result must hold this run's disk alone.
    dialog.DoModal();
    EXPECT_EQ(dialog.m_devices, std::vector<int32_t>{int32_t(disk)});
}

TEST_F(HotFixTest, MoreDisksThanDriveBuildersMakeNothing) {
    OpenLog();
    Choose("Array Drive 1");
    const uintptr_t disk = uintptr_t(FreeDiskIndex());
    dialogs_.Expect([=](CDialog& d) {
        SelectData(d, IDC_ADD_HOT_FIX_LIST, disk);
        d.SetCheckedRadio(IDC_HOT_FIX_POOL_TYPE, kPrivateHotFix);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    // Emptied in the model directly before the command, with the node already chosen, so that the
    // dialog and its candidates are still those of the normal sample.
    C().builders.clear();  // no free drive number left
    ClearJournal();
    Send(ID_ADD_HOT_FIX);
    // M3008 is absent from the list, which places this check before the question.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{*LibraryErrorText(model::AbsResult(model::ABS_NO_FREE_SPACE))})
        << "refused before the question and maintenance mode";
    ASSERT_TRUE(C().Rescan());
    EXPECT_EQ(SpareOnFreeDisk(), nullptr);
}

TEST_F(HotFixTest, MissingMembersAreRemovedFirst) {
    OpenLog();
    // RAID-1 drive 5 expects one member more than it has.
    Reseed(Edited("default", {{"chain_count = 2", "chain_count = 3"}}));
    Choose("RAID1 Drive 5");
    ASSERT_NE(logDoc_->MirrorDriveOf(*logDoc_->SelectedNode())->missingCount, 0);
    // No: nothing is sent, no dialog.
    boxes_.Answer(IDNO);
    // Cleared after the reseed so that the journal holds this command's requests and nothing from
    // opening or scanning.
    ClearJournal();
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3031")});
    EXPECT_TRUE(Requests(kRemoveFailedMembers).empty());
    EXPECT_TRUE(dialogs_.Seen().empty());
    // Yes: the missing member goes, then the dialog opens on the drive.
    boxes_.Clear();
    boxes_.Answer(IDYES);
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    // The journal is not cleared again. It held no such request after the No, so the single one
    // counted below belongs to this run.
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3031")});
    EXPECT_EQ(Requests(kRemoveFailedMembers).size(), 1u);
    EXPECT_EQ(dialogs_.Seen().size(), 1u);
    // The drive is looked up anew because the command has rescanned, and the position of drive 5
    // in the list may have changed.
    const int32_t m = C().FindMirrorDrive(5);
    ASSERT_GE(m, 0);
    EXPECT_EQ(C().mirrorDrives[size_t(m)].missingCount, 0);
    EXPECT_TRUE(TreeNamesLiveObjects());
}

TEST_F(HotFixTest, ACleanUpThatEndsTheRaid1DriveRebuildsTheTree) {
    OpenLog();
    // Member 6 has failed and a third is missing: only the master stays after the clean-up.
    Reseed(Edited("default",
                  {{"chain_count = 2", "chain_count = 3"}, {"[logical 0 6]\n", "[logical 0 6]\nstate = 0x01\n"}}));
    Choose("RAID1 Drive 5");
    ASSERT_NE(logDoc_->MirrorDriveOf(*logDoc_->SelectedNode())->missingCount, 0);
    boxes_.Answer(IDYES);
    // No dialog handler is queued: once the clean-up has dissolved the mirror there is no drive
    // left to take a spare, and the command must stop there.
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3031")});
    EXPECT_LT(C().FindMirrorDrive(5), 0) << "no RAID-1 drive is left";
    EXPECT_TRUE(dialogs_.Seen().empty());
    // A node left behind would still refer to a mirror drive that the model has dropped.
    EXPECT_EQ(NodeTitled("RAID1 Drive 5"), -1) << "the tree no longer names the freed drive";
    EXPECT_TRUE(TreeNamesLiveObjects());
}

TEST_F(HotFixTest, RemoveTakesThePoolSpareAwayWithItsDrive) {
    OpenLog();
    // Kept for the whole test. It stays valid up to the final removal because Cancel and No change
    // nothing on the controller.
    const uintptr_t pool = uintptr_t(C().FindLogicalDrive(8));
    std::vector<std::pair<std::string, uintptr_t>> listed;
    std::vector<int> images;
    dialogs_.Expect([&](CDialog& d) {
        listed = Items(d, IDC_REMOVE_HOT_FIX_LIST);
        CListCtrl list;
        if (list.Attach(d, IDC_REMOVE_HOT_FIX_LIST))
            for (int i = 0; i < list.GetItemCount(); ++i) images.push_back(list.GetItemImage(i));
        DialogDriver::PressCancel(d);
    });
    Choose("RAID1 Drive 5");
    Send(ID_REMOVE_HOT_FIX);
    // The mirror sees the pool spare although the later passes remove it from the array: a pool
    // spare is not tied to one drive.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, uintptr_t>>{{"Log. Drive 8", pool}}));
    EXPECT_EQ(images, std::vector<int>{0}) << "a spare that is there";
    EXPECT_TRUE(boxes_.Boxes().empty());

    // The pool spare chosen on the array, M3007 answered.
    auto removePool = [&](int answer) {
        boxes_.Clear();
        boxes_.Answer(answer);
        dialogs_.Expect([&](CDialog& d) {
            SelectData(d, IDC_REMOVE_HOT_FIX_LIST, pool);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        Choose("Array Drive 1");
        Send(ID_REMOVE_HOT_FIX);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3007")});
    };
    // No has to come before Yes, which takes away the drive that both passes select.
    removePool(IDNO);
    ASSERT_TRUE(C().Rescan());
    ASSERT_GE(C().FindLogicalDrive(8), 0) << "No removes nothing";
    removePool(IDYES);
    // Checked before the test's own rescan, so the tree reflects the command's own update.
    EXPECT_EQ(NodeTitled("Log. Drive 8"), -1) << "the command redrew the tree";
    ASSERT_TRUE(C().Rescan());
    EXPECT_LT(C().FindLogicalDrive(8), 0) << "the spare is removed with its drive";
}

// Maintenance mode refused to end after the change was made: the refusal is shown as every
// other failure is, after taking a spare away, after adding one, and after the RAID-1 clean-up.
TEST_F(HotFixTest, ARefusedLeaveOfMaintenanceModeAfterTheChangeIsShown) {
    // The expected text comes from the same lookup the program uses. The ASSERT below stops the
    // test if the status has no text, since value_or would otherwise hide that.
    const std::string refused = LibraryErrorText(ctrlaccess::ControllerResult(testing::kFailed)).value_or("");
    ASSERT_FALSE(refused.empty());
    OpenLog();
    RemoveThePoolSpareFailing(testing::kLeaveMaintenance, testing::kFailed);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3007"), refused})) << "taking a spare away";
    // The refused request comes after the removal, so the rescan must find the drive gone although
    // an error was shown.
    ASSERT_TRUE(C().Rescan());
    EXPECT_LT(C().FindLogicalDrive(8), 0) << "the spare went all the same";

    // Boxes add up over the test, so they are cleared before each part to let the exact comparison
    // cover that part alone.
    boxes_.Clear();
    ASSERT_TRUE(sim::SetNextFirmwareStatus(testing::kLeaveMaintenance, testing::kFailed, 0));
    AddFreeDisk("Array Drive 1", kPoolHotFix);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3008"), refused})) << "adding a spare";
    EXPECT_NE(SpareOnFreeDisk(), nullptr) << "the spare was made all the same";

    boxes_.Clear();
    Reseed(Edited("default", {{"chain_count = 2", "chain_count = 3"}}));
    Choose("RAID1 Drive 5");
    ASSERT_TRUE(sim::SetNextFirmwareStatus(testing::kLeaveMaintenance, testing::kFailed, 0));
    boxes_.Answer(IDYES);
    // A handler is needed here because a refused leave does not stop the command: it goes on to
    // the Add Hot Fix dialog.
    dialogs_.Expect([](CDialog& d) { DialogDriver::PressCancel(d); });
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3031"), refused})) << "the RAID-1 clean-up";
    const int32_t m = C().FindMirrorDrive(5);
    ASSERT_GE(m, 0);
    EXPECT_EQ(C().mirrorDrives[size_t(m)].missingCount, 0) << "the missing member went all the same";
}

// The rescan after the change fails: its failure is shown as every other is, after taking a
// spare away, after adding one, and after the RAID-1 clean-up (which then ends the command).
TEST_F(HotFixTest, AFailedRescanAfterTheChangeIsShown) {
    const std::string refused = LibraryErrorText(ctrlaccess::ControllerResult(testing::kReadRefused)).value_or("");
    ASSERT_FALSE(refused.empty());
    OpenLog();
    // This time the change and the leave succeed, and the read of the drive count in the following
    // rescan is what fails.
    RemoveThePoolSpareFailing(testing::kReadDriveCount, testing::kReadRefused);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3007"), refused})) << "taking a spare away";
    ASSERT_TRUE(C().Rescan());
    EXPECT_LT(C().FindLogicalDrive(8), 0) << "the spare went all the same";

    boxes_.Clear();
    // Brings back the pool spare taken away above, so adding starts from the plain sample.
    Reseed(Edited("default", {}));
    ASSERT_TRUE(sim::SetNextFirmwareStatus(testing::kReadDriveCount, testing::kReadRefused, 0));
    AddFreeDisk("Array Drive 1", kPoolHotFix);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3008"), refused})) << "adding a spare";
    // Even after a failed read the tree must not keep nodes for objects the model no longer holds.
    EXPECT_TRUE(TreeNamesLiveObjects());
    // The command's own rescan failed, so the new spare can be looked for only after a successful
    // one.
    ASSERT_TRUE(C().Rescan());
    EXPECT_NE(SpareOnFreeDisk(), nullptr) << "the spare was made all the same";

    boxes_.Clear();
    Reseed(Edited("default", {{"chain_count = 2", "chain_count = 3"}}));
    Choose("RAID1 Drive 5");
    ASSERT_TRUE(sim::SetNextFirmwareStatus(testing::kReadDriveCount, testing::kReadRefused, 0));
    boxes_.Answer(IDYES);
    // Seen() also counts the dialogs of the two parts above, so the count is taken before the
    // command and must not grow.
    const size_t dialogs = dialogs_.Seen().size();
    Send(ID_ADD_HOT_FIX);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3031"), refused})) << "the RAID-1 clean-up";
    EXPECT_EQ(dialogs_.Seen().size(), dialogs) << "a failed read ends the command";
    ASSERT_TRUE(C().Rescan());
    const int32_t m = C().FindMirrorDrive(5);
    ASSERT_GE(m, 0);
    EXPECT_EQ(C().mirrorDrives[size_t(m)].missingCount, 0) << "the missing member went all the same";
}

TEST_F(HotFixTest, RemoveListsAnArraysPrivateSparesBeforeThePool) {
    OpenLog();
    AddFreeDisk("Array Drive 1", kPrivateHotFix);
    const model::CLogicalDrive* spare = SpareOnFreeDisk();
    ASSERT_NE(spare, nullptr);
    // Turned into an index because the dialogs store indices in their list items and results.
    const int32_t privateIndex = C().FindLogicalDrive(spare->number);
    ASSERT_NE(spare->tableFlags[2], 0) << "the command's rescan shows the spare as private";
    const uintptr_t pool = uintptr_t(C().FindLogicalDrive(8));
    // The array record lists its private spare after its components.
    model::CArrayDrive array = C().arrayDrives[size_t(C().FindArrayDrive(1))];
    ASSERT_NE(std::find(array.logicalIndices.begin(), array.logicalIndices.end(), privateIndex),
              array.logicalIndices.end());
    for (uint32_t kind : {ITEM_ARRAY_DRIVE, ITEM_RAID1_DRIVE}) {
        CRemoveHotFixDlg dialog;
        dialog.m_kind = kind;
        // Set for the RAID-1 pass as well, so it is the kind, and not a missing array, that keeps
        // the private spare out of that list.
        dialog.m_array = &array;
        std::vector<std::pair<std::string, uintptr_t>> listed;
        dialogs_.Expect([&](CDialog& d) {
            listed = Items(d, IDC_REMOVE_HOT_FIX_LIST);
            SelectData(d, IDC_REMOVE_HOT_FIX_LIST, pool);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        dialog.DoModal();
        std::vector<std::pair<std::string, uintptr_t>> expected{{"Log. Drive 8", pool}};
        // The private spare goes in front of the pool spare, and the RAID-1 list keeps the pool
        // spare alone.
        if (kind == ITEM_ARRAY_DRIVE)
            expected.insert(expected.begin(), {"Log. Drive " + std::to_string(spare->number), uintptr_t(privateIndex)});
        EXPECT_EQ(listed, expected) << kind;
        // Listing the private spare must not select it: the result holds just the drive picked.
        EXPECT_EQ(dialog.m_drives, std::vector<int32_t>{int32_t(pool)});
    }
}

}  // namespace
}  // namespace guiconsole
