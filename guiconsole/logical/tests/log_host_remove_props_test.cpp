// Remove and Properties of the logical window against the simulated machine: the update
// rules, the questions, the maintenance mode by firmware, and what the writes read back.

#include <array>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/logical/tests/log_host_commands_fixture.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"

namespace guiconsole {
namespace {

using testing::kEnterMaintenance;
using testing::kLeaveMaintenance;
using testing::kRefused;
using testing::kWriteHostList;
using testing::LogCommandsTest;
using testing::RefusedText;

// Exercises Remove and Properties on a host drive of a seeded machine: when the commands are
// enabled, which question or refusal appears, which maintenance requests go out, and what the
// model holds after the writes. Helpers compose the machine text before the window opens, and the
// tests then select the node, queue answers and dialog handlers, and send the command. The
// firmware version in the text decides between the two maintenance modes. Changes made past the
// window, such as a partition table written directly, need a rescan and a fresh node selection
// before the next command.
constexpr uint32_t kEnterOld = 0x0C, kLeaveOld = 0x0D, kSettle = 0x12;
constexpr uint32_t kRemoveHost = 0x10010004;

// One logical drive 1 on disk 0:0 with host drive 1, `extra` lines added to the host section.
std::string OneHostDrive(const std::string& sample, const std::string& extra = {}) {
    std::string text = sim::SampleText(sample).value_or("");
    // The host section comes last, so the lines in extra land in it. Its base = 1 names the
    // logical drive by number, which is why the section for logical drive 1 is added as well.
    return text +
           "\n[logical 0 1]\nkind = disk\ndisks = 0:0\nname = \"LD_001\"\n"
           "\n[host 0 1]\nbase = 1\nname = \"HOST1\"\nsize = 0\nstart = 0\n" +
           extra;
}

// Works on its own copy of the text and replaces the first match of each line. The tests pass
// 0x0216, whose low byte is 22 in decimal: release x.22, one below the x.23 limit.
std::string WithFirmware(std::string text, const char* version, const char* build) {
    auto swap = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    swap("firmware_version = 0x0221", std::string("firmware_version = ") + version);
    swap("firmware_build = 0x02210105", std::string("firmware_build = ") + build);
    return text;
}

// Sector 0 of host drive `number` gets a partition table with one NTFS partition.
void WritePartitionTable(uint16_t number) {
    // One buffer for the request head and the sector behind it. It starts zeroed, so the other
    // three partition entries are empty.
    std::array<uint8_t, ctrlaccess::BLOCK_RECORD_HEAD_SIZE + 512> record{};
    ctrlaccess::PutU16(record, 2, number);
    ctrlaccess::PutU32(record, 8, 1);
    // A view into the record, not a copy: what is written to the sector goes out with the request.
    auto sector = std::span(record).subspan(ctrlaccess::BLOCK_RECORD_HEAD_SIZE);
    // The partition table of a master boot record starts at byte 446. Within an entry, byte 4 is
    // the type, bytes 8 to 11 the first sector and bytes 12 to 15 the length, here 100000 sectors
    // from sector 63. The signature 0xAA55 at byte 510 marks the table as valid.
    sector[446 + 4] = 0x07;
    ctrlaccess::PutU32(sector, 446 + 8, 63);
    ctrlaccess::PutU32(sector, 446 + 12, 100000);
    ctrlaccess::PutU16(sector, 510, 0xAA55);
    ASSERT_EQ(ctrlaccess::WriteHostDriveBlocks(record), 0u);
}

// AdminSwitch is global and would carry over into later tests. Resetting it in TearDown also
// covers a test that stops at a failed assertion.
class AdminReset : public LogCommandsTest {
protected:
    void TearDown() override {
        AdminSwitch = 0;
        LogCommandsTest::TearDown();
    }
};

// ---- Remove ----

TEST_F(AdminReset, RemoveNeedsTheAdminSwitchForADriveWithPartitions) {
    // Follows the command state through three situations: no partition, a partition without the
    // switch, and a partition with it.
    OpenLogText(OneHostDrive("empty"));
    SelectNode("Host Drive 1");
    EXPECT_TRUE(Enabled(ID_HOST_DRIVE_REMOVE)) << "an empty partition table";
    WritePartitionTable(1);
    // The sector was written past the model, so the partition is unknown to it until this rescan.
    // The node is selected again afterwards because the selection is an index into the tree's
    // items.
    RescanSelectedController(true);
    SelectNode("Host Drive 1");
    EXPECT_FALSE(Enabled(ID_HOST_DRIVE_REMOVE));
    AdminSwitch = 1;
    EXPECT_TRUE(Enabled(ID_HOST_DRIVE_REMOVE));
    SelectNode("New Host Drive");
    EXPECT_FALSE(Enabled(ID_HOST_DRIVE_REMOVE));
    EXPECT_FALSE(Enabled(ID_HOST_DRIVE_PROPERTIES));
    EXPECT_TRUE(Enabled(ID_HOST_DRIVE_CREATE));
}

// The sample's release, x.33, is above the limit, so the newer pair of maintenance requests is
// expected. The journal is not cleared between the two answers: one enter request in total shows
// that No sent none.
TEST_F(LogCommandsTest, RemoveAsksM3007AndUsesDriveMaintenanceFromX23) {
    OpenLogText(OneHostDrive("empty"));
    SelectNode("Host Drive 1");
    boxes_.Answer(IDNO);
    ClearJournal();
    Send(ID_HOST_DRIVE_REMOVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3007")});
    EXPECT_TRUE(Requests(kEnterMaintenance).empty()) << "No removes nothing";
    boxes_.Clear();
    boxes_.Answer(IDYES);
    Send(ID_HOST_DRIVE_REMOVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3007")});
    EXPECT_EQ(Requests(kEnterMaintenance).size(), 1u);
    EXPECT_EQ(Requests(kLeaveMaintenance).size(), 1u);
    EXPECT_TRUE(Requests(kEnterOld).empty());
    EXPECT_FALSE(InMaintenance());
    EXPECT_LT(SelectedController->FindHostDrive(1), 0);
    EXPECT_LT(NodeTitled("Host Drive 1"), 0) << "the tree was rebuilt";
    EXPECT_EQ(logDoc_->m_busy, 0);
}

// Growing the drive this way leaves two host drives on one logical drive. Removing one of them
// takes both away, and M3051 is asked in place of M3007.
TEST_F(LogCommandsTest, RemoveOfASplitDriveAsksM3051) {
    OpenLogText(OneHostDrive("empty"));
    const int32_t i = SelectedController->FindHostDrive(1);
    ASSERT_GE(i, 0);
    ASSERT_TRUE(SelectedController->hostDrives[size_t(i)].Grow(1000, true, false, false));
    RescanSelectedController(true);
    ASSERT_EQ(SelectedController->hostDrives.size(), 2u);
    SelectNode("Host Drive 1");
    boxes_.Answer(IDYES);
    Send(ID_HOST_DRIVE_REMOVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3051")});
    EXPECT_TRUE(SelectedController->hostDrives.empty());
}

// The old mode has an extra step: enter, settle the drives of the host drives that stay, remove,
// leave. A second host drive on its own disk gives that step something to do. When it fails, the
// leave request is still sent and the remove request is not.
TEST_F(LogCommandsTest, RemoveBelowX23SettlesTheOtherDrivesAndStopsOnAFailure) {
    std::string text = WithFirmware(OneHostDrive("empty"), "0x0216", "0x02160105");
    text +=
        "\n[logical 0 2]\nkind = disk\ndisks = 0:1\n\n[host 0 2]\nbase = 2\nname = \"HOST2\"\nsize = 0\nstart = 0\n";
    OpenLogText(text);
    SelectNode("Host Drive 1");
    // The walk over the other host drive's drive fails: shown, the mode left, nothing removed.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kSettle, kRefused, 0));
    boxes_.Answer(IDYES);
    ClearJournal();
    Send(ID_HOST_DRIVE_REMOVE);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageText("M3007"), RefusedText()}));
    EXPECT_EQ(Requests(kEnterOld).size(), 1u);
    EXPECT_EQ(Requests(kLeaveOld).size(), 1u);
    EXPECT_TRUE(Requests(kRemoveHost).empty());
    EXPECT_GE(SelectedController->FindHostDrive(1), 0);
    EXPECT_FALSE(InMaintenance());

    // The injected status was used up by the first attempt, so the same command now runs through.
    // Boxes and journal are cleared to count this attempt alone.
    boxes_.Clear();
    boxes_.Answer(IDYES);
    ClearJournal();
    SelectNode("Host Drive 1");
    Send(ID_HOST_DRIVE_REMOVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M3007")});
    EXPECT_TRUE(Requests(kEnterMaintenance).empty());
    EXPECT_EQ(Requests(kEnterOld).size(), 1u);
    const auto settle = Requests(kSettle);
    ASSERT_EQ(settle.size(), 1u) << "only the drive of the host drive that stays";
    // The walk passes over drive 1, which is about to lose its host drive, and settles drive 2.
    EXPECT_EQ(settle[0].addressWord, 2u) << "the drive in the address word";
    EXPECT_EQ(Requests(kLeaveOld).size(), 1u);
    EXPECT_LT(SelectedController->FindHostDrive(1), 0);
    EXPECT_GE(SelectedController->FindHostDrive(2), 0);
}

// Remove is refused before its question, so M5066 is the one box. Properties still opens and is
// refused at OK.
TEST_F(LogCommandsTest, ADriveMountedByItsOwnerIsNeitherRemovedNorChanged) {
    OpenLogText(OneHostDrive("empty", "mounted_by_owner = yes\n"));
    SelectNode("Host Drive 1");
    ClearJournal();
    Send(ID_HOST_DRIVE_REMOVE);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5066")});
    EXPECT_TRUE(Requests(kEnterMaintenance).empty());
    boxes_.Clear();
    dialogs_.Expect([](CDialog& d) {
        // A real change is needed here: OK without one writes nothing and would not reach the
        // refusal.
        d.CheckDlgButton(IDC_WRITE_BACK, 0);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    Send(ID_HOST_DRIVE_PROPERTIES);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5066")});
    EXPECT_TRUE(Requests(kWriteHostList).empty());
}

// ---- Properties ----

struct PropertiesSeen {
    // Starts at a value that GetCheckedRadio does not return, since -1 already means that no
    // button is checked. A leftover -2 shows that the dialog never opened.
    int type = -2;
    // In button order from IDC_TYPE_CLUSTER: index 0 is Cluster, 1 is Private and 3 is Default.
    std::array<bool, 4> enabled{};
    bool writeBackEnabled = false;
};

class PropertiesTest : public LogCommandsTest {
protected:
    // Properties on host drive 1: what the dialog shows, then `choose` run and OK.
    PropertiesSeen Run(std::function<void(CDialog&)> choose) {
        PropertiesSeen seen;
        // The state is read before choose runs, so seen holds what the dialog opened with and not
        // the test's own clicks. The handler runs within Send, while seen still exists.
        dialogs_.Expect([&seen, choose](CDialog& d) {
            seen.type = d.GetCheckedRadio(IDC_TYPE_CLUSTER);
            for (size_t i = 0; i < 4; ++i) seen.enabled[i] = d.IsDlgItemEnabled(IDC_TYPE_CLUSTER + UINT(i));
            seen.writeBackEnabled = d.IsDlgItemEnabled(IDC_WRITE_BACK);
            choose(d);
            ASSERT_TRUE(DialogDriver::PressOK(d));
        });
        SelectNode("Host Drive 1");
        EXPECT_TRUE(Enabled(ID_HOST_DRIVE_PROPERTIES));
        Send(ID_HOST_DRIVE_PROPERTIES);
        return seen;
    }
    // Looks the drive up afresh at each call, because a rescan after a write can replace the list
    // and leave an older reference dangling. A missing drive is recorded as a failure, and index 0
    // then avoids a negative subscript.
    const model::CHostDrive& Host() {
        const int32_t i = SelectedController->FindHostDrive(1);
        EXPECT_GE(i, 0);
        return SelectedController->hostDrives[size_t(std::max(i, 0))];
    }
};

// Goes from Default to Private to Cluster and back. Each stage limits the next: Default offers no
// direct way to Cluster, and Private offers Cluster but not Default.
TEST_F(PropertiesTest, ClusterTypesAreWrittenAsTheControllerReadsThem) {
    OpenLogText(WithClusterFeatures(OneHostDrive("empty")));
    PropertiesSeen seen = Run([](CDialog& d) { d.SetCheckedRadio(IDC_TYPE_CLUSTER, 1); });  // Private
    EXPECT_EQ(seen.type, 3) << "no cluster type: Default";
    EXPECT_EQ(seen.enabled, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(Host().clusterType, model::CLUSTER_PRIVATE);
    EXPECT_TRUE(boxes_.Boxes().empty());

    seen = Run([](CDialog& d) { d.SetCheckedRadio(IDC_TYPE_CLUSTER, 0); });  // Cluster
    EXPECT_EQ(seen.type, 1);
    EXPECT_EQ(seen.enabled, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_EQ(Host().clusterType, model::CLUSTER_SHARED);
    EXPECT_GE(NodeTitled("Host Drive 1"), 0);
    EXPECT_EQ(logDoc_->m_items[size_t(NodeTitled("Host Drive 1"))].bitmapId, 181u) << "the tree shows the new type";

    seen = Run([](CDialog& d) { d.SetCheckedRadio(IDC_TYPE_CLUSTER, 3); });  // Default
    EXPECT_EQ(seen.type, 0);
    EXPECT_EQ(Host().clusterType, model::CLUSTER_NONE);
    const std::string dump = sim::DumpMachine().value_or("");
    // Default is stored as the absence of a cluster type, so the setting must be gone from the
    // machine's text.
    EXPECT_EQ(dump.find("cluster_type"), std::string::npos);
}

TEST_F(PropertiesTest, WithoutClusterFeaturesOnlyDefault) {
    OpenLogText(OneHostDrive("empty"));
    ClearJournal();
    const PropertiesSeen seen = Run([](CDialog&) {});
    EXPECT_EQ(seen.enabled, (std::array<bool, 4>{false, false, false, true}));
    EXPECT_TRUE(seen.writeBackEnabled);
    EXPECT_TRUE(Requests(kWriteHostList).empty()) << "nothing changed, nothing written";
}

// The attribute bits are the reverse of the check boxes: bit 0 set means write back off, and bit 2
// set means tracking off. Clearing both boxes therefore gives 0x01 + 0x04 = 0x05.
TEST_F(PropertiesTest, CacheAttributesAreWrittenAndAFailureIsShown) {
    OpenLogText(OneHostDrive("empty"));
    Run([](CDialog& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_WRITE_BACK), 1u);
        EXPECT_EQ(d.IsDlgButtonChecked(IDC_TRANSACTION_TRACKING), 1u);
        d.CheckDlgButton(IDC_WRITE_BACK, 0);
        d.CheckDlgButton(IDC_TRANSACTION_TRACKING, 0);
    });
    EXPECT_TRUE(boxes_.Boxes().empty()) << "no M5065 for a single disk's host drive";
    EXPECT_EQ(Host().entry.attributes() & 0x05, 0x05) << "write through, no transaction tracking";

    // Armed after the first write, which would otherwise have used it up. The refused change must
    // not stay in the model.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(kWriteHostList, kRefused, 0));
    ClearJournal();
    Run([](CDialog& d) { d.CheckDlgButton(IDC_WRITE_BACK, 1); });
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{RefusedText()});
    EXPECT_EQ(Host().entry.attributes() & 0x01, 0x01) << "still write through";
}

TEST_F(PropertiesTest, SwitchingTrackingOffOnAnArraysHostDriveWarns) {
    OpenLog("empty");
    CreateNew(3, LEVEL_RAID5, {true, true});
    ASSERT_EQ(SelectedController->arrayDrives.size(), 1u);
    // The number comes from the model because the array's host drive need not be number 1, which
    // Run and Host assume.
    const uint16_t number = uint16_t(SelectedController->hostDrives.at(0).number);
    boxes_.Clear();
    dialogs_.Expect([](CDialog& d) {
        d.CheckDlgButton(IDC_TRANSACTION_TRACKING, 0);
        ASSERT_TRUE(DialogDriver::PressOK(d));
    });
    SelectNode("Host Drive " + std::to_string(number));
    Send(ID_HOST_DRIVE_PROPERTIES);
    // M5065 warns without blocking: bit 2 is set afterwards, so tracking was switched off.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageText("M5065")});
    EXPECT_EQ(SelectedController->hostDrives.at(0).entry.attributes() & 0x04, 0x04);
}

// Release x.22 is the last below the limit; the test for a controller without cluster features
// sees the same box enabled on x.33.
TEST_F(PropertiesTest, WriteBackIsGreyedBelowX23) {
    OpenLogText(WithFirmware(OneHostDrive("empty"), "0x0216", "0x02160105"));
    const PropertiesSeen seen = Run([](CDialog&) {});
    EXPECT_FALSE(seen.writeBackEnabled);
}

}  // namespace
}  // namespace guiconsole
