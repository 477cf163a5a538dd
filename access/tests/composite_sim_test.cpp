// Address resolution and record reads against the simulated controllers, whose channel
// numbers, addresses and device entries differ from the caller's channel numbers and
// positions, for each firmware generation.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "sim_fixture.h"

namespace ctrlaccess {
namespace {

class CompositeSimTest : public testing::SimFixture {
protected:
    // The ASSERT leaves only this helper, not the test that called it; the first read in the test
    // then shows the failure.
    void Open(std::string_view sample) {
        Seed(sample);
        ASSERT_EQ(AccessInit(0), 0);
    }
};

TEST_F(CompositeSimTest, ResolvesDevicesOfEachGeneration) {
    // Channel 0 is the firmware's channel 1 at 0x00110000, channel 1 its channel 0 at
    // 0x00120000; position 4 of channel 0 holds entry 0x0150.
    struct Case {
        const char* sample;
        uint32_t version;
    };
    for (const Case c : {Case{"default", 0x0221}, Case{"oldfw", 0x0106}, Case{"midfw", 0x0107}}) {
        SCOPED_TRACE(c.sample);
        Open(c.sample);
        uint32_t version = 0;
        ASSERT_EQ(ReadFirmwareVersion(0, version), RESULT_OK);
        EXPECT_EQ(version, c.version);
        uint16_t channels = 0;
        ASSERT_EQ(ReadChannelCount(0, channels), RESULT_OK);
        EXPECT_EQ(channels, 2);

        struct Where {
            uint8_t channel;
            uint16_t target;
            ResultCode rc;
            uint32_t address;
        };
        // An address is the channel's address plus the device entry: 0x00110000 and 0x0150 give
        // 0x00110150. Channel 0 has six positions and channel 1 has four, so targets 6 and 4 are
        // the first ones past the end.
        for (const Where w : {Where{0, 4, 0, 0x00110150}, Where{0, 0, 0, 0x00110100}, Where{1, 3, 0, 0x00120130},
                              Where{0, 6, 0x0200FFFF, 0}, Where{1, 4, 0x0200FFFF, 0}}) {
            ResolvedDevice device;
            EXPECT_EQ(ResolveDeviceAddress(DeviceLocation{0, 0, w.channel, w.target}, device), w.rc)
                << int{w.channel} << ":" << w.target;
            if (w.rc == RESULT_OK) {
                EXPECT_EQ(device.Address(), w.address);
            }
        }

        // Both start at 9, which is neither expected value, so the checks prove that both were
        // written.
        uint16_t channel = 9;
        uint16_t target = 9;
        // The reverse lookup: 0x00120000 is the caller's channel 1, and entry 0x0110 sits at its
        // position 1.
        EXPECT_EQ(ReadMemberLocation(0, 0x00120110, channel, target), RESULT_OK);
        EXPECT_EQ(channel, 1);
        EXPECT_EQ(target, 1);
        EXPECT_EQ(ReadMemberLocation(0, 0x00110140, channel, target), 0x0200FFFFu) << "no device at ID 4";

        // Each channel takes four bytes with its count in the first two, so channel 1's count is
        // at offset 4.
        std::array<uint8_t, 8> counts{};
        ASSERT_EQ(ReadChannelDeviceCounts(0, counts), RESULT_OK);
        EXPECT_EQ(GetU16(counts, 0), 6);
        EXPECT_EQ(GetU16(counts, 4), 4);

        std::array<uint8_t, 112> parameters{};
        EXPECT_EQ(ReadDeviceParameters(DeviceLocation{0, 0, 0, 1}, parameters), RESULT_OK);
        // The next round opens another sample, so the table must be back in its start state first.
        ResetTransportTable();
    }
}

TEST_F(CompositeSimTest, LogicalDriveMembersOfTheDefaultServer) {
    Open("default");
    // Logical drive 6 is the disk at channel 1, position 2.
    std::array<uint8_t, 6 * 4> out{};
    ASSERT_EQ(ReadLogicalDriveMemberLocations(0, 6, out), RESULT_OK);
    EXPECT_EQ(GetU16(out, 0), 0);
    EXPECT_EQ(GetU16(out, 2), 1);
    EXPECT_EQ(GetU16(out, 4), 2);

    std::array<uint8_t, 51> record{};
    EXPECT_EQ(ReadLogicalDriveRecord(0, 6, record), RESULT_OK);
    EXPECT_EQ(GetU16(record, 36), 1) << "one member";

    std::array<uint32_t, 64> numbers{};
    size_t count = 0;
    ASSERT_EQ(ReadDriveNumbers(0, numbers, count), RESULT_OK);
    ASSERT_GT(count, 1u);
    // The drive count is known to be above one, so a single place must be refused.
    std::array<uint32_t, 1> tooFew{};
    EXPECT_EQ(ReadDriveNumbers(0, tooFew, count), 0x0200FFFFu);
}

}  // namespace
}  // namespace ctrlaccess
