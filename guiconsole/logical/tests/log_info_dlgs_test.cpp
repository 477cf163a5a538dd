/*
 * Checks the texts that the info dialogs for logical, RAID-1, array and host drives put into their
 * controls. A test selects a sample machine, sometimes edits the selected controller's model or a
 * disk sector, and opens the dialog through the fixture's helpers, which read the controls while
 * the dialog is open and then press OK. Edits to the model show without a rescan, because the
 * dialogs read the model in SelectedController; a sector written to the drive needs Rescan first.
 * LogInfo takes a drive number, while Raid1Info and HostInfo take an index into the controller's
 * list.
 */
#include <array>
#include <map>
#include <string>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "guiconsole/logical/log_info_dlgs.h"
#include "guiconsole/logical/tests/log_fixture.h"
#include "platform/gui/dialog.h"
#include "platform/gui/gui_test_support.h"

namespace guiconsole {
namespace {

using Texts = std::map<UINT, std::string>;

class LogInfoDialogTest : public testing::LogDocTest {
protected:
    void SetUp() override { guitest::EnsureApplication(); }

    // Runs the dialog and reads the controls named.
    Texts Run(CDialog& dialog, std::initializer_list<UINT> ids) {
        Texts texts;
        DialogDriver driver;
        // DoModal returns only once the dialog is closed, so the controls are read in this
        // callback, just before OK. The check on Seen below proves that exactly one dialog with
        // the expected template came up.
        driver.Expect([&](CDialog& d) {
            for (UINT id : ids) texts[id] = d.GetDlgItemText(id);
            DialogDriver::PressOK(d);
        });
        dialog.DoModal();
        EXPECT_EQ(driver.Seen(), (std::vector<UINT>{dialog.TemplateId()}));
        return texts;
    }
    int32_t Logical(uint16_t number) { return SelectedController->FindLogicalDrive(number); }
    // A sector has 512 bytes, so 2048 of them make one MB: 4096 sectors give "2 MB", and 2047 give
    // "0 MB" because the shift rounds down.
    std::string Mb(uint32_t sectors) { return std::to_string(sectors >> 11) + " MB"; }
    Texts LogInfo(uint16_t number) {
        CLogDriveInfoDlg d(Logical(number));
        return Run(d,
                   {IDC_LOG_NUMBER, IDC_LOG_NAME, IDC_LOG_TYPE, IDC_LOG_STATUS, IDC_LOG_CAPACITY, IDC_LOG_LAST_STATUS,
                    IDC_LOG_RAID1_TYPE, IDC_LOG_RAID1_STATUS, IDC_LOG_ARRAY_TYPE, IDC_LOG_ARRAY_STATUS});
    }
    Texts Raid1Info(int32_t index) {
        CRaid1DriveInfoDlg d(index);
        return Run(d, {IDC_RAID1_NUMBER, IDC_RAID1_NAME, IDC_RAID1_TYPE, IDC_RAID1_STATUS, IDC_RAID1_CAPACITY,
                       IDC_RAID1_INVALID_MISSING, IDC_RAID1_POOL, IDC_RAID1_ARRAY_TYPE, IDC_RAID1_ARRAY_STATUS});
    }
    std::vector<UINT> PartitionIds() {
        std::vector<UINT> ids;
        for (const auto& row : IDC_PARTITION_ROWS) ids.insert(ids.end(), row.begin(), row.end());
        return ids;
    }
    Texts HostInfo(int32_t index) {
        CHostDriveInfoDlg d(index);
        Texts texts = Run(d, {IDC_HOST_NUMBER, IDC_HOST_NAME, IDC_HOST_CAPACITY, IDC_HOST_PROPERTIES});
        // The partition cells come from a second dialog on the same index and are merged into the
        // texts of the first. Run takes an initializer_list, which cannot be built from the vector
        // of PartitionIds, so the driver is set up here once more.
        CHostDriveInfoDlg again(index);
        DialogDriver driver;
        driver.Expect([&](CDialog& dialog) {
            for (UINT id : PartitionIds()) texts[id] = dialog.GetDlgItemText(id);
            DialogDriver::PressOK(dialog);
        });
        again.DoModal();
        return texts;
    }
};

TEST_F(LogInfoDialogTest, HostDriveWithoutAndWithAPartitionTable) {
    // HD2 without the partition table the sample gives it.
    std::string text = *sim::SampleText("default");
    const std::string hd2Table = "name = \"HD2\"\nsize = 0\nstart = 0\npartition = 0x07\n";
    const size_t at = text.find(hd2Table);
    // With no match, replace would throw at npos; the assertion ends the test first when the
    // sample is worded differently.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, hd2Table.size(), "name = \"HD2\"\nsize = 0\nstart = 0\n");
    SelectText(text);
    const int32_t hd2 = SelectedController->FindHostDrive(2);
    ASSERT_GE(hd2, 0);
    Texts t = HostInfo(hd2);
    EXPECT_EQ(t[IDC_HOST_NUMBER], "2");
    EXPECT_EQ(t[IDC_HOST_NAME], "HD2");
    EXPECT_EQ(t[IDC_HOST_CAPACITY], Mb(SelectedController->hostDrives[size_t(hd2)].entry.size()));
    EXPECT_EQ(t[IDC_HOST_PROPERTIES], "Default");
    for (const auto& row : IDC_PARTITION_ROWS) {
        // Cell 0 of a row holds the partition type; cells 1 to 4 hold start cylinder, end
        // cylinder, size and percentage. Only the type cell gets a dash in an empty row.
        EXPECT_EQ(t[row[0]], "-") << "no valid table";
        for (size_t c = 1; c < 5; ++c) EXPECT_EQ(t[row[c]], "");
    }

    // Two partitions written to sector 0: rows 1 and 2 fill, 3 and 4 stay "-".
    std::array<uint8_t, ctrlaccess::BLOCK_RECORD_HEAD_SIZE + 512> record{};
    ctrlaccess::PutU16(record, 2, 2);
    ctrlaccess::PutU32(record, 8, 1);
    auto sector = std::span(record).subspan(ctrlaccess::BLOCK_RECORD_HEAD_SIZE);
    const std::array<std::tuple<uint8_t, uint32_t, uint32_t>, 2> parts{
        {{0x06, 63, 2'000'000}, {0x07, 2'000'063, 4'000'000}}};
    for (size_t i = 0; i < parts.size(); ++i) {
        // The partition entries of a master boot record start at byte 446 and take 16 bytes each,
        // so these two lie at 446 and 462. Inside an entry the type is at +4, the first sector at
        // +8 and the sector count at +12, which for the second means bytes 466, 470 and 474.
        const size_t entry = 446 + 16 * i;
        sector[entry + 4] = std::get<0>(parts[i]);
        ctrlaccess::PutU32(sector, entry + 8, std::get<1>(parts[i]));
        ctrlaccess::PutU32(sector, entry + 12, std::get<2>(parts[i]));
    }
    // The boot record signature in the last two bytes marks the sector as holding a table.
    ctrlaccess::PutU16(sector, 510, 0xAA55);
    ASSERT_EQ(ctrlaccess::WriteHostDriveBlocks(record), 0u);
    // The dialog shows the controller's model, so the new sector appears only after a rescan. The
    // index of host drive 2 is looked up afresh afterwards instead of reusing hd2.
    ASSERT_TRUE(SelectedController->Rescan());
    const model::CHostDrive& h = SelectedController->hostDrives[size_t(SelectedController->FindHostDrive(2))];
    t = HostInfo(SelectedController->FindHostDrive(2));
    for (size_t i = 0; i < 2; ++i) {
        const auto& row = IDC_PARTITION_ROWS[i];
        const model::PartitionInfo& p = h.partitions.entries[i];
        EXPECT_EQ(t[row[0]], std::string(model::PartitionTypeName(std::get<0>(parts[i])))) << i;
        EXPECT_EQ(t[row[1]], std::to_string(p.startCylinder));
        EXPECT_EQ(t[row[2]], std::to_string(p.endCylinder));
        // The expected cells come from the model, so an entry left at zero would match a dialog
        // full of zeros. This line and the size check below rule that out.
        EXPECT_GT(p.endCylinder, p.startCylinder);
        EXPECT_EQ(t[row[3]], std::to_string(p.sizeMB) + " MB");
        EXPECT_NE(p.sizeMB, 0u);
        EXPECT_EQ(t[row[4]], std::to_string(p.percent) + " %");
    }
    EXPECT_EQ(t[IDC_PARTITION_ROWS[2][0]], "-");
    EXPECT_EQ(t[IDC_PARTITION_ROWS[3][1]], "");
}

TEST_F(LogInfoDialogTest, HostDriveProperties) {
    // Each case is type, owner and text. For types 1 and 2 a nonzero owner selects the first
    // wording and 0 the second; type 0 gives "Default" even with owner 9.
    const std::tuple<uint8_t, int32_t, const char*> cases[] = {{1, 3, "Cluster, remote mounted"},
                                                               {1, 0, "Cluster, local mounted"},
                                                               {2, 1, "Private, wrong controller"},
                                                               {2, 0, "Private"},
                                                               {0, 9, "Default"}};
    for (auto [type, owner, text] : cases) EXPECT_EQ(HostPropertiesText(type, owner), text);
}

TEST_F(LogInfoDialogTest, LogicalDrivesAsComponents) {
    Select("default");
    model::CController& c = *SelectedController;
    // An array component.
    Texts t = LogInfo(1);
    const model::CLogicalDrive& ld1 = c.logicalDrives[size_t(Logical(1))];
    EXPECT_EQ(t[IDC_LOG_NUMBER], "1");
    EXPECT_EQ(t[IDC_LOG_NAME], "LD_001");
    EXPECT_EQ(t[IDC_LOG_TYPE], "Disk");
    EXPECT_EQ(t[IDC_LOG_STATUS], "ok");
    EXPECT_EQ(t[IDC_LOG_CAPACITY], Mb(ld1.record.capacity()));
    // Dashes stand for a role the drive does not have: logical drive 1 is an array component but
    // no RAID-1 member.
    EXPECT_EQ(t[IDC_LOG_RAID1_TYPE], "---");
    EXPECT_EQ(t[IDC_LOG_RAID1_STATUS], "---");
    EXPECT_EQ(t[IDC_LOG_ARRAY_TYPE], ComponentTypeText(ld1.tableFlags));
    EXPECT_EQ(t[IDC_LOG_ARRAY_STATUS], "ok");
    // A pool hot fix drive.
    t = LogInfo(8);
    // Both type fields name the hot fix role, and the two component status fields then have
    // nothing to report.
    EXPECT_EQ(t[IDC_LOG_RAID1_TYPE], "Pool Hot Fix");
    EXPECT_EQ(t[IDC_LOG_ARRAY_TYPE], "Pool Hot Fix");
    EXPECT_EQ(t[IDC_LOG_RAID1_STATUS], "---");
    EXPECT_EQ(t[IDC_LOG_ARRAY_STATUS], "---");
    // A single drive: its last status word at byte 16.
    c.logicalDrives[size_t(Logical(7))].record.SetU32(16, 0xABC);
    t = LogInfo(7);
    // The word is shown in hexadecimal with capitals throughout, the X of the prefix included, and
    // without leading zeros.
    EXPECT_EQ(t[IDC_LOG_LAST_STATUS], "0XABC");
    EXPECT_EQ(t[IDC_LOG_ARRAY_TYPE], "---");
    // RAID-1 members: the master, and a slave (bit 15 of its number) with its component status.
    const int32_t six = Logical(6);
    model::CLogicalDrive& slave = c.logicalDrives[size_t(six)];
    // The value 1 at byte 16 must not appear for a slave. Its last status is put together from
    // recordWord as the high half and the word at byte 46 as the low half: 0x1234 and 0x5678 give
    // 0x12345678.
    slave.record.SetU32(16, 0x1);
    slave.record.SetU16(46, 0x5678);
    slave.recordWord = 0x1234;
    t = LogInfo(5);
    EXPECT_EQ(t[IDC_LOG_RAID1_TYPE], "Master");
    EXPECT_EQ(t[IDC_LOG_RAID1_STATUS], "ok");
    // Setting bit 15 turns 6 into 0x8006, and the number field shows that value unmasked, as
    // 32774. Drive 5 was read before this change.
    slave.number |= 0x8000;
    slave.record.SetU8(23, 0x02);
    CLogDriveInfoDlg d(six);
    t = Run(d, {IDC_LOG_RAID1_TYPE, IDC_LOG_RAID1_STATUS, IDC_LOG_LAST_STATUS, IDC_LOG_NUMBER});
    EXPECT_EQ(t[IDC_LOG_RAID1_TYPE], "Slave");
    EXPECT_EQ(t[IDC_LOG_RAID1_STATUS], "invalid");
    EXPECT_EQ(t[IDC_LOG_LAST_STATUS], "0X12345678") << "its status as a RAID-1 component";
    EXPECT_EQ(t[IDC_LOG_NUMBER], std::to_string(0x8006));
}

TEST_F(LogInfoDialogTest, MissingComponentOfTheScanFixture) {
    Select("scanfixture");
    Texts t = LogInfo(4);
    // The missing drive keeps its place in the controller's list, so it is still found by number,
    // but its type is unknown.
    EXPECT_EQ(t[IDC_LOG_TYPE], "???");
    EXPECT_EQ(t[IDC_LOG_STATUS], "missing");
    EXPECT_EQ(t[IDC_LOG_ARRAY_STATUS], "missing") << "its array entry carries the missing bit (bit 1)";
}

TEST_F(LogInfoDialogTest, ArrayDrive) {
    Select("default");
    const model::CArrayDrive& a = SelectedController->arrayDrives[0];
    // The dialog takes the index 0, and the number it shows is the array's own, 1.
    CArrayDriveInfoDlg d(0);
    Texts t = Run(d, {IDC_ARRAY_NUMBER, IDC_ARRAY_NAME, IDC_ARRAY_TYPE, IDC_ARRAY_STATUS, IDC_ARRAY_CAPACITY,
                      IDC_ARRAY_ATTRIBUTES, IDC_ARRAY_STRIPE, IDC_ARRAY_POOL});
    EXPECT_EQ(t[IDC_ARRAY_NUMBER], "1");
    EXPECT_EQ(t[IDC_ARRAY_NAME], "RAID5");
    EXPECT_EQ(t[IDC_ARRAY_TYPE], "RAID-5");
    EXPECT_EQ(t[IDC_ARRAY_STATUS], "ready");
    EXPECT_EQ(t[IDC_ARRAY_CAPACITY], Mb(a.record.capacity()));
    EXPECT_NE(a.record.capacity(), 0u);
    EXPECT_EQ(t[IDC_ARRAY_ATTRIBUTES], std::string(model::FixedTextView(a.accessText)));
    EXPECT_EQ(t[IDC_ARRAY_STRIPE], "128 KB") << "256 sectors";
    EXPECT_EQ(t[IDC_ARRAY_POOL], a.poolAccess ? "Enabled" : "Disabled");
}

TEST_F(LogInfoDialogTest, Raid1Drives) {
    Select("scanfixture");
    Texts t = Raid1Info(0);
    const model::CMirrorDrive& m = SelectedController->mirrorDrives[0];
    EXPECT_EQ(t[IDC_RAID1_NUMBER], "5");
    EXPECT_EQ(t[IDC_RAID1_NAME], "LD_005");
    EXPECT_EQ(t[IDC_RAID1_TYPE], std::string(model::FixedTextView(m.levelText)));
    EXPECT_EQ(t[IDC_RAID1_INVALID_MISSING], "1/0") << "one member being built";
    // The capacity of a RAID-1 drive is that of its first member, not the sum over its members.
    EXPECT_EQ(t[IDC_RAID1_CAPACITY],
              Mb(SelectedController->logicalDrives[size_t(m.logicalIndices.front())].record.capacity()));
    EXPECT_EQ(t[IDC_RAID1_ARRAY_TYPE], "---") << "no array component";
    EXPECT_EQ(t[IDC_RAID1_ARRAY_STATUS], "---");
    ClearSelection();

    // RAID-10: each RAID-1 drive is a component of the array.
    Select("enclosure_drives");
    t = Raid1Info(0);
    // Logical drive 1 is the first member of RAID-1 drive 1, and the array type text is derived
    // from this member's flags.
    const model::CLogicalDrive& master = SelectedController->logicalDrives[size_t(Logical(1))];
    EXPECT_EQ(t[IDC_RAID1_ARRAY_TYPE], ComponentTypeText(master.tableFlags));
    EXPECT_EQ(t[IDC_RAID1_ARRAY_STATUS], "ok");
    EXPECT_EQ(t[IDC_RAID1_INVALID_MISSING], "0/0");
    // Not among the array's entries: unknown.
    model::CArrayDrive& a = SelectedController->arrayDrives[0];
    // Overwriting component number 1 with 77 leaves the array without an entry for RAID-1 drive 1,
    // while the drive itself still counts as a component.
    for (size_t i = 0; i < a.record.Components(); ++i)
        if (a.record.ComponentNumber(i) == 1) a.record.SetU8(model::ArrayRecord::ComponentAt(i), 77);
    t = Raid1Info(0);
    EXPECT_EQ(t[IDC_RAID1_ARRAY_STATUS], "???");
    // An index the controller does not hold shows nothing and does not fail.
    t = Raid1Info(5);
    EXPECT_EQ(t[IDC_RAID1_NUMBER], "");
}

}  // namespace
}  // namespace guiconsole
