// Disks made ready to join a drive on the simulated machine: the initialisation record by
// firmware, and which disks are deinitialised or initialised first.

#include "guiconsole/logical/disk_initialisation.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/testing/phys_commands_fixture.h"

namespace guiconsole {
namespace {

using testing::PhysCommandsTest;

// The cases change one thing at a time: the first two differ by one firmware version, 0x0112 to
// 0x0113, which moves byte 3 from 1 to 0x14; the third takes the old format and shows that byte 16
// follows it while byte 3 does not.
TEST(DiskInitialisationRecord, HoldsTheFixedSettingsTheCachesByFirmwareAndTheFormat) {
    struct Case {
        uint16_t firmware;
        uint8_t format;
        uint8_t caches;
    };
    for (const Case& c :
         {Case{0x0112, kNewDiskFormat, 1}, Case{0x0113, kNewDiskFormat, 0x14}, Case{0x011E, kOldDiskFormat, 0x14}}) {
        model::CController controller;
        controller.firmwareVersion = c.firmware;
        const model::DeviceParameterInput r = DiskInitialisationRecord(controller, c.format);
        EXPECT_EQ(r.U8(0), 17);
        EXPECT_EQ(r.U8(1), 1);
        EXPECT_EQ(r.U8(2), 1);
        EXPECT_EQ(r.U8(3), c.caches) << std::hex << c.firmware;
        EXPECT_EQ(r.U8(4), 1);
        EXPECT_EQ(r.U32(8), 80000u);
        EXPECT_EQ(r.U32(12), 0u);
        EXPECT_EQ(r.U8(16), c.format);
    }
}

// The edits below replace this text with itself plus one more setting, which so lands in the
// section of the disk that Select(ITEM_DEVICE, 0, 5) picks.
const std::string kDisk5 = "serial = \"RS40005\"";

TEST_F(PhysCommandsTest, AnUninitialisedDiskIsInitialisedInTheWantedFormat) {
    OpenText(Edited("default", {{kDisk5, kDisk5 + "\ninitialized = no"}}));
    Select(ITEM_DEVICE, 0, 5);
    model::CDevice& disk = *doc_->SelectedDevice();
    ASSERT_EQ(devfield::Byte(disk, devfield::kInitializedAt), 0);
    // Opening and selecting may have sent requests of their own; the checks below are to count
    // those of the initialisation alone.
    ClearJournal();
    ASSERT_TRUE(InitialiseDiskForDrive(*SelectedController, disk, kNewDiskFormat)) << disk.status;
    EXPECT_FALSE(Requests(0x20000002).empty()) << "the record was written";
    EXPECT_NE(devfield::Byte(disk, devfield::kInitializedAt), 0);
    EXPECT_EQ(disk.params.U32(devfield::kSyncRateAt), 80000u);
    EXPECT_NE(disk.params.oldDiskFormat(), 1) << "the new format";
}

TEST_F(PhysCommandsTest, AnInitialisedDiskOfTheWantedFormatIsLeftAlone) {
    OpenText(Edited("default", {}));
    Select(ITEM_DEVICE, 0, 5);
    model::CDevice& disk = *doc_->SelectedDevice();
    ASSERT_NE(devfield::Byte(disk, devfield::kInitializedAt), 0);
    ClearJournal();
    ASSERT_TRUE(InitialiseDiskForDrive(*SelectedController, disk, kNewDiskFormat)) << disk.status;
    // Requests without a code stands for the whole journal: neither a write nor a read is sent for
    // a disk that already fits.
    EXPECT_TRUE(Requests().empty()) << "nothing sent";
}

TEST_F(PhysCommandsTest, ADiskOfTheOtherFormatIsDeinitialisedAndInitialisedAgain) {
    OpenText(Edited("default", {{kDisk5, kDisk5 + "\nold_format = yes"}}));
    Select(ITEM_DEVICE, 0, 5);
    model::CDevice& disk = *doc_->SelectedDevice();
    ASSERT_EQ(disk.params.oldDiskFormat(), 1);
    ClearJournal();
    ASSERT_TRUE(InitialiseDiskForDrive(*SelectedController, disk, kNewDiskFormat)) << disk.status;
    // One request of each kind is expected. The counts do not show their order, but the fields
    // below do: a disk deinitialised last would not end up initialised.
    EXPECT_EQ(Requests(0x20000008).size(), 1u) << "deinitialised";
    EXPECT_EQ(Requests(0x20000002).size(), 1u) << "initialised";
    EXPECT_NE(devfield::Byte(disk, devfield::kInitializedAt), 0);
    EXPECT_NE(disk.params.oldDiskFormat(), 1);
}

}  // namespace
}  // namespace guiconsole
