// Raw SCSI commands (class 3, service 2) through the driver stand-in, byte by byte: the
// answers of a disk and of the enclosure processor, check condition with its sense block,
// and the refusals (no device at the address, bad command length, framing).
#include <algorithm>
#include <string>
#include <vector>

#include "simulator/hot_plug_api.h"
#include "simulator/machine/samples.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

// Data starts at byte 104 of the buffer, and in a raw command the sense block follows directly
// after it.
constexpr size_t kBlocks = 28 + 76;  // SRB header and firmware command block
constexpr size_t kSense = 18;

// Holds the reply already cut apart, so a test can index data and sense from 0 whatever the data
// length was.
struct RawAnswer {
    uint32_t returnCode = 0;
    uint16_t status = 0;
    uint32_t info = 0;
    std::vector<uint8_t> data, sense;
};

// Tests fill this by position, so the order of the fields matters. The trailing defaults suit a
// 6-byte command that reads; a 10-byte command has to spell out both `in` and the length, as in
// {..., 8, true, 10}.
struct Raw {
    uint8_t bus = 0, target = 0, lun = 0;
    std::vector<uint8_t> command;
    uint32_t dataLength = 0;
    bool in = true;
    uint32_t commandLength = 6;
};

class RawCommands : public DriverFixture {
protected:
    void SetUp() override {
        Seed("default");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // Lays out the 76-byte command block, then data, then sense. The last two start as 0xEE, so a
    // test can tell bytes that were written from bytes left alone, even where the answer is zero.
    // The lengths written into the block must add up to its size or the driver refuses it.
    static std::vector<uint8_t> Build(const Raw& r, uint32_t senseLength = kSense) {
        std::vector<uint8_t> block(76 + r.dataLength + senseLength, 0xEE);
        for (size_t i = 0; i < 76; ++i) block[i] = 0;
        Put16(block, 2, 3);
        Put16(block, 4, 1);
        // The offsets below count from byte 12 of the block, which is byte 40 of the whole buffer
        // once the 28-byte header stands in front.
        const size_t b = 12;
        Put16(block, b + 8, 2);
        Put32(block, b + 12, r.in ? 0x1000000 : 0);
        Put32(block, b + 28, r.dataLength);
        Put32(block, b + 32, r.commandLength);
        // The command field has 12 bytes, 36 to 47. The bound keeps a longer command from spilling
        // into the address, which starts at 48 and runs target, lun, bus, unlike the order in Raw.
        for (size_t i = 0; i < r.command.size() && i < 12; ++i) block[b + 36 + i] = r.command[i];
        block[b + 48] = r.target;
        block[b + 49] = r.lun;
        block[b + 50] = r.bus;
        Put32(block, b + 52, senseLength);
        return Srb(0x4C0E, block);
    }
    // The reply overwrites the request buffer, and the split relies on the data length asked for.
    // With 64 bytes of data, the data is bytes 104 to 167 and the sense the 18 bytes from 168.
    RawAnswer Send(const Raw& r) {
        auto buf = Build(r);
        EXPECT_TRUE(Call(h_, buf));
        RawAnswer a{ReturnCode(buf), FirmwareStatus(buf), FirmwareInfo(buf), {}, {}};
        a.data.assign(buf.begin() + kBlocks, buf.begin() + kBlocks + r.dataLength);
        a.sense.assign(buf.begin() + kBlocks + r.dataLength, buf.end());
        return a;
    }
    platform::driver::DeviceHandle h_{};
};

// Takes a field of fixed width with its padding, so expected texts need their trailing spaces. The
// caller must make sure that `at + n` lies within the data.
std::string Text(const std::vector<uint8_t>& d, size_t at, size_t n) {
    return std::string(d.begin() + at, d.begin() + at + n);
}

TEST_F(RawCommands, InquiryOfDiskAndProcessor) {
    // The buffer has 64 bytes but the command allows 36, so the bytes from 36 on should still hold
    // the fill.
    RawAnswer disk = Send({0, 5, 0, {0x12, 0, 0, 0, 36, 0}, 64});
    ASSERT_EQ(disk.returnCode, 1u);
    EXPECT_EQ(disk.status, sim::FW_SUCCESS);
    EXPECT_EQ(disk.data[0], 0) << "direct access";
    // This byte counts what follows it: 36 bytes in all, less the first 5, is 31.
    EXPECT_EQ(disk.data[4], 31);
    EXPECT_EQ(Text(disk.data, 8, 8), "RAIDSIM ");
    EXPECT_EQ(Text(disk.data, 16, 16), "RS-9G2 ULTRA2   ");
    EXPECT_EQ(Text(disk.data, 32, 4), "0112");
    EXPECT_EQ(disk.data[36], 0xEE) << "nothing past the 36 bytes";
    EXPECT_EQ(disk.sense, std::vector<uint8_t>(kSense, 0)) << "a good command leaves the sense clear";

    RawAnswer processor = Send({0, 6, 0, {0x12, 0, 0, 0, 36, 0}, 36});
    EXPECT_EQ(processor.status, sim::FW_SUCCESS);
    EXPECT_EQ(processor.data[0], 3);
    EXPECT_EQ(Text(processor.data, 16, 13), "RS-ENCL BAY 6");

    RawAnswer shortAllocation = Send({1, 2, 0, {0x12, 0, 0, 0, 8, 0}, 36});
    EXPECT_EQ(shortAllocation.status, sim::FW_SUCCESS);
    // The length byte still describes the full 36-byte answer although only 8 bytes were
    // delivered.
    EXPECT_EQ(shortAllocation.data[4], 31);
    EXPECT_EQ(shortAllocation.data[8], 0xEE) << "the allocation length bounds the answer";
}

TEST_F(RawCommands, CapacityReadyAndSense) {
    RawAnswer capacity = Send({1, 0, 0, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, true, 10});
    EXPECT_EQ(capacity.status, sim::FW_SUCCESS);
    const uint32_t last = 35633216 - 1;  // the whole disk, the room its format keeps too
    // The reply is big-endian, unlike the firmware's own words: the last block address, 35633215
    // or 0x021FB83F, goes out as 02 1F B8 3F, followed by the block size 0x200, or 512. The
    // address is one less than the number of blocks.
    const std::vector<uint8_t> expected = {
        uint8_t(last >> 24), uint8_t(last >> 16), uint8_t(last >> 8), uint8_t(last), 0, 0, 2, 0};
    EXPECT_EQ(capacity.data, expected);

    RawAnswer ready = Send({0, 0, 0, {0, 0, 0, 0, 0, 0}, 0});
    EXPECT_EQ(ready.status, sim::FW_SUCCESS);

    // Here the sense block is asked for as data, so it is checked in `data` and not in the
    // trailing sense area. Its byte 7 counts the bytes after it: 18 less 8 is 10.
    RawAnswer sense = Send({0, 0, 0, {0x03, 0, 0, 0, 18, 0}, 18});
    EXPECT_EQ(sense.status, sim::FW_SUCCESS);
    EXPECT_EQ(sense.data[0], 0x70);
    EXPECT_EQ(sense.data[2], 0) << "no sense";
    EXPECT_EQ(sense.data[7], 10);
}

TEST_F(RawCommands, UnknownOperationIsCheckCondition) {
    // 0x28 is a read of one block, which this disk does not carry out. The driver still returns 1;
    // the failure is told by the firmware status, with the SCSI status 2 as info.
    RawAnswer a = Send({0, 1, 0, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 512, true, 10});
    EXPECT_EQ(a.returnCode, 1u);
    EXPECT_EQ(a.status, sim::FW_CHECK_CONDITION);
    EXPECT_EQ(a.info, 2u);
    // Fatal, because the lines below index the sense block up to byte 13.
    ASSERT_EQ(a.sense.size(), kSense);
    EXPECT_EQ(a.sense[0], 0x70);
    EXPECT_EQ(a.sense[2], 5) << "illegal request";
    EXPECT_EQ(a.sense[7], 10);
    EXPECT_EQ(a.sense[12], 0x20) << "invalid command operation code";
    EXPECT_EQ(a.sense[13], 0);
}

TEST_F(RawCommands, Refusals) {
    struct Case {
        const char* name;
        Raw raw;
        uint16_t status;
        uint32_t info;
    };
    // For a missing device info packs the address as bus, target and lun, one byte each: target 4
    // on bus 0 gives 0x000400 and bus 5 gives 0x050000. The other two rows return the length
    // refused, and 4097 is just one byte over the limit.
    const Case cases[] = {
        {"no device at the id", {0, 4, 0, {0x12, 0, 0, 0, 36, 0}, 36}, sim::FW_UNKNOWN_DEVICE, 0x000400},
        {"no device at the lun", {0, 0, 3, {0x12, 0, 0, 0, 36, 0}, 36}, sim::FW_UNKNOWN_DEVICE, 0x000003},
        {"no such bus", {5, 0, 0, {0x12, 0, 0, 0, 36, 0}, 36}, sim::FW_UNKNOWN_DEVICE, 0x050000},
        {"command length 7", {0, 0, 0, {0x12, 0, 0, 0, 36, 0}, 36, true, 7}, sim::FW_COMMON_ERROR, 7},
        {"data beyond 4096", {0, 0, 0, {0x12, 0, 0, 0, 36, 0}, 4097}, sim::FW_ILLEGAL_OPERATION, 4097},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RawAnswer a = Send(k.raw);
        EXPECT_EQ(a.returnCode, 1u);
        EXPECT_EQ(a.status, k.status);
        EXPECT_EQ(a.info, k.info);
        EXPECT_EQ(a.data, std::vector<uint8_t>(k.raw.dataLength, 0xEE)) << "the data stays as sent";
    }
    // A body whose lengths do not add up to the buffer is refused by the driver.
    auto buf = Build({0, 0, 0, {0x12, 0, 0, 0, 36, 0}, 36});
    // This is the sense length field, at byte 92 of the buffer. It now claims 40 bytes where 18
    // follow, so the body would need 152 bytes and has 130.
    Put32(buf, 28 + 12 + 52, 40);
    ASSERT_TRUE(Call(h_, buf));
    // This refusal is in the return code, before any firmware status counts, while the call itself
    // still succeeds.
    EXPECT_EQ(ReturnCode(buf), sim::RC_BAD_COMMAND_BLOCK);
    // Another service of class 3 is unknown.
    buf = Build({0, 0, 0, {0x12, 0, 0, 0, 36, 0}, 0});
    Put16(buf, 28 + 12 + 8, 3);
    ASSERT_TRUE(Call(h_, buf));
    EXPECT_EQ(FirmwareStatus(buf), sim::FW_UNKNOWN_OPERATION);
}

TEST_F(RawCommands, PulledDiskAnswersNoDevice) {
    std::string error;
    // The same address answers commands while its disk is in place. After the pull it gives the
    // status of an address where nothing was ever attached.
    ASSERT_TRUE(sim::PullDisk(0, 0, 1, 0, &error).has_value()) << error;
    RawAnswer a = Send({0, 1, 0, {0, 0, 0, 0, 0, 0}, 0});
    EXPECT_EQ(a.status, sim::FW_UNKNOWN_DEVICE);
}

}  // namespace

namespace {

using namespace drvtest;

// The "ses" sample: an enclosure-services device at channel 1, target id 6.
class EnclosureServicesDevice : public DriverFixture {
protected:
    void SetUp() override {
        Seed("ses");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // The reply comes back in the same buffer and has the length of the data sent, so the caller
    // sizes the request for the answer. The status goes out through the pointer, which must not be
    // null.
    std::vector<uint8_t> Fw(uint32_t sub, std::vector<uint8_t> data, uint16_t* status) {
        auto buf = Firmware(0, sub, 0xFFFF, static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), buf.begin() + kBlocks);
        EXPECT_TRUE(Call(h_, buf));
        *status = FirmwareStatus(buf);
        return std::vector<uint8_t>(buf.begin() + kBlocks, buf.end());
    }
    platform::driver::DeviceHandle h_{};
};

TEST_F(EnclosureServicesDevice, RecordFlagTwoAndItsOwnPages) {
    uint16_t status = 0;
    // Bytes 0 and 1 are the channel and target id asked about, here 1 and 6.
    std::vector<uint8_t> info(51, 0);
    info[0] = 1;
    info[1] = 6;
    auto record = Fw(0x20000, info, &status);
    ASSERT_EQ(status, sim::FW_SUCCESS);
    EXPECT_EQ(record[3], 2) << "enclosure services";
    // This word is the selector that the two page requests below put in their first four bytes.
    EXPECT_EQ(Get32(record, 4), 0x30001u);
    EXPECT_EQ(Get32(record, 16), 0x5E500001u);
    EXPECT_EQ(Get32(record, 40), 4u);
    // The SAF-TE processor keeps flag 1.
    info[0] = 0;
    record = Fw(0x20000, info, &status);
    EXPECT_EQ(record[3], 1);
    EXPECT_EQ(Get32(record, 4), 0x30000u);

    // Four bytes of selector and room for six bytes of answer, which is why the check starts at
    // byte 4.
    std::vector<uint8_t> config(10, 0);
    Put32(config, 0, 0x30001);
    config = Fw(0x20001, config, &status);
    ASSERT_EQ(status, sim::FW_SUCCESS);
    EXPECT_EQ((std::vector<uint8_t>(config.begin() + 4, config.end())), (std::vector<uint8_t>{4, 3, 2, 2, 1, 1}));

    // Twelve bytes of head come first, then one byte for each of the four target ids expected
    // back.
    std::vector<uint8_t> ids(12 + 4, 0);
    Put32(ids, 0, 0x30001);
    ids[8] = 2;
    ids[9] = 12;
    ids = Fw(0x20002, ids, &status);
    ASSERT_EQ(status, sim::FW_SUCCESS);
    EXPECT_EQ((std::vector<uint8_t>(ids.begin() + 12, ids.end())), (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(EnclosureServicesDevice, AnswersInquiryAsTypeThirteen) {
    // The same layout as RawCommands::Build, a protected member of another fixture and so not
    // callable here. The firmware fields again count from byte 12, and data and sense start as
    // zeros.
    std::vector<uint8_t> block(76 + 36 + kSense, 0);
    Put16(block, 2, 3);
    Put16(block, 4, 1);
    Put16(block, 12 + 8, 2);
    Put32(block, 12 + 12, 0x1000000);
    Put32(block, 12 + 28, 36);
    Put32(block, 12 + 32, 6);
    block[12 + 36] = 0x12;
    // Byte 4 of the command is the allocation length, equal to the 36 bytes of data declared
    // above.
    block[12 + 40] = 36;
    block[12 + 48] = 6;
    block[12 + 50] = 1;
    Put32(block, 12 + 52, kSense);
    auto buf = Srb(0x4C0E, block);
    ASSERT_TRUE(Call(h_, buf));
    EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
    // The first inquiry byte holds the device type: 0x0D is enclosure services, where the SAF-TE
    // processor answers 3.
    EXPECT_EQ(buf[kBlocks], 0x0D);
    EXPECT_EQ(std::string(buf.begin() + kBlocks + 16, buf.begin() + kBlocks + 28), "RS-SES BAY 4");
}

TEST(EnclosureServicesSample, ListedAndKeptThroughTheMachineFile) {
    const auto names = sim::BuiltInSampleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "ses"), names.end());
    EXPECT_FALSE(sim::BuiltInSampleDescription("ses").empty());
    // This test has no fixture, so it sets up its own machine root. It must come before the
    // seeding and live until the test ends.
    platform::machine::ScopedMachineRoot root;
    std::string error;
    ASSERT_TRUE(sim::SeedSample("ses", &error)) << error;
    auto dump = sim::DumpMachine(&error);
    ASSERT_TRUE(dump) << error;
    EXPECT_NE(dump->find("type = enclosure_services"), std::string::npos);
    EXPECT_NE(dump->find("flag = 2"), std::string::npos);
    // Feeds the dump back in as a machine file, so what the dump writes must also be accepted when
    // read.
    ASSERT_TRUE(sim::SeedMachineText(*dump, &error)) << error;
    // An enclosure-services enclosure on a processor device is refused.
    std::string wrong = *dump;
    wrong.replace(wrong.find("device = 1:4"), 12, "device = 0:5");
    EXPECT_FALSE(sim::SeedMachineText(wrong, &error));
    // Checking the message as well keeps a refusal for some unrelated reason from passing.
    EXPECT_NE(error.find("no enclosure-services device"), std::string::npos) << error;
}

}  // namespace
