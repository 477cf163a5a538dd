// The device statistics entry (0x2000004B) as raw bytes: the device's channel, target id and
// lun, its bytes per block, then its counters, the I/O counted on the device first, and its
// retry and reassign counts.
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

class DeviceStatistics : public DriverFixture {
protected:
    // The entries of channel 1 of the default machine, at a frozen clock, with `extra`
    // added to the machine file.
    std::vector<uint8_t> Entries(const std::string& extra) {
        std::string error;
        EXPECT_TRUE(sim::SeedMachineText(*sim::SampleText("default") + extra, &error)) << error;
        EXPECT_TRUE(sim::SetVirtualClock(1797327000));
        auto h = Open("\\\\.\\Scsi0:");
        EXPECT_NE(h, platform::driver::INVALID_DEVICE_HANDLE);
        auto buf = Firmware(0, 0x2000004B, 0x0012FFFF, 20 + 32 * 4);
        EXPECT_TRUE(Call(h, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return std::vector<uint8_t>(buf.begin() + 28 + 76, buf.end());
    }
};

TEST_F(DeviceStatistics, EntryCarriesTheBlockSizeThenTheCountersOfItsIo) {
    const auto plain = Entries("");
    const auto loaded = Entries("\n[io 0]\ndevice_1_0 = 5 6 70 80\n");
    ASSERT_EQ(plain.size(), 20u + 32 * 4);
    // The head: channel index, 0, device count, then the count and the time stamp as words.
    EXPECT_EQ(plain[0], 1);
    EXPECT_EQ(plain[1], 0);
    EXPECT_EQ(plain[2], 4);
    EXPECT_EQ(Get32(plain, 8), 4u);
    for (size_t p = 0; p < 4; ++p) {
        const size_t at = 20 + 32 * p;
        EXPECT_EQ(plain[at], 1) << "channel index";
        EXPECT_EQ(plain[at + 1], p) << "target id";
        EXPECT_EQ(plain[at + 2], 0) << "lun";
        EXPECT_EQ(Get32(plain, at + 4), 512u) << "bytes per block of position " << p;
    }
    // Requests read and written, blocks read and written: from entry byte 8 on.
    const uint32_t added[] = {5, 6, 70, 80};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(Get32(loaded, 20 + 8 + 4 * k) - Get32(plain, 20 + 8 + 4 * k), added[k]) << "counter " << k;
    // The other devices have no I/O of their own.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Get32(loaded, 52 + 8 + 4 * k), Get32(plain, 52 + 8 + 4 * k));
}

// Entry bytes 24 and 28: the retries and reassigns the disk had, 0 on a healthy disk however
// long the controller runs; a worn disk's own counts, in the newer and the combined record.
TEST_F(DeviceStatistics, RetriesAndReassignsAreTheDisksOwnCounts) {
    const auto healthy = Entries("");
    for (size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(Get32(healthy, 20 + 32 * p + 24), 0u) << "retries of position " << p;
        EXPECT_EQ(Get32(healthy, 20 + 32 * p + 28), 0u) << "reassigns of position " << p;
    }
    std::string worn = *sim::SampleText("default");
    const std::string head = "[device 0 1 2]\n";
    worn.insert(worn.find(head) + head.size(), "retries = 17\nreassigns = 3\n");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(worn, &error)) << error;
    ASSERT_TRUE(sim::SetVirtualClock(1797327000 + 86400));
    auto h = Open("\\\\.\\Scsi0:");
    auto buf = Firmware(0, 0x2000004B, 0x0012FFFF, 20 + 32 * 4);
    ASSERT_TRUE(Call(h, buf));
    const std::vector<uint8_t> entries(buf.begin() + 28 + 76, buf.end());
    EXPECT_EQ(Get32(entries, 20 + 64 + 24), 17u);
    EXPECT_EQ(Get32(entries, 20 + 64 + 28), 3u);
    EXPECT_EQ(Get32(entries, 20 + 32 + 24), 0u) << "the other disks keep theirs";
    // The combined record places the device of target id 2 on channel 1 at 1584 + 256 + 64.
    auto combined = Firmware(0, 0x30, 0xFFFF, 1584 + 256 * 2);
    ASSERT_TRUE(Call(h, combined));
    ASSERT_EQ(FirmwareStatus(combined), sim::FW_SUCCESS);
    const size_t at = 28 + 76 + 1584 + 256 + 64;
    EXPECT_EQ(combined[at], 1) << "present";
    EXPECT_EQ(Get32(combined, at + 24), 17u);
    EXPECT_EQ(Get32(combined, at + 28), 3u);
}

}  // namespace
