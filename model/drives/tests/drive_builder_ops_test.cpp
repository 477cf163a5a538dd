// The drive builder against the scripted controller: the build request, the capacity, the
// name and host drive of a new single-disk drive, and what a failed step leaves unsent.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/drives/tests/drive_ops_fixture.h"

namespace model::testing {
namespace {

using DriveBuilderOpsTest = DriveOpsFixture;

// Reads a fixed 8-byte name field. A name that fills all 8 bytes has no terminator, so the length
// is capped at 8. The size of `field` is not consulted: it must hold 8 bytes or a zero byte
// earlier.
std::string NameOf(const std::vector<uint8_t>& field) {
    return std::string(reinterpret_cast<const char*>(field.data()),
                       strnlen(reinterpret_cast<const char*>(field.data()), 8));
}

TEST_F(DriveBuilderOpsTest, NewDiskIsNamedAfterItsPlaceAndGetsAHostDriveFromX19) {
    struct Case {
        uint8_t minor;
        int32_t channel;
        int32_t id;
        const char* name;
        bool hostDrive;
    };
    // The minor version is hexadecimal: 0x13 is x.19, the first to get a host drive, and 0x12 is
    // x.18, the last without. In the name, the channel becomes a letter and the id three digits,
    // so channel 2, id 14 gives PD_C014.
    for (const Case& k :
         {Case{0x21, 1, 5, "PD_B005", true}, Case{0x13, 0, 0, "PD_A000", true}, Case{0x12, 2, 14, "PD_C014", false}}) {
        SCOPED_TRACE(k.name);
        // Replaces `controller_` and clears the request log, so it has to come before the builder
        // takes the raw pointer, and the counts below cover this pass only.
        Use(k.minor);
        CDriveBuilder builder(0, 6, controller_.get());
        builder.AddDevice(AddDisk(k.channel, k.id));
        EXPECT_TRUE(builder.NameNewDisk(false)) << std::hex << builder.status;
        const auto named = RequestsOf(Firmware(OP_RECORD_NAME));
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].parameter, 6u);
        EXPECT_EQ(NameOf(named[0].data), k.name);
        // Compared as a sequence: the name is recorded, then saved, and only then is the list
        // written. Reads are already filtered out by Changes().
        std::vector<uint32_t> expected = {OP_RECORD_NAME, OP_SAVE};
        if (k.hostDrive) expected.push_back(OP_WRITE_LIST);
        EXPECT_EQ(Changes(), expected);
        if (k.hostDrive) {
            const auto lists = RequestsOf(Firmware(OP_WRITE_LIST));
            ASSERT_EQ(lists.size(), 1u);
            EXPECT_EQ(lists[0].parameter, 6u);
            // A 16-byte header plus one 20-byte entry.
            ASSERT_EQ(lists[0].data.size(), 36u);
            const auto entries = WrittenEntries(lists[0].data);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].number, 6u);
        }
        ScriptedTransport::Uninstall();
    }
}

TEST_F(DriveBuilderOpsTest, ABuilderWithoutDevicesIsNotNamed) {
    Use(0x21);
    CDriveBuilder builder(0, 6, controller_.get());
    EXPECT_FALSE(builder.NameNewDisk(false));
    EXPECT_EQ(builder.status, AbsResult(ABS_INVALID_PARAMETER));
    // The whole log is checked, not just Changes(), so even a read would fail this.
    EXPECT_TRUE(ScriptedTransport::Requests().empty());
}

TEST_F(DriveBuilderOpsTest, FailedCreateStopsBeforeNamingSavingOrAHostDrive) {
    // The edit runs after the fixture's accepting defaults are set, so this refusal replaces the
    // one for the build.
    Use(0x21, [](ScriptedController& c) { c.answers[Firmware(OP_BUILD)] = Fail(kRefused); });
    CDriveBuilder builder(0, 6, controller_.get());
    EXPECT_FALSE(builder.CreateAndName(0, false));
    EXPECT_EQ(builder.status, kRefused);
    EXPECT_EQ(Changes(), (std::vector<uint32_t>{OP_BUILD}));
}

TEST_F(DriveBuilderOpsTest, ABuilderWithoutDevicesIsBuiltWithCountZeroButNotNamed) {
    Use(0x21);
    CDriveBuilder builder(0, 9, controller_.get());
    EXPECT_FALSE(builder.CreateAndName(32, false));
    const auto built = RequestsOf(Firmware(OP_BUILD));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(Changes(), (std::vector<uint32_t>{OP_BUILD}))
        << "a builder without devices is built (count 0) but has nothing to be named after";
    // The build itself succeeded; this status comes from the naming step, and no remove request
    // follows to undo the build.
    EXPECT_EQ(builder.status, AbsResult(ABS_INVALID_PARAMETER));
}

TEST_F(DriveBuilderOpsTest, CapacityIsReadIntoBothOutputsAndWrittenForTheNumber) {
    // Little-endian: bytes 00 10 02 00 read as 0x00021000.
    Use(0x21, [](ScriptedController& c) { c.answers[Firmware(OP_READ_CAPACITY)] = Reply({0x00, 0x10, 0x02, 0x00}); });
    CDriveBuilder builder(0, 4, controller_.get());
    uint32_t sectors = 0;
    uint32_t copy = 0;
    EXPECT_TRUE(builder.GetCapacity(sectors, copy));
    EXPECT_EQ(sectors, 0x21000u);
    EXPECT_EQ(copy, 0x21000u);
    EXPECT_TRUE(builder.SetCapacity(0x20000));
    const auto set = RequestsOf(Firmware(OP_WRITE_CAPACITY));
    ASSERT_EQ(set.size(), 1u);
    // The drive number travels as the request parameter, the new capacity as the first 32-bit word
    // of the data.
    EXPECT_EQ(set[0].parameter, 4u);
    EXPECT_EQ(ctrlaccess::GetU32(set[0].data, 0), 0x20000u);
}

}  // namespace
}  // namespace model::testing
