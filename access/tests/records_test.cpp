// Byte layouts of the access library's records, pinned against the tables of the design.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "access/driver_buffer.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/result_code.h"
#include "access/system_records.h"

namespace ctrlaccess {
namespace {

// The code fills the low 16 bits and the layer sits above them: code 0x274A in the network layer
// gives 0x4000274A. Splitting must return both parts unchanged, even for code 0.
TEST(ResultCodeTest, BuildsAndSplitsEveryLayer) {
    struct Case {
        uint16_t layer;
        uint16_t code;
        ResultCode expected;
    };
    const Case cases[] = {
        {LAYER_CONTROLLER, 0x0000, 0x01000000}, {LAYER_IOCTL_LIBRARY, 0xFFFE, 0x0200FFFE},
        {LAYER_ABSTRACTION, 24, 0x04000018},    {LAYER_DEVICE_DRIVER, 0x0001, 0x10000001},
        {LAYER_REMOTE_SERVER, 5, 0x20000005},   {LAYER_NETWORK, 0x274A, 0x4000274A},
        {LAYER_TRANSPORT, 3, 0x80000003},
    };
    for (const Case& c : cases) {
        const ResultCode rc = MakeResult(c.layer, c.code);
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(ResultLayer(rc), c.layer);
        EXPECT_EQ(ResultValue(rc), c.code);
    }
}

// The two mappings differ at the bottom of the range: driver statuses 0 and 1 both count as
// success, while a controller status passed to ControllerResult keeps its layer bit even when it
// is 0.
TEST(ResultCodeTest, DriverAndFirmwareStatusMapping) {
    EXPECT_EQ(DriverResult(0), RESULT_OK);
    EXPECT_EQ(DriverResult(1), RESULT_OK);
    EXPECT_EQ(DriverResult(2), 0x10000002u);
    EXPECT_EQ(DriverResult(0x12345678), 0x10005678u);  // only the low half survives
    EXPECT_EQ(ControllerResult(0), 0x01000000u);       // status 0 is a failure too
    EXPECT_EQ(ControllerResult(0xFFFD), 0x0100FFFDu);
}

// Multi-byte fields are stored low byte first, so command 0x1234 becomes 34 12. The pinned array
// fixes the offsets as well as the 24-byte size.
TEST(RequestRecordTest, WireLayoutAndRoundTrip) {
    const RequestRecordWire r{0x1234, 0x56, 0x78, 0x9ABCDEF0, 0x1122, 0x33445566};
    const auto bytes = EncodeRequestRecord(r);
    const std::array<uint8_t, 24> expected = {0x34, 0x12, 0x56, 0x78,
                                              0xF0, 0xDE, 0xBC, 0x9A,  // command, access, class, parameter
                                              0,    0,    0,    0,     // reserved
                                              0x22, 0x11, 0,    0,     // data length, reserved
                                              0x66, 0x55, 0x44, 0x33,  // data pointer
                                              0,    0,    0,    0};    // reserved
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(DecodeRequestRecord(bytes), r);

    // Encoding over a buffer of 0xEE shows that the encoder writes the reserved bytes itself and
    // doesn't rely on being given a zeroed buffer.
    std::array<uint8_t, 24> dirty;
    dirty.fill(0xEE);
    EncodeRequestRecord(r, dirty);
    EXPECT_EQ(dirty, expected) << "reserved fields must be cleared";
}

// Fields lie at fixed offsets, low byte first: parameter at 0, service at 8, data length at 10,
// sub-opcode at 12 and address at 16. Everything from offset 20 to the end of the 64 bytes must
// stay zero.
TEST(FirmwareRequestTest, ServiceFiveLayout) {
    const auto r = FirmwareRequest::ForFirmware(0x01020304, 0x0506, 0x10010001, 0x0007FFFF);
    std::array<uint8_t, 64> expected{};
    const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0,    0,    0,    0,    5,    0,
                            0x06, 0x05, 0x01, 0x00, 0x01, 0x10, 0xFF, 0xFF, 0x07, 0x00};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(r.bytes, expected);
    EXPECT_EQ(r.Parameter(), 0x01020304u);
    EXPECT_EQ(r.Service(), SVC_FIRMWARE_REQUEST);
    EXPECT_EQ(r.DataLength(), 0x0506);
    EXPECT_EQ(r.SubOpcode(), 0x10010001u);
    EXPECT_EQ(r.Address(), 0x0007FFFFu);
}

TEST(FirmwareRequestTest, BlockAndRawLayouts) {
    // Block services reuse the offsets of the firmware form: the drive takes the place of the data
    // length at 10, the first block that of the sub-opcode at 12, and the block count that of the
    // address at 16. Which meaning applies depends on the service.
    const auto blocks = FirmwareRequest::ForBlocks(SVC_WRITE_BLOCKS, 0x0A0B, 0x11223344, 0x55667788);
    EXPECT_EQ(blocks.bytes[8], 2);
    EXPECT_EQ(blocks.bytes[10], 0x0B);
    EXPECT_EQ(blocks.bytes[12], 0x44);
    EXPECT_EQ(blocks.bytes[16], 0x88);
    EXPECT_EQ(blocks.HostDrive(), 0x0A0B);
    EXPECT_EQ(blocks.FirstBlock(), 0x11223344u);
    EXPECT_EQ(blocks.BlockCount(), 0x55667788u);

    // The two block lengths are 32-bit fields at offsets 28 and 52, so checking the first and last
    // byte of each pins both position and byte order.
    FirmwareRequest raw;
    raw.SetService(2);
    raw.SetBlock1Length(0x01020304);
    raw.SetBlock2Length(0x0A0B0C0D);
    EXPECT_EQ(raw.bytes[28], 0x04);
    EXPECT_EQ(raw.bytes[31], 0x01);
    EXPECT_EQ(raw.bytes[52], 0x0D);
    EXPECT_EQ(raw.bytes[55], 0x0A);

    // A body shorter than the record is accepted and the rest reads as zero: bytes 1, 2, 3 give
    // parameter 0x00030201, and the service at offset 8 is 0.
    std::vector<uint8_t> shortBody = {1, 2, 3};
    const auto partial = FirmwareRequest::FromBytes(shortBody);
    EXPECT_EQ(partial.Parameter(), 0x00030201u);
    EXPECT_EQ(partial.Service(), 0);
}

// Three single bytes come first, then the build number as a 16-bit value at offset 3, then a
// 64-byte text field from 5 to 68. The buffer starts as 0xCC, so the zeros checked after the text
// were written by the encoder.
TEST(OsInfoTest, LayoutTextBoundAndRoundTrip) {
    OsInfo info{OS_PLATFORM_9X, 4, 10, 0x0B22, OS_INFO_TEXT};
    std::vector<uint8_t> out(OS_INFO_SIZE, 0xCC);
    EncodeOsInfo(info, out);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 4);
    EXPECT_EQ(out[2], 10);
    EXPECT_EQ(out[3], 0x22);
    EXPECT_EQ(out[4], 0x0B);
    EXPECT_EQ(std::string(out.begin() + 5, out.begin() + 5 + 18), "Windows 9x/NT/2000");
    EXPECT_EQ(out[5 + 18], 0);
    EXPECT_EQ(out[68], 0);
    EXPECT_EQ(DecodeOsInfo(out), info);

    info.text = std::string(100, 'x');  // too long: cut so the zero still fits
    EncodeOsInfo(info, out);
    EXPECT_EQ(out[67], 'x');
    EXPECT_EQ(out[68], 0);
    // 63 characters and the closing zero fill the 64-byte field exactly; the other 37 are lost.
    EXPECT_EQ(DecodeOsInfo(out).text.size(), 63u);
}

// Entries start at offset 8 and take 7 bytes each, and only whole ones are written. A size of 21
// leaves 13 bytes, room for one entry, while 22 leaves 14 and fits two. The processor count still
// says 3 when entries are cut, so a reader must go by the entries present and not by the count.
TEST(SystemInfoTest, EntriesOnlyAsFarAsTheBlockHasRoom) {
    SystemInfo info{0x00102030, 0, 3, {}};
    const ProcessorEntry p{SYS_ARCH_X86, 6, 0, 0x08, 0x03};
    info.processors.assign(3, p);
    struct Case {
        size_t size;
        size_t entries;
    };
    for (const Case c : {Case{15, 1}, Case{21, 1}, Case{22, 2}, Case{29, 3}, Case{60, 3}}) {
        std::vector<uint8_t> out(c.size, 0xCC);
        EncodeSystemInfo(info, out);
        const SystemInfo back = DecodeSystemInfo(out);
        EXPECT_EQ(back.memoryKb, 0x00102030u);
        EXPECT_EQ(back.processorCount, 3);
        EXPECT_EQ(back.processors.size(), c.entries) << "size " << c.size;
        EXPECT_EQ(out[8], SYS_ARCH_X86);
        EXPECT_EQ(out[9], 6);
        EXPECT_EQ(out[11], 0);
        EXPECT_EQ(out[12], 0x08);
        EXPECT_EQ(out[13], 0x03);
    }
}

// Each input byte holds 0x10 plus its index, so an output byte tells where it came from: 0x17 at
// the start is record byte 7. The output is prefilled with 0xEE, which proves that the zeros at
// offsets 3 and 6 to 9 are written.
TEST(ControllerIdentityTest, RearrangesTheDriverRecord) {
    std::array<uint8_t, 17> record;
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x10 + i);
    const ControllerIdentity id = IdentityFromDriverRecord(record);
    std::array<uint8_t, 16> out;
    out.fill(0xEE);
    EncodeControllerIdentity(id, out);
    const std::array<uint8_t, 16> expected = {0x17, 0x18, 0x12, 0x00, 0x13, 0x14, 0x00, 0x00,
                                              0x00, 0x00, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(DecodeControllerIdentity(out), id);
}

// Record bytes 13 and 14 form word12, and the value 0x0600 there triggers the fix-up. Then word10
// is derived from word14 instead of record bytes 11 and 12, which would have given 0x1C1B, and the
// type code becomes 0xFD. The other fields keep their usual sources.
TEST(ControllerIdentityTest, FixUpForThe0600Marker) {
    std::array<uint8_t, 17> record;
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0x10 + i);
    record[13] = 0x00;
    record[14] = 0x06;
    record[15] = 0x34;
    record[16] = 0x12;
    const ControllerIdentity id = IdentityFromDriverRecord(record);
    EXPECT_EQ(id.typeCode, 0xFD);
    EXPECT_EQ(id.word10, 0x7234);  // 0x1234 with 0x60 OR-ed into the high byte
    EXPECT_EQ(id.word12, 0x0600);
    EXPECT_EQ(id.word14, 0x1234);
    EXPECT_EQ(id.word0, 0x1817);
    EXPECT_EQ(id.value4, 0x1413u);
}

TEST(DriverBufferTest, HeaderAndCommandBlockLayout) {
    // The data size is 12 bytes of block head plus the 64-byte request, which makes 76, and 8
    // bytes of payload. The total of 84 appears in the header at offset 24, the timeout at 12, and
    // the header's own length of 28 at 0.
    DriverBuffer buffer(DRV_FIRMWARE_COMMAND, 76 + 8, REQUEST_TIMEOUT_SECONDS);
    const auto b = buffer.Bytes();
    const std::array<uint8_t, 28> header = {28, 0, 0,    0,    't', 'e', 'z', 'x', '0', '0', '0', 0, 60, 0,
                                            0,  0, 0x0E, 0x4C, 0,   0,   0,   0,   0,   0,   84,  0, 0,  0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));

    FirmwareCommandBlock block;
    block.controller = 0x0102;
    block.requestClass = 9;
    block.firmwareStatus = 0x0304;
    block.infoWord = 0x05060708;
    block.request = FirmwareRequest::ForFirmware(0xA1A2A3A4, 8, 0x28, 0xFFFF);
    EncodeFirmwareCommandBlock(block, buffer.Data());
    const auto d = buffer.Data();
    // The 1 at offset 4 isn't set by this test, so it has to come from the block's default or from
    // the encoder. The request follows directly after these 12 bytes.
    const std::array<uint8_t, 12> head = {0x02, 0x01, 9, 0, 1, 0, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), d.begin()));
    EXPECT_TRUE(std::equal(block.request.bytes.begin(), block.request.bytes.end(), d.begin() + 12));
    // Status and info word must survive decoding.
    const FirmwareCommandBlock back = DecodeFirmwareCommandBlock(d);
    EXPECT_EQ(back.controller, 0x0102);
    EXPECT_EQ(back.firmwareStatus, 0x0304);
    EXPECT_EQ(back.infoWord, 0x05060708u);
    EXPECT_EQ(back.request.bytes, block.request.bytes);
}

}  // namespace
}  // namespace ctrlaccess
