// Free disks of the simulated machine made into single-disk drives: the format a drive wants,
// the drive builder bound, and where a failure stops the preparation.

#include "guiconsole/logical/new_disk_preparation.h"

#include <string>
#include <vector>

#include "guiconsole/logical/disk_initialisation.h"
#include "guiconsole/logical/tests/journal_requests.h"
#include "guiconsole/logical/tests/log_fixture.h"
#include "guiconsole/shared/device_fields.h"
#include "model/abs_codes.h"

namespace guiconsole {
namespace {

using testing::kBuildDrive;
using testing::kFailed;
using testing::kWriteParameters;
using Failure = NewDiskPreparation::Failure;

// Device indices of the "empty" sample: disks 0:0 and 1:0 (index 6 is the controller's own id).
constexpr int32_t kDisk00 = 0;
// Index 6 lies between the two channels, so disk 1:0 is device 7 and not 6.
constexpr int32_t kDisk10 = 7;
constexpr uint32_t kDeinitialise = 0x20000008;

// A test calls SelectEmptyWith before it uses C(), which dereferences SelectedController without a
// check.
class NewDiskPreparationTest : public testing::LogDocTest {
protected:
    model::CController& C() { return *SelectedController; }
    // The "empty" sample with (line, replacement) edits applied once each.
    void SelectEmptyWith(const std::vector<std::pair<std::string, std::string>>& edits) {
        // If the sample cannot be read the text is empty, and the first edit then fails on its
        // find below.
        std::string text = sim::SampleText("empty").value_or("");
        for (const auto& [line, by] : edits) {
            // Only the first occurrence is replaced, and each edit searches the text as the edits
            // before it left it, so their order can matter.
            const size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            text.replace(at, line.size(), by);
        }
        SelectText(text);
        // Cleared after the selection, so that Requests counts what the test itself causes and not
        // what loading the controller sent.
        ASSERT_TRUE(sim::ClearJournal());
    }
    void ExpectDiskStepFailure(const std::string& edit, uint32_t failing, size_t writes);
    // Each match adds 1 to the count. A journal that cannot be read counts as 0.
    static size_t Requests(uint32_t subOpcode) {
        size_t n = 0;
        for (const sim::JournalEntry& e : sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{}))
            n += e.fwClass == 9 && e.service == 5 && e.subOpcode == subOpcode;
        return n;
    }
};

// The top byte of the build takes no part in the comparison: 0x020FFFFF counts as 0FFFFF, below
// 210000, and wants the old format, while 0xFF210000 counts as 210000 and wants the new one. An
// old-format disk in the drive outweighs build 230000.
TEST(WantedDiskFormat, IsNewFromBuild210000OnUnlessTheDriveHoldsAnOldFormatDisk) {
    struct Case {
        uint32_t build;
        bool old;
        uint8_t wanted;
    };
    for (const Case& c : {Case{0x020FFFFF, false, kOldDiskFormat}, Case{0x00210000, false, kNewDiskFormat},
                          Case{0xFF210000, false, kNewDiskFormat}, Case{0x00230000, true, kOldDiskFormat}}) {
        model::CController controller;
        // Only the build at offset 24 of the info record is set; the check needs no selected
        // controller and no simulated machine.
        controller.info.SetU32(24, c.build);
        EXPECT_EQ(WantedDiskFormat(controller, c.old), c.wanted) << std::hex << c.build << " " << c.old;
    }
}

TEST_F(NewDiskPreparationTest, EachDiskBecomesTheDriveOfItsBuilderFoundBeforeAndAfterARescan) {
    SelectEmptyWith({});
    // Copied before the preparation, so that the comparison does not depend on what the builders
    // hold afterwards.
    const std::vector<uint16_t> expected{uint16_t(C().builders[0].number), uint16_t(C().builders[1].number)};
    // The higher device comes first on purpose. Disk k of this list must go to builder k, so
    // builder 0 gets disk 1:0; pairing by device index would swap the two drives and fail below.
    const std::vector<int32_t> disks{kDisk10, kDisk00};
    const NewDiskPreparation p = PrepareNewDisks(C(), disks, kNewDiskFormat, true);
    ASSERT_EQ(p.failure, Failure::None) << std::hex << p.status;
    EXPECT_EQ(p.driveNumbers, expected);
    EXPECT_NE(C().flags & model::CONTROLLER_CONFIG_CHANGED, 0u);
    EXPECT_EQ(Requests(kBuildDrive), 2u);
    for (const uint16_t n : expected) {
        const int32_t i = C().FindLogicalDrive(n);
        ASSERT_GE(i, 0) << n;
        EXPECT_NE(C().logicalDrives[size_t(i)].record.capacity(), 0u) << "refreshed from the controller";
    }
    // The first loop looked at the objects the preparation left; after the rescan the same drives
    // must be found in what the controller itself reports.
    ASSERT_TRUE(C().Rescan());
    for (size_t k = 0; k < expected.size(); ++k) {
        const int32_t i = C().FindLogicalDrive(expected[k]);
        ASSERT_GE(i, 0);
        const model::CLogicalDrive& d = C().logicalDrives[size_t(i)];
        EXPECT_EQ(d.kind, model::LOGICAL_KIND_DISK);
        EXPECT_EQ(d.members, std::vector<int32_t>{disks[k]});
    }
    // The drive of builder 0 stands on disk 1:0, and its name carries that place.
    EXPECT_EQ(C().logicalDrives[size_t(C().FindLogicalDrive(expected[0]))].record.name(), "PD_B000");
}

TEST_F(NewDiskPreparationTest, MoreDisksThanBuildersAreRefusedBeforeAnythingIsSent) {
    SelectEmptyWith({});
    // One builder for two disks: the check passes for a count of 1 and refuses 2.
    C().builders.resize(1);
    const std::vector<int32_t> disks{kDisk00, kDisk10};
    EXPECT_EQ(CheckDriveBuilders(C(), 2), model::AbsResult(model::ABS_NO_FREE_SPACE));
    EXPECT_EQ(CheckDriveBuilders(C(), 1), 0u);
    const NewDiskPreparation p = PrepareNewDisks(C(), disks, kNewDiskFormat, true);
    EXPECT_EQ(p.failure, Failure::Builder);
    EXPECT_EQ(p.status, model::AbsResult(model::ABS_NO_FREE_SPACE));
    EXPECT_TRUE(p.driveNumbers.empty());
    // A journal that cannot be read is replaced by one with a single entry, so it fails here
    // instead of passing as empty.
    EXPECT_TRUE(sim::ReadJournal().value_or(std::vector<sim::JournalEntry>{1}).empty());
}

// A failure while the disks are readied stops before any drive is built, naming the device
// (disk 1:0, the second of the two).
void NewDiskPreparationTest::ExpectDiskStepFailure(const std::string& edit, uint32_t failing, size_t writes) {
    // The edit is appended behind this serial line and so lands in the section of the disk that
    // has it.
    const std::string serial = "serial = \"RS40100\"";
    SelectEmptyWith({{serial, serial + edit}});
    ASSERT_TRUE(sim::SetNextFirmwareStatus(failing, kFailed, 0));
    const std::vector<int32_t> disks{kDisk00, kDisk10};
    const NewDiskPreparation p = PrepareNewDisks(C(), disks, kNewDiskFormat, true);
    EXPECT_EQ(p.failure, Failure::Disk);
    EXPECT_EQ(p.status, ctrlaccess::ControllerResult(kFailed));
    EXPECT_EQ(C().devices[kDisk10].status, p.status) << "the device tells why";
    // The refused request is in the journal too, so a write that fails still counts as one. Disk
    // 0:0 needs no write in either case.
    EXPECT_EQ(Requests(kWriteParameters), writes);
    EXPECT_EQ(Requests(kBuildDrive), 0u);
    EXPECT_TRUE(p.driveNumbers.empty());
}

// An old-format disk whose deinitialisation failed is not written to, so it never joins.
TEST_F(NewDiskPreparationTest, AFailedDeinitialisationStopsThePreparation) {
    // Deinitialising comes before the parameters are written, so its failure leaves 0 writes.
    ExpectDiskStepFailure("\nold_format = yes", kDeinitialise, 0);
}

TEST_F(NewDiskPreparationTest, AFailedInitialisationStopsThePreparation) {
    // The one write is the refused one, for disk 1:0.
    ExpectDiskStepFailure("\ninitialized = no", kWriteParameters, 1);
}

TEST_F(NewDiskPreparationTest, AFailedBuildStopsNamingTheBuilderAndKeepsTheDrivesMadeBefore) {
    SelectEmptyWith({});
    const uint16_t first = uint16_t(C().builders[0].number);
    C().builders[1].number = first;  // already taken once the first drive exists
    const std::vector<int32_t> disks{kDisk00, kDisk10};
    const NewDiskPreparation p = PrepareNewDisks(C(), disks, kNewDiskFormat, true);
    EXPECT_EQ(p.failure, Failure::Builder);
    EXPECT_NE(p.status, 0u);
    EXPECT_EQ(p.status, C().builders[1].status);
    // Disk 0:0 took builder 0 and keeps its drive; there is no rollback when the second build
    // fails.
    EXPECT_EQ(p.driveNumbers, std::vector<uint16_t>{first});
    ASSERT_TRUE(C().Rescan());
    EXPECT_GE(C().FindLogicalDrive(first), 0);
}

}  // namespace
}  // namespace guiconsole
