// The device row of the lists, the inquiry text and the capacity test of a disk, on the
// devices of a simulated controller with their record bytes set case by case.

#include <gtest/gtest.h>

#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/inquiry_name.h"
#include "textconsole/screens/devices/fibre_channel_info.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using testing::ScreenFixture;

// Turns the bytes of a device's parameter record into the texts and limits the screens use, and
// compares them with exact expected values. Each test opens a simulated machine first, because the
// controller and the indices from Device() come from it. The row, name and capacity tests patch a
// local copy of a device, so the machine's own list stays as loaded. The settings test goes the
// other way: it writes through the device in the list, rescans, and checks the bytes that come
// back.
class DeviceRowTest : public ScreenFixture {};

TEST_F(DeviceRowTest, RowsByTheDiskRecord) {
    Open("default");
    const int at = Device(1, 3);  // the pool hot fix drive's disk
    ASSERT_GE(at, 0);
    // A copy, not a reference: every case starts again from these bytes, so an edit made for one
    // row cannot show up in the next.
    const model::CDevice original = controller->devices[static_cast<size_t>(at)];
    const std::string label = ChannelLabel(*controller, 1);
    struct Case {
        const char* name;
        std::function<void(model::CDevice&)> edit;
        std::string expected;
    };
    // Id 3 and LUN 0 follow the channel label; the cases differ only in what comes after this
    // head.
    const std::string head = label + " 3   0";
    const Case cases[] = {
        {"initialised disk of drive 8", [](model::CDevice&) {},
         head + " i RAIDSIM RS-9G2 ULTRA2    RW     17399 Drive 8"},
        {"not initialised", [](model::CDevice& d) { d.params.SetU8(kInitialisedAt, 0); },
         head + "   RAIDSIM RS-9G2 ULTRA2    RW     17399 Drive 8"},
        {"write protected, removable",
         [](model::CDevice& d) {
             d.params.SetU8(kWriteProtectedAt, 1);
             d.params.SetU8(kRemovableAt, 1);
         },
         head + " i RAIDSIM RS-9G2 ULTRA2    RORM   17399 Drive 8"},
        {"a fragment outside every drive",
         [](model::CDevice& d) {
             // "Fragment" needs both edits: 0xFFFF at byte 36 says the disk is in no drive, and
             // the flag then chooses the word. With the flag alone the drive still wins, and with
             // 0xFFFF alone the column stays empty.
             d.params.SetU32(36, 0xFFFF);
             d.params.SetU8(kFragmentAt, 1);
         },
         head + " i RAIDSIM RS-9G2 ULTRA2    RW     17399 Fragment"},
        {"a fragment flag on a disk of a drive shows the drive",
         [](model::CDevice& d) { d.params.SetU8(kFragmentAt, 1); },
         head + " i RAIDSIM RS-9G2 ULTRA2    RW     17399 Drive 8"},
        {"free, no fragment", [](model::CDevice& d) { d.params.SetU32(36, 0xFFFF); },
         head + " i RAIDSIM RS-9G2 ULTRA2    RW     17399 "},
        {"not present: no attributes", [](model::CDevice& d) { d.params.SetU8(kPresentAt, 0); },
         head + "   RAIDSIM RS-9G2 ULTRA2   "},
    };
    for (const Case& k : cases) {
        model::CDevice d = original;
        k.edit(d);
        // The whole string is compared, blanks included: the free disk's row ends in one blank
        // after the capacity, the absent disk's row in three after the product.
        EXPECT_EQ(FormatDeviceRow(*controller, d), k.expected) << k.name;
    }
}

TEST_F(DeviceRowTest, FibreChannelDisksWithPortDataAreStarred) {
    Open("fc");
    ASSERT_FALSE(controller->devices.empty());
    int disks = 0;
    for (const model::CDevice& d : controller->devices) {
        const std::string row = FormatDeviceRow(*controller, d);
        // Guards the reads of row[5] below, the column of the star.
        ASSERT_GT(row.size(), 6u);
        if (d.IsIoProcessor()) {
            EXPECT_NE(row[5], '*') << row;
        } else {
            ++disks;
            EXPECT_EQ(row[5], '*') << row;
            model::CDevice without = d;
            // Byte 81 alone decides the star: with it zero, the same disk on the same channel
            // loses it.
            without.params.SetU8(81, 0);
            EXPECT_NE(FormatDeviceRow(*controller, without)[5], '*');
        }
    }
    // Without this count the loop would also pass on a machine that has I/O processors but no
    // disks.
    EXPECT_EQ(disks, 4);
}

TEST_F(DeviceRowTest, InquiryNameCutsTrailingBlanksOnly) {
    Open("default");
    model::CDevice d = controller->devices[static_cast<size_t>(Device(0, 0))];
    EXPECT_EQ(FormatInquiryName(d), "RAIDSIM RS-9G2 ULTRA2");
    const char vendor[] = "AB";
    // Zero bytes have to come out as blanks. "AB" at 0 and 'X' at 8 leave bytes 2 to 7 zero, which
    // gives six blanks in the middle, while the zeros from 9 to 23 are cut as the tail.
    for (size_t i = 0; i < 24; ++i) d.params.SetU8(i, 0);
    for (size_t i = 0; i < 2; ++i) d.params.SetU8(i, static_cast<uint8_t>(vendor[i]));
    d.params.SetU8(8, 'X');
    EXPECT_EQ(FormatInquiryName(d), "AB      X");
}

TEST_F(DeviceRowTest, CapacityTestAroundTheNewFormatBuild) {
    Open("default");
    model::CDevice d = controller->devices[static_cast<size_t>(Device(0, 5))];
    const uint32_t blocks = d.params.capacityBlocks();
    struct Case {
        uint32_t build;
        bool initialised;
        int format;
        uint32_t reserve;  // what is taken off the blocks
    };
    // Below build 0x210000 an initialised disk gives up nothing and any other 1200 blocks. From
    // that build on the format decides, initialised or not: 1200 for format 1, and 66736 (65536 +
    // 1200) for format 2.
    const Case cases[] = {
        {0x20FFFF, true, 2, 0},    {0x20FFFF, false, 2, 1200}, {0x20FFFF, false, 1, 1200},
        {0x210000, true, 1, 1200}, {0x210000, true, 2, 66736}, {0x210000, false, 2, 66736},
    };
    for (const Case& k : cases) {
        controller->info.SetU32(24, k.build);
        d.params.SetU8(kInitialisedAt, k.initialised ? 1 : 0);
        // Unsigned arithmetic: the disk must have more blocks than the largest reserve, or room
        // would wrap. Testing room and room + 1 pins the limit to the exact block.
        const uint32_t room = blocks - k.reserve;
        EXPECT_TRUE(DiskHasCapacity(*controller, d, room, k.format)) << std::hex << k.build << " " << k.reserve;
        EXPECT_FALSE(DiskHasCapacity(*controller, d, room + 1, k.format)) << std::hex << k.build << " " << k.reserve;
    }
}

TEST_F(DeviceRowTest, WorldWideNameKeepsTheLowWordsLeadingZeros) {
    // Without padding to eight digits the low word would print as C10011 and the name would come
    // out two digits short.
    EXPECT_EQ(WorldWideNameText(0x20000000, 0x00C10011), "2000000000C10011");
    Open("fc");
    const std::vector<std::string> lines = FibreChannelInfoLines(controller->channels[0]);
    std::string wwn;
    // rfind from position 0 matches only at the start of a line; the caption is 35 characters
    // long, so the value begins at 35.
    for (const std::string& line : lines)
        if (line.rfind("Fibre Channel World Wide Name .... ", 0) == 0) wwn = line.substr(35);
    ASSERT_FALSE(wwn.empty());
    EXPECT_EQ(wwn.size(), 16u + 7u) << wwn;
    EXPECT_EQ(wwn.substr(16), " (hex.)");
    // The first character that is not an upper case hex digit is the blank at 16, so all sixteen
    // before it are digits.
    EXPECT_EQ(wwn.find_first_not_of("0123456789ABCDEF"), 16u) << wwn;
}

// Settings written to a disk read back as chosen: the write carries them in the order they
// are entered, the read in the record's own order.
TEST_F(DeviceRowTest, WrittenSettingsReadBackAsChosen) {
    Open("default");
    const int at = Device(0, 5);  // the free disk
    ASSERT_GE(at, 0);
    struct Case {
        const char* what;
        uint8_t disconnect, syncTransfer, caches, taggedQueues;
        uint8_t cacheByte;  // as the record reads it: bit 5 read, bit 3 write cache
    };
    const Case cases[] = {
        {"sync only, both caches", 0, 1, kReadCacheOn | kWriteCacheOn, 0, 0x28},
        {"disconnect and tagged, read cache", 1, 0, kReadCacheOn, 1, 0x20},
        {"write cache only", 0, 0, kWriteCacheOn, 1, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceSettings s;
        s.disconnect = c.disconnect;
        s.syncTransfer = c.syncTransfer;
        s.caches = c.caches;
        s.taggedQueues = c.taggedQueues;
        model::CDevice& d = controller->devices[static_cast<size_t>(at)];
        ASSERT_TRUE(d.SetParameters(EncodeSettings(s))) << d.status;
        // The checks below are meant for what the controller returns, so the list is read again
        // before any byte is compared.
        ASSERT_TRUE(controller->Rescan());
        // Looked up again by channel and id, so that nothing depends on d still referring to the
        // right element after the rescan.
        const model::CDevice& back = controller->devices[static_cast<size_t>(Device(0, 5))];
        EXPECT_EQ(back.params.U8(kDisconnectAt), c.disconnect);
        EXPECT_EQ(back.params.U8(kSyncTransferAt), c.syncTransfer);
        EXPECT_EQ(back.params.U8(kTaggedQueuesAt), c.taggedQueues);
        EXPECT_EQ(back.params.U8(kCacheAt), c.cacheByte);
    }
}

}  // namespace
}  // namespace textconsole::screens
