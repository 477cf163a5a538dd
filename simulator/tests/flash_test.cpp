// The flash requests of a firmware update: flash access handle sequence, area opening,
// transfer block checks and the write/read round trip with byte sums.
#include "platform/driver/tests/driver_calls.h"
#include "simulator/flash_store.h"

namespace {

using namespace drvtest;

constexpr size_t kData = 28 + 76;  // data of a firmware call inside the request buffer

class FlashRequests : public DriverFixture {
protected:
    void SetUp() override {
        Seed("default");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // Sends a request; returns its firmware status, the buffer in `out`.
    uint16_t Send(uint32_t, std::vector<uint8_t>& buf) {
        EXPECT_TRUE(Call(h_, buf));
        return FirmwareStatus(buf);
    }
    uint16_t Record(uint32_t sub, uint32_t handle) {
        auto buf = Firmware(0, sub, 0xFFFF, 44);
        Put32(buf, kData + 0, 44);
        Put32(buf, kData + 4, 1);
        Put32(buf, kData + 24, handle);
        return Send(sub, buf);
    }
    uint32_t OpenAccess() {
        auto buf = Firmware(0, 0x44, 0xFFFF, 4);
        EXPECT_EQ(Send(0x44, buf), 1);
        return Get32(buf, kData);
    }
    // A transfer block; `sum` overrides the byte sum when given.
    std::vector<uint8_t> Block(uint32_t sub, uint32_t selector, uint32_t offset, const std::vector<uint8_t>& data,
                               std::optional<uint32_t> sum = std::nullopt) {
        const auto n = static_cast<uint32_t>(data.size());
        auto buf = Firmware(0, sub, 0xFFFF, n + 44);
        Put32(buf, kData + 0, n + 44);
        Put32(buf, kData + 4, 1);
        Put32(buf, kData + 12, 43);
        Put32(buf, kData + 24, selector);
        Put32(buf, kData + 28, offset);
        Put32(buf, kData + 32, n);
        Put32(buf, kData + 36, sum.value_or(sim::FlashByteSum(data)));
        buf[kData + 40] = 1;
        std::copy(data.begin(), data.end(), buf.begin() + kData + 43);
        return buf;
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(FlashRequests, HandleSequenceErrors) {
    // No access open yet: program and close are refused.
    EXPECT_EQ(Record(0x47, 1), sim::FW_FLASH_BAD_HANDLE);
    EXPECT_EQ(Record(0x48, 1), sim::FW_FLASH_BAD_HANDLE);
    const uint32_t handle = OpenAccess();
    EXPECT_EQ(OpenAccess(), handle) << "a second state read keeps the open handle";
    EXPECT_EQ(Record(0x47, handle + 1), sim::FW_FLASH_BAD_HANDLE);
    EXPECT_EQ(Record(0x47, handle), 1);
    EXPECT_EQ(Record(0x4F, handle), 1);
    EXPECT_EQ(Record(0x48, handle), 1);
    EXPECT_EQ(Record(0x48, handle), sim::FW_FLASH_BAD_HANDLE) << "close twice";
    EXPECT_NE(OpenAccess(), handle) << "a new access gets a new handle";
}

TEST_F(FlashRequests, WriteNeedsOpenedAreaAndSoundBlock) {
    const std::vector<uint8_t> data{1, 2, 3, 250, 9};
    auto unopened = Block(0x41, 1, 0x100, data);
    EXPECT_EQ(Send(0x41, unopened), sim::FW_FLASH_NOT_OPENED);
    EXPECT_EQ(Record(0x4C, 1), 1);
    auto badSum = Block(0x41, 1, 0x100, data, 7);
    EXPECT_EQ(Send(0x41, badSum), sim::FW_FLASH_BAD_BLOCK);
    auto badArea = Block(0x41, 3, 0x100, data);
    EXPECT_EQ(Send(0x41, badArea), sim::FW_FLASH_BAD_ADDRESS);
    auto beyond = Block(0x41, 1, 0xFFFFFFF0u, data);
    EXPECT_EQ(Send(0x41, beyond), sim::FW_FLASH_BAD_ADDRESS);
    auto noHandle = Block(0x46, 1, 0, data);
    EXPECT_EQ(Send(0x46, noHandle), sim::FW_FLASH_BAD_HANDLE) << "second store write without access";
    auto wrongLength = Block(0x41, 1, 0x100, data);
    Put32(wrongLength, kData + 32, 4);
    EXPECT_EQ(Send(0x41, wrongLength), sim::FW_FLASH_BAD_BLOCK);

    auto good = Block(0x41, 1, 0x100, data);
    ASSERT_EQ(Send(0x41, good), 1);
    // Read back around the write: erased bytes read 0xFF, the sum covers what is returned.
    auto read = Block(0x40, 1, 0xFF, std::vector<uint8_t>(7, 0), 0);
    ASSERT_EQ(Send(0x40, read), 1);
    const std::vector<uint8_t> got(read.begin() + kData + 43, read.begin() + kData + 50);
    EXPECT_EQ(got, (std::vector<uint8_t>{0xFF, 1, 2, 3, 250, 9, 0xFF}));
    EXPECT_EQ(Get32(read, kData + 36), sim::FlashByteSum(got));
}

TEST_F(FlashRequests, ReadBackOfSectionNotHeld) {
    auto buf = Block(0x42, 0, 0, std::vector<uint8_t>(36, 0), 0);
    Put32(buf, kData + 16, 13);
    EXPECT_EQ(Send(0x42, buf), sim::FW_FLASH_NO_SECTION);
    EXPECT_EQ(FirmwareInfo(buf), 13u);
}

}  // namespace
