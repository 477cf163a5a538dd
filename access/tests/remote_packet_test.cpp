/*
 * Compares remote packets with fixed byte offsets, covering both the packets a client builds and
 * the checks made when one is decoded. The header comes first, then open, lock and session
 * packets, then the layout of request blocks, and last a request and its reply. The built packets
 * share one shape: 56 header bytes, the payload from byte 56, and one more byte at the end, which
 * is why sizes read 57 plus the payload. LayoutOfRequest works out block places from a received
 * request, while BuildRequestPacket and CopyRequestReply handle the caller's own record and
 * buffers.
 */
#include "access/remote_packet.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"

namespace ctrlaccess {
namespace {

TEST(RemotePacket, HeaderFieldsLandAtTheirOffsets) {
    RemoteHeader h;
    h.length = 0x1234;
    h.type = RF_REQUEST;
    h.status = 0x0506;
    h.result = 0x0A0B0C0D;
    h.session = 0x1112;
    h.controller = 0x21;
    h.access = 0x22;
    h.extra = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
    h.block1Length = 0x4142;
    h.block1Field = 0x4344;
    h.block2Field = 0x4546;
    h.record = RequestRecordWire{0x20, 1, 9, 0x51525354, 64, 0x61626364};
    std::array<uint8_t, REMOTE_HEADER_SIZE> b{};
    EncodeRemoteHeader(h, b);
    // The 0x564A expected at offset 2 matches no assignment above; the encoder has to supply it.
    // The nested record starts at offset 32, with access at 34 before class at 35.
    struct Field {
        size_t at, width;
        uint32_t value;
    } fields[] = {{0, 2, 0x1234},     {2, 2, 0x564A}, {4, 2, 6},       {6, 2, 0x0506},      {8, 4, 0x0A0B0C0D},
                  {12, 2, 0x1112},    {14, 1, 0x21},  {15, 1, 0x22},   {16, 1, 0x31},       {23, 1, 0x38},
                  {24, 1, 0x20},      {25, 1, 0},     {26, 2, 0x4142}, {28, 2, 0x4344},     {30, 2, 0x4546},
                  {32, 2, 0x20},      {34, 1, 1},     {35, 1, 9},      {36, 4, 0x51525354}, {44, 2, 64},
                  {48, 4, 0x61626364}};
    for (const auto& f : fields) {
        const uint32_t got = f.width == 1 ? b[f.at] : f.width == 2 ? GetU16(b, f.at) : GetU32(b, f.at);
        EXPECT_EQ(got, f.value) << "offset " << f.at;
    }
    EXPECT_EQ(DecodeRemoteHeader(b), h);
    // The open key shares bytes 14 and 15 with controller and access, low byte first: 0x21 and
    // 0x22 give 0x2221. A lock packet uses byte 15 alone as its class.
    EXPECT_EQ(h.OpenKey(), 0x2221);
    EXPECT_EQ(h.LockClass(), 0x22);
}

TEST(RemotePacket, OpenPacketCarriesUserThenPassword) {
    OpenRequest r;
    r.levelAsked = LEVEL_ANY;
    r.key = 0xBEEF;
    r.kind = SCRAMBLE_RANMAR;
    r.user = {'a', 'd', 'm'};
    r.password = {9, 8};
    const auto p = BuildOpenPacket(r);
    // The size is 56 header bytes, 3 for the user, 2 for the password and a closing zero, 62 in
    // all.
    ASSERT_EQ(p.size(), 57u + 5u);
    EXPECT_EQ(GetU16(p, 0), p.size());
    EXPECT_EQ(GetU16(p, 4), RF_OPEN);
    // An open packet carries the requested level in the word where later packets carry the
    // session, and LEVEL_ANY goes out as 0xFFFF.
    EXPECT_EQ(GetU16(p, 12), 0xFFFF);
    EXPECT_EQ(GetU16(p, 14), 0xBEEF);
    // Bytes 16 to 18 hold user length, password length and scramble kind. No separator stands
    // between the two texts, so the decoder can split them only by these lengths.
    EXPECT_EQ(p[16], 3);
    EXPECT_EQ(p[17], 2);
    EXPECT_EQ(p[18], 2);
    EXPECT_EQ(p[24], 0x20);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 56, p.end()), (std::vector<uint8_t>{'a', 'd', 'm', 9, 8, 0}));
    auto back = DecodeOpenRequest(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, r.user);
    EXPECT_EQ(back->password, r.password);
    EXPECT_EQ(back->key, 0xBEEF);
}

TEST(RemotePacket, OpenFieldsBeyondThePacketAreRefused) {
    // The texts must end within the total, but the closing byte may be absent: 56 + 3 + 2 = 61
    // passes in 61, while 56 + 3 + 3 = 62 does not.
    struct Case {
        uint8_t userLength, passwordLength;
        uint16_t total;
        bool ok;
    } cases[] = {{3, 2, 62, true}, {3, 2, 61, true},      {3, 3, 61, false},
                 {0, 0, 57, true}, {255, 255, 62, false}, {6, 0, 61, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> p(62, 0);
        PutU16(p, 0, c.total);
        PutU16(p, 2, REMOTE_MAGIC);
        p[16] = c.userLength;
        p[17] = c.passwordLength;
        // The span is cut to the claimed total so that both agree. The minimum keeps first()
        // within the vector, which it requires.
        EXPECT_EQ(DecodeOpenRequest(std::span<const uint8_t>(p).first(std::min<size_t>(p.size(), c.total))).has_value(),
                  c.ok)
            << int(c.userLength) << "+" << int(c.passwordLength) << " in " << c.total;
    }
}

TEST(RemotePacket, LockAndSessionPackets) {
    auto lock = BuildLockPacket(0x0033, 2, 0x81, 0xAABBCCDD);
    ASSERT_EQ(lock.size(), 57u);
    EXPECT_EQ(GetU16(lock, 4), RF_LOCK);
    EXPECT_EQ(GetU16(lock, 12), 0x33);
    EXPECT_EQ(lock[14], 2);
    EXPECT_EQ(lock[15], 0x81);
    // The 32-bit lock parameter is split into two words, low word 0xCCDD at 16 and high word
    // 0xAABB at 18; LockParameter joins them again.
    EXPECT_EQ(GetU16(lock, 16), 0xCCDD);
    EXPECT_EQ(GetU16(lock, 18), 0xAABB);
    EXPECT_EQ(LockParameter(DecodeRemoteHeader(std::span<const uint8_t>(lock).first<REMOTE_HEADER_SIZE>())),
              0xAABBCCDDu);
    for (uint16_t type : {RF_CLOSE, RF_NODECNT, RF_SERVER}) {
        auto p = BuildSessionPacket(type, 7);
        EXPECT_EQ(p.size(), 57u);
        EXPECT_EQ(GetU16(p, 4), type);
        EXPECT_EQ(GetU16(p, 12), 7);
    }
}

// A firmware request packet with a body of class/service and the given total size.
std::vector<uint8_t> FirmwarePacket(uint8_t requestClass, uint16_t service, size_t total, uint16_t bodyLength = 64) {
    std::vector<uint8_t> p(total, 0);
    PutU16(p, 0, static_cast<uint16_t>(total));
    PutU16(p, 2, REMOTE_MAGIC);
    PutU16(p, 4, RF_REQUEST);
    PutU16(p, 32, REQ_FIRMWARE);
    p[35] = requestClass;
    PutU16(p, 44, bodyLength);
    // The service word sits at body bytes 8 and 9, so it needs 66 bytes; a shorter packet would be
    // written past its end.
    if (total >= 56 + 10) PutU16(p, 56 + 8, service);
    return p;
}

TEST(RemotePacket, BlockPlacesFollowFromTheRequestNeverFromClaimedOffsets) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        // The layout lists data length, the lengths of blocks 1 and 2, the packet offsets of their
        // pointer fields, and whether the request is supported. An empty optional means the packet
        // is refused.
        std::optional<RequestLayout> layout;
    };
    std::vector<Case> cases;
    {
        auto p = FirmwarePacket(CLASS_FIRMWARE, SVC_FIRMWARE_REQUEST, 57 + 64 + 84);
        PutU16(p, 56 + 10, 84);
        PutU16(p, 28, 3);  // claimed offsets are ignored
        PutU16(p, 30, 999);
        PutU16(p, 26, 1);
        cases.push_back({"service 5", p, RequestLayout{64, 84, 0, 76, 0, true}});
    }
    {
        auto p = FirmwarePacket(CLASS_FIRMWARE, SVC_READ_BLOCKS, 57 + 64 + 1024);
        // The block length comes from the count at body byte 16: 2 * 512 = 1024 bytes, ending at
        // 56 + 64 + 1024 = 1144 of 1145.
        PutU32(p, 56 + 16, 2);
        cases.push_back({"two blocks read", p, RequestLayout{64, 1024, 0, 76, 0, true}});
        PutU32(p, 56 + 16, 3);
        cases.push_back({"three blocks do not fit", p, std::nullopt});
        PutU32(p, 56 + 16, 0x00800001);  // 32-bit arithmetic would wrap to 512
        cases.push_back({"a count that wraps in 32 bits", p, std::nullopt});
    }
    {
        auto p = FirmwarePacket(CLASS_RAW_COMMAND, 2, 57 + 64 + 10 + 20);
        PutU32(p, 56 + 28, 10);
        PutU32(p, 56 + 52, 20);
        cases.push_back({"raw command", p, RequestLayout{64, 10, 20, 80, 112, true}});
        // Added in 32 bits, 130 + 0xFFFFFFFF would come out as 129 and seem to fit.
        PutU32(p, 56 + 52, 0xFFFFFFFF);
        cases.push_back({"raw command block 2 beyond", p, std::nullopt});
    }
    cases.push_back({"body shorter than 64", FirmwarePacket(CLASS_FIRMWARE, 5, 200, 63), std::nullopt});
    cases.push_back({"body beyond the packet", FirmwarePacket(CLASS_FIRMWARE, 5, 100), std::nullopt});
    {
        // An unsupported service still yields a layout, with supported false, so it can be told
        // apart from a malformed packet.
        auto p = FirmwarePacket(CLASS_FIRMWARE, 4, 57 + 64);
        cases.push_back({"service 4 has no blocks", p, RequestLayout{64, 0, 0, 0, 0, false}});
    }
    {
        std::vector<uint8_t> p(57 + 294, 0);
        // Length and magic stay zero here, so the layout must not depend on them.
        PutU16(p, 32, REQ_READ_EVENT);
        PutU16(p, 44, 294);
        cases.push_back({"event read", p, RequestLayout{294, 0, 0, 0, 0, true}});
        // The packet has 351 bytes and the data would end at 56 + 296 = 352.
        PutU16(p, 44, 296);
        cases.push_back({"event read past the end", p, std::nullopt});
        PutU16(p, 44, 0xFFFF);
        cases.push_back({"data length 0xFFFF", p, std::nullopt});
    }
    for (const auto& c : cases) {
        auto got = LayoutOfRequest(c.packet);
        ASSERT_EQ(got.has_value(), c.layout.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->dataLength, c.layout->dataLength) << c.what;
        EXPECT_EQ(got->block1Length, c.layout->block1Length) << c.what;
        EXPECT_EQ(got->block2Length, c.layout->block2Length) << c.what;
        EXPECT_EQ(got->block1Field, c.layout->block1Field) << c.what;
        EXPECT_EQ(got->block2Field, c.layout->block2Field) << c.what;
        EXPECT_EQ(got->supported, c.layout->supported) << c.what;
    }
}

TEST(RemotePacket, ClientPackingOfRequests) {
    FirmwareRequest body = FirmwareRequest::ForFirmware(7, 4, 0x28, ADDRESS_CONTROLLER);
    std::vector<uint8_t> block(4, 0xAB);
    RequestRecord r = FirmwareRecord(CLASS_FIRMWARE, ACCESS_READ, body.Span(), block);
    std::vector<uint8_t> p;
    ASSERT_EQ(BuildRequestPacket(0x12, 3, r, p), RESULT_OK);
    ASSERT_EQ(p.size(), 57u + 64u + 4u);
    EXPECT_EQ(GetU16(p, 12), 0x12);
    EXPECT_EQ(p[14], 3);
    EXPECT_EQ(p[15], ACCESS_READ);
    EXPECT_EQ(GetU16(p, 26), 4);
    EXPECT_EQ(GetU16(p, 28), 76);
    EXPECT_EQ(GetU16(p, 30), 0);
    // Block 1 starts right after the 64-byte body, at 56 + 64 = 120, and offset 76 is body byte
    // 20.
    EXPECT_EQ(GetU32(p, 76), 120u);  // the body's pointer field names block 1
    EXPECT_EQ(GetU32(p, 56 + 12), 0x28u);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 120, p.begin() + 124), block);

    // In the last row 126 * 512 is already 0xFC00 bytes, so header and body push the packet above
    // that limit.
    struct Refused {
        const char* what;
        uint16_t command;
        uint8_t requestClass;
        uint16_t service;
        uint32_t count;
    } refused[] = {{"command 4", REQ_DRIVER_FLAG, 0, 0, 0},
                   {"command 0x16", 0x16, 0, 0, 0},
                   {"lock travels as RF_LOCK", REQ_LOCK, 0, 0, 0},
                   {"service 4", REQ_FIRMWARE, CLASS_FIRMWARE, 4, 0},
                   {"class 7", REQ_FIRMWARE, 7, 5, 0},
                   {"beyond 0xFC00", REQ_FIRMWARE, CLASS_FIRMWARE, SVC_WRITE_BLOCKS, 126}};
    for (const auto& c : refused) {
        FirmwareRequest b;
        b.SetService(c.service);
        PutU32(b.Span(), 16, c.count);
        std::vector<uint8_t> big(c.count * 512);
        RequestRecord q;
        q.command = c.command;
        q.requestClass = c.requestClass;
        q.dataLength = c.command == REQ_FIRMWARE ? 64 : 0;
        q.data = b.Span();
        q.block1 = big;
        EXPECT_EQ(BuildRequestPacket(1, 0, q, p), RC_TRANSPORT_NOT_SUPPORTED) << c.what;
    }
    // A firmware body shorter than its 64 bytes is refused, in either direction.
    FirmwareRequest shortBody = FirmwareRequest::ForFirmware(0, 4, 0x28, ADDRESS_CONTROLLER);
    std::vector<uint8_t> four(4);
    RequestRecord cut = FirmwareRecord(CLASS_FIRMWARE, ACCESS_READ, shortBody.Span().first(10), four);
    EXPECT_EQ(BuildRequestPacket(1, 0, cut, p), RC_TRANSPORT_NOT_SUPPORTED);
    // The reply has the length that a 10-byte body and a 4-byte block would give, so its size
    // alone does not explain the refusal.
    EXPECT_FALSE(CopyRequestReply(std::vector<uint8_t>(57 + 10 + 4), cut));
    // 125 blocks fit: 57 + 64 + 64000 bytes.
    FirmwareRequest b = FirmwareRequest::ForBlocks(SVC_WRITE_BLOCKS, 0, 0, 125);
    std::vector<uint8_t> blocks(125 * 512);
    RequestRecord q = FirmwareRecord(CLASS_FIRMWARE, ACCESS_CHANGE, b.Span(), blocks);
    EXPECT_EQ(BuildRequestPacket(1, 0, q, p), RESULT_OK);
    EXPECT_EQ(p.size(), 57u + 64u + 64000u);
}

TEST(RemotePacket, AReplyComesBackIntoTheCallersRecordAndBuffers) {
    FirmwareRequest body = FirmwareRequest::ForFirmware(0, 8, 0x16, ADDRESS_CONTROLLER);
    std::vector<uint8_t> block(8, 0);
    RequestRecord r = FirmwareRecord(CLASS_FIRMWARE, ACCESS_READ, body.Span(), block);
    std::vector<uint8_t> p;
    ASSERT_EQ(BuildRequestPacket(5, 0, r, p), RESULT_OK);
    // What a server sends back: answers in the block, the parameter and the body's bytes.
    std::vector<uint8_t> reply = p;
    PutU32(reply, 36, 0xCAFE);
    for (size_t i = 0; i < 8; ++i) reply[120 + i] = static_cast<uint8_t>(i + 1);
    // The server's value in the pointer field must not reach the caller, although byte 40 of the
    // same body must.
    PutU32(reply, 56 + 20, 0x11111111);
    reply[56 + 40] = 0x77;
    ASSERT_TRUE(CopyRequestReply(reply, r));
    EXPECT_EQ(r.parameter, 0xCAFEu);
    EXPECT_EQ(block, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(GetU32(body.Span(), 20), 0u);  // the caller's pointer field
    EXPECT_EQ(body.bytes[40], 0x77);
    // A reply of another length copies nothing.
    reply.push_back(0);
    // The marker value would reveal a partial copy. The reply is first one byte too long and then,
    // after the resize, one byte too short.
    r.parameter = 1;
    EXPECT_FALSE(CopyRequestReply(reply, r));
    EXPECT_EQ(r.parameter, 1u);
    reply.resize(reply.size() - 2);
    EXPECT_FALSE(CopyRequestReply(reply, r));
}

}  // namespace
}  // namespace ctrlaccess
