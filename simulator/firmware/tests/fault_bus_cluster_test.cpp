// The fault bus and the cluster channels through the driver stand-in, byte for byte: the
// information and board bytes that say a fault bus is fitted, the states record of each
// channel, the LED test that lights every id (`faultbus` and the default machine, which has
// none), and the host drives that lie on a cluster channel (`cluster`).
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

class FaultBus : public DriverFixture {
protected:
    void Use(const char* sample) {
        Seed(sample);
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t length, const std::vector<std::pair<size_t, uint8_t>>& bytes = {}) {
        auto buf = Firmware(0, sub, kCtl, length, 0);
        for (const auto& [at, v] : bytes) buf[kData + at] = v;
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return buf;
    }
    std::vector<uint8_t> States(uint8_t channel) {
        auto buf = Ask(0x50, 46, {{0, channel}});
        EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        return std::vector<uint8_t>(buf.begin() + kData, buf.end());
    }
    // The 38-byte test request: start (1) or stop (0), the channel and the pattern word.
    uint16_t Test(uint8_t mode, uint8_t channel, uint16_t pattern) {
        std::vector<std::pair<size_t, uint8_t>> b = {{0, mode}, {1, channel}, {2, 16}, {3, 10}, {4, 250}};
        for (size_t k = 0; k < 8; ++k) {
            b.push_back({6 + 4 * k, static_cast<uint8_t>(pattern)});
            b.push_back({7 + 4 * k, static_cast<uint8_t>(pattern >> 8)});
        }
        return FirmwareStatus(Ask(0x51, 38, b));
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(FaultBus, FittedChannelsInTheInformationAndBoardRecords) {
    Use("faultbus");
    auto info = Ask(0x28, 84);
    ASSERT_EQ(FirmwareStatus(info), sim::FW_SUCCESS);
    EXPECT_EQ(info[kData + 80], 1);
    auto board = Ask(0x5F, 237, {{236, 255}});
    ASSERT_EQ(FirmwareStatus(board), sim::FW_SUCCESS);
    EXPECT_EQ(board[kData + 12], 1);
    EXPECT_EQ(board[kData + 13], 1);
    EXPECT_EQ(board[kData + 14], 0) << "no third channel";

    Use("default");
    info = Ask(0x28, 84);
    EXPECT_EQ(info[kData + 80], 0);
    board = Ask(0x5F, 237, {{236, 255}});
    EXPECT_EQ(board[kData + 12], 0);
    EXPECT_EQ(board[kData + 13], 0);
}

TEST_F(FaultBus, StatesRecordOfEachChannel) {
    Use("faultbus");
    const auto s0 = States(0);
    EXPECT_EQ(s0[0], 0);
    EXPECT_EQ(s0[1], 1) << "the bus runs";
    EXPECT_EQ(s0[2], 1) << "SHELF OK";
    EXPECT_EQ(Get32(s0, 4), 3u);
    EXPECT_EQ(Get16(s0, 14), 0u);
    EXPECT_EQ(Get16(s0, 14 + 2 * 4), 0xFFFEu) << "id 4 is not available";
    const auto s1 = States(1);
    EXPECT_EQ(s1[0], 1) << "the channel asked for stays";
    EXPECT_EQ(s1[2], 0) << "SHELF not OK";
    EXPECT_EQ(Get32(s1, 4), 100004u);
    const uint16_t want[16] = {0,      0x0041, 0,      0x0FFF, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE,
                               0x0555, 0,      0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0x0041};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(Get16(s1, 14 + 2 * i), want[i]) << "id " << i;
    // Without a fault bus every byte but the channel reads 0.
    Use("default");
    const auto none = States(1);
    EXPECT_EQ(none[0], 1);
    for (size_t i = 1; i < none.size(); ++i) EXPECT_EQ(none[i], 0) << "byte " << i;
    EXPECT_EQ(FirmwareStatus(Ask(0x50, 46, {{0, 2}})), sim::FW_COMMON_ERROR) << "no channel 2";
}

TEST_F(FaultBus, LedTestLightsEveryIdUntilStopped) {
    Use("faultbus");
    ASSERT_EQ(Test(1, 1, 0x0111), sim::FW_SUCCESS);
    auto s = States(1);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(Get16(s, 14 + 2 * i), 0x0111u) << "id " << i;
    EXPECT_EQ(Get16(States(0), 14), 0u) << "the other channel is not tested";
    ASSERT_EQ(Test(0, 0, 0), sim::FW_SUCCESS);
    s = States(1);
    EXPECT_EQ(Get16(s, 14 + 2), 0x0041u);
    EXPECT_EQ(Get16(s, 14 + 2 * 3), 0x0FFFu) << "the codes come back";
    EXPECT_EQ(Test(1, 1, 0), sim::FW_COMMON_ERROR) << "no pattern";
    EXPECT_EQ(Test(2, 1, 0x0FFF), sim::FW_COMMON_ERROR) << "mode 2";
    EXPECT_EQ(Test(1, 5, 0x0FFF), sim::FW_UNKNOWN_DEVICE) << "no channel 5";
    Use("default");
    EXPECT_EQ(Test(1, 0, 0x0FFF), sim::FW_COMMON_ERROR) << "no fault bus on the channel";
}

TEST_F(FaultBus, MachineFileKeepsTheBusAndRefusesBadLeds) {
    Use("faultbus");
    ASSERT_EQ(Test(1, 0, 0x0555), sim::FW_SUCCESS);
    std::string error;
    auto dump = sim::DumpMachine(&error);
    ASSERT_TRUE(dump.has_value()) << error;
    EXPECT_NE(dump->find("fault_bus_test = 0x0555"), std::string::npos);
    EXPECT_NE(dump->find("fault_bus_swaps = 100004"), std::string::npos);
    ASSERT_TRUE(sim::SeedMachineText(*dump, &error)) << error;
    auto text = sim::SampleText("faultbus").value();
    const std::string leds = "fault_bus_leds = 0 0 0 0 254";
    ASSERT_NE(text.find(leds), std::string::npos);
    std::string shortLeds = text;
    shortLeds.replace(shortLeds.find(leds), leds.size(), "fault_bus_leds = 0 0");
    EXPECT_FALSE(sim::SeedMachineText(shortLeds, &error)) << "too few codes";
    std::string bigLeds = text;
    bigLeds.replace(bigLeds.find(leds), leds.size(), "fault_bus_leds = 0 0 0 0 256");
    EXPECT_FALSE(sim::SeedMachineText(bigLeds, &error)) << "a code above 255";
}

}  // namespace

namespace {

using namespace drvtest;

// Host drives on cluster channels (0x10010005): the settings block's cluster mask against the
// channels of the host drive's disks. On `cluster` channel index 1 is shared: HD0 (an array
// over both channels) and HD1 (a RAID-1 drive over both) lie on it, HD2 (channel 0) not.
class ClusterChannels : public FaultBus {
protected:
    uint8_t OnCluster(uint32_t host) {
        auto buf = Firmware(0, 0x10010005, host, 1, 0);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS) << host;
        return buf[kData];
    }
};

TEST_F(ClusterChannels, HostDrivesOnTheSharedChannels) {
    Use("cluster");
    EXPECT_EQ(OnCluster(0), 1);
    EXPECT_EQ(OnCluster(1), 1);
    EXPECT_EQ(OnCluster(2), 0);
    // The mask written with the settings decides: channel index 0 takes in every drive.
    auto settings = Ask(0x29, 380);
    ASSERT_EQ(FirmwareStatus(settings), sim::FW_SUCCESS);
    std::vector<std::pair<size_t, uint8_t>> bytes;
    for (size_t i = 0; i < 380; ++i) bytes.push_back({i, settings[kData + i]});
    bytes[344].second = 0x01;
    ASSERT_EQ(FirmwareStatus(Ask(0x2B, 380, bytes)), sim::FW_SUCCESS);
    EXPECT_EQ(OnCluster(2), 1);
    bytes[344].second = 0x00;
    ASSERT_EQ(FirmwareStatus(Ask(0x2B, 380, bytes)), sim::FW_SUCCESS);
    EXPECT_EQ(OnCluster(0), 0);
    auto missing = Firmware(0, 0x10010005, 9, 1, 0);
    EXPECT_TRUE(Call(h_, missing));
    EXPECT_EQ(FirmwareStatus(missing), sim::FW_DRIVE_NOT_EXIST);
}

TEST_F(ClusterChannels, ClusterSampleReportsItsFeaturesAndSettingsVersion) {
    Use("cluster");
    auto board = Ask(0x5F, 237, {{236, 255}});
    EXPECT_EQ(Get32(std::vector<uint8_t>(board.begin() + kData, board.end()), 20), 0x0Du);
    auto settings = Ask(0x29, 380);
    EXPECT_EQ(Get32(std::vector<uint8_t>(settings.begin() + kData, settings.end()), 4), 0x60000u);
    Use("default");
    EXPECT_EQ(OnCluster(0), 0) << "no settings block: no cluster channel";
}

}  // namespace
