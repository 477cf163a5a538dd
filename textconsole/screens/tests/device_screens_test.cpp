// The physical device screens on the simulated machine: the device list with its two
// lines, the rescan target prompt and the rescan it leads to.

#include <gtest/gtest.h>

#include "textconsole/screens/devices/device_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
namespace {

using namespace testing;

// Runs the physical device screens from keys queued beforehand and judges them by three things:
// the texts that were ever on screen, the requests in the simulator's journal, and the device
// records after a rescan. Open() comes first in each test, then Keys() and Type() in the order the
// screens will read them, and only then the call under test. A key too many would be left for the
// next screen, so the cases queue just the keys their own path needs. This constant is the request
// code by which the rescans are picked out of the journal.
constexpr uint32_t kRescanId = 0x74;

class DeviceScreensTest : public ScreenFixture {};

TEST_F(DeviceScreensTest, ListShowsEveryDeviceThenTheRescanAndHotPlugLines) {
    Open("default");
    Keys({Esc});
    ConfigurePhysicalDevices(*controller);
    EXPECT_TRUE(rec.EverShown(" Select Physical Drive "));
    EXPECT_TRUE(rec.EverShown("  Rescan for new device"));
    EXPECT_TRUE(rec.EverShown("  Plug in new disk (Hot Plug)"));
    EXPECT_TRUE(rec.EverShown(" F4: Extended Information, F5: Identify Drive, F8: Repair "));
}

TEST_F(DeviceScreensTest, RescanTargetTakesOnlyAStarOrAnIdWithinTheBound) {
    Open("default");
    struct Case {
        const char* text;
        bool chosen;
        int id;
    };
    // 15 is the highest id taken and 16 the first refused; "1x" shows that a leading digit is not
    // enough. The star comes back as -2, although a typed negative number is refused.
    const Case cases[] = {{"x", false, 0},  {"-1", false, 0}, {"16", false, 0}, {"1x", false, 0},
                          {"15", true, 15}, {"0", true, 0},   {"*", true, -2}};
    for (const Case& k : cases) {
        // Down and Enter take the second channel of the list, hence channel 1 in the checks below.
        Keys({Down, Enter});
        Type(k.text);
        // A refused text leaves the prompt open, so Esc is needed to end it; after a valid one the
        // prompt is already gone and an Esc would stay queued for the next case.
        if (!k.chosen) Keys({Esc});
        // -1 is not an expected result of any case, so a value left unset is noticed.
        int channel = -1, id = -1;
        const bool chosen = AskRescanTarget(*controller, channel, id);
        EXPECT_EQ(chosen, k.chosen) << "'" << k.text << "'";
        if (chosen) {
            EXPECT_EQ(channel, 1) << k.text;
            EXPECT_EQ(id, k.id) << k.text;
        }
    }
}

TEST_F(DeviceScreensTest, RescanLineAsksAgainUntilAValidIdThenRescansIt) {
    Open("default");
    // End goes to the last line, Up to the rescan line above it; Down and Enter then choose
    // channel 1. The three refused texts typed next keep the prompt open until "4".
    Keys({twin::KEY_END, Up, Enter, Down, Enter});
    Type("x");
    Type("-1");
    Type("16");
    Type("4");
    Keys({Esc});
    ConfigurePhysicalDevices(*controller);
    EXPECT_TRUE(rec.EverShown(" Select scan ID on "));
    // Only id 4 was rescanned: the requests are those of one rescan of that id.
    const auto rescans = Firmware(kRescanId);
    // The screen's requests are already held in rescans; clearing the journal lets the direct call
    // below be recorded alone, as the pattern to compare with.
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(controller->RescanId(1, 4, false));
    const auto once = Firmware(kRescanId);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(once.empty());
    ASSERT_EQ(rescans.size(), once.size());
    for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(DataOf(rescans[i]), DataOf(once[i]));
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

// Channel 0 of the default machine with an I/O chip of code 10.
const std::pair<std::string, std::string> kBusType10{"own_id = 7\nchip = 7\n", "own_id = 7\nchip = 10\n"};

TEST_F(DeviceScreensTest, BusType10OffersOnlyTheCachesAndWritesAfterTheQuestion) {
    Open("default", {kBusType10});
    const int disk = Device(0, 5);
    ASSERT_GE(disk, 0);
    const uint8_t cache = controller->devices[static_cast<size_t>(disk)].params.U8(56);
    // Sync. Transfer is refused; the read cache switched to the other state; Esc, yes.
    const bool readOn = (cache & 0x20) != 0;
    // Enter is refused on the first line and 'a' closes the message; three Downs reach the read
    // cache. In its choice "off" stands above "on", so the key depends on the present state.
    Keys({Enter, 'a', Down, Down, Down, Enter, readOn ? Up : Down, Enter, Esc, 'y'});
    EXPECT_TRUE(InitializeDisk(*controller, disk));
    EXPECT_TRUE(rec.EverShown("Only the cache settings of this disk can be changed !"));
    EXPECT_TRUE(rec.EverShown("Do you want to save the changes ? (Y/N)"));
    const auto writes = Firmware(kWriteDeviceParameters);
    ASSERT_FALSE(writes.empty());
    const std::vector<uint8_t> record = DataOf(writes.front());
    ASSERT_GE(record.size(), 57u);
    // The written record has the read cache in bit 16 of byte 56, whereas the record read from the
    // disk has it in 0x20 of the same byte.
    EXPECT_EQ((record[56] & 16) != 0, !readOn) << "the read cache was not switched";
}

// One setting switched in the menu, Esc and yes: the disk keeps its transfer rate (80000
// kB/s in the machine) and only that setting changes.
TEST_F(DeviceScreensTest, OneSettingSwitchedKeepsTheTransferRate) {
    struct Case {
        const char* what;
        int item;      // its line in the menu
        size_t at;     // the byte of the parameter record
        uint8_t mask;  // its bits
    };
    const Case cases[] = {
        {"disconnect", 2, 54, 0x01},
        {"read cache", 3, 56, 0x20},
        {"write cache", 4, 56, 0x08},
        {"tagged queues", 5, 55, 0x01},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh machine for each case, so that a setting switched earlier cannot count as a
        // second change here.
        Open("default");
        const int disk = Device(0, 5);
        ASSERT_GE(disk, 0);
        const model::CDevice& before = controller->devices[static_cast<size_t>(disk)];
        ASSERT_EQ(before.params.U32(28), 80000u);
        // Kept by value before the screen runs: before is a reference into the device list, which
        // the rescan below reads anew.
        const bool was = (before.params.U8(k.at) & k.mask) != 0;
        for (int i = 0; i < k.item; ++i) Keys({Down});
        Keys({Enter, was ? Up : Down, Enter, Esc, 'y'});
        EXPECT_TRUE(InitializeDisk(*controller, disk));
        ASSERT_TRUE(controller->Rescan());
        const model::CDevice& d = controller->devices[static_cast<size_t>(Device(0, 5))];
        EXPECT_EQ(d.params.U32(28), 80000u) << "the rate as it was";
        EXPECT_EQ((d.params.U8(k.at) & k.mask) != 0, !was) << "the setting changed";
    }
}

TEST_F(DeviceScreensTest, InitializeDiskWithoutChangesWritesNothing) {
    Open("default");
    const int disk = Device(0, 5);
    // Only one key is queued: with nothing changed, Esc must leave at once without asking, and the
    // result is still true.
    Keys({Esc});
    EXPECT_TRUE(InitializeDisk(*controller, disk));
    EXPECT_FALSE(rec.EverShown("Do you want to save the changes ? (Y/N)"));
    EXPECT_TRUE(Firmware(kWriteDeviceParameters).empty());
}

}  // namespace
}  // namespace textconsole::screens

namespace textconsole::screens {
namespace {

using namespace testing;

TEST_F(DeviceScreensTest, FibreChannelPortDataOfADisk) {
    Open("fc");
    int disk = -1;
    // The test on disk in the loop condition stops at the first disk, so a later one does not
    // replace it.
    for (size_t i = 0; i < controller->devices.size() && disk < 0; ++i)
        if (controller->devices[i].IsDisk()) disk = static_cast<int>(i);
    ASSERT_GE(disk, 0);
    Keys({'a'});
    EXPECT_TRUE(ShowFcDeviceInfo(*controller, disk));
    // Checked in two pieces because the channel number stands between them.
    EXPECT_TRUE(rec.EverShown("Port A (channel "));
    EXPECT_TRUE(rec.EverShown("): Available"));
    const model::CDevice& d = controller->devices[static_cast<size_t>(disk)];
    // Both words are padded to eight digits, so leading zeros of either half are expected on
    // screen.
    EXPECT_TRUE(rec.EverShown(twin::FormatString("WWN: %08lX%08lX", d.params.fcWwnHigh(), d.params.fcWwnLow())));
}

TEST_F(DeviceScreensTest, RewriteWritesEveryFreeInitialisedDiskAfterTheQuestion) {
    Open("default");
    // The refusal has to run first: the journal is not cleared in between, so after a Yes it could
    // no longer be shown empty.
    Keys({'n'});
    EXPECT_FALSE(RewriteDiskConfiguration(*controller));
    EXPECT_TRUE(Firmware(kWriteDeviceParameters).empty());
    Keys({'y'});
    EXPECT_TRUE(RewriteDiskConfiguration(*controller));
    size_t usable = 0;
    // Only the low 16 bits of the drive number are compared; 0xFFFF there means the disk belongs
    // to no drive.
    for (const model::CDevice& d : controller->devices)
        if (d.IsDisk() && (d.params.logicalDrive() & 0xFFFF) == 0xFFFF) ++usable;
    ASSERT_GT(usable, 0u);
    // A lower bound, since more than one write per disk is allowed; the check above keeps it from
    // being met by zero.
    EXPECT_GE(Firmware(kWriteDeviceParameters).size(), usable);
}

// From x.30 the owner of a disk in use is that of the host drives on its drive.
TEST_F(DeviceScreensTest, DiskInUseIsConfiguredOnlyWhenItIsNotHeldElsewhere) {
    struct Case {
        const char* sample;
        const char* hostEdit;  // added to host drive 4, the first on the disk's drive 9
        bool mountedElsewhere, otherOwner;
    };
    // On scan_fw30 cluster type 1 keeps the disk's menu shut, while type 2 with another owner only
    // warns and then opens it. The last case has the same owner lines on scan_fw19, where no
    // warning is due.
    const Case cases[] = {
        {"scan_fw30", "", false, false},
        {"scan_fw30", "cluster_type = 1\n", true, false},
        {"scan_fw30", "cluster_type = 2\nowner = 0x00001234\n", false, true},
        {"scan_fw19", "cluster_type = 2\nowner = 0x00001234\n", false, false},
    };
    // The section's own text is put back with the extra lines right behind it, so they land in
    // host drive 4's section; an empty edit changes nothing.
    const std::string host4 = "[host 0 4]\nbase = 9\n";
    for (const Case& k : cases) {
        Open(k.sample, {{host4, host4 + k.hostEdit}});
        // EverShown() looks through all recorded screens, so those of the previous case have to
        // go.
        rec.screens.clear();
        const int disk = Device(0, 5);
        ASSERT_GE(disk, 0);
        for (int i = 0; i < disk; ++i) Keys({Down});
        Keys({Enter});
        // Each path uses its own keys: an unheld disk takes Enter, Esc, Esc; one mounted elsewhere
        // Enter, blank, Esc, as no menu opens; one with another owner Enter, blank, Esc, Esc.
        if (k.mountedElsewhere || k.otherOwner) Keys({' '});  // the message
        if (!k.mountedElsewhere) Keys({Esc});                 // the menu
        Keys({Esc});
        ConfigurePhysicalDevices(*controller);
        EXPECT_EQ(rec.EverShown("The disk is mounted on another controller."), k.mountedElsewhere) << k.hostEdit;
        EXPECT_EQ(rec.EverShown("WARNING: The disk belongs to another controller !"), k.otherOwner) << k.hostEdit;
        EXPECT_EQ(rec.EverShown(" Configure Disk "), !k.mountedElsewhere) << k.sample << " " << k.hostEdit;
    }
}

}  // namespace
}  // namespace textconsole::screens
