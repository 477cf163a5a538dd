// Composite requests against a scripted firmware: channel and device address resolution,
// member locations, counts that the firmware reports, and the record unpacking of each
// firmware generation.

#include "access/composite_requests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "access/format_disk.h"
#include "recording_transport.h"
#include "sim_fixture.h"

namespace ctrlaccess {
namespace {

using testing::RecordedRequest;
using testing::RecordingTransport;

// These two differ from 0x0200FFFF, the result the composite functions give for their own
// refusals, so a test can tell which side said no.
constexpr ResultCode kUnknownOperation = 0x0100FFFD;
constexpr ResultCode kUnknownDevice = 0x0100FFFE;

// The low 16 bits of `address` are zero in these tests, leaving room for a device entry.
// `positions` is what the firmware claims and need not match the number of devices, which lets a
// test report an absurd count.
struct FakeChannel {
    uint32_t address;
    uint8_t firmwareChannel;
    uint32_t positions;
    std::vector<uint32_t> devices;
    uint16_t further = 0;
};

// Answers the firmware requests the composite functions send, from a small model.
struct FakeFirmware {
    bool description = true;
    uint8_t descriptionCount = 2;
    std::vector<FakeChannel> channels;  // by the caller's channel number
    std::vector<FakeChannel> hidden;    // answer heads and lists but are not described
    uint32_t fallbackAnswering = 0;     // heads at 0x2FFFF answer channels below this
    uint32_t version = 0x0221;
    std::array<uint8_t, 57> logicalDrive{};
    std::vector<uint32_t> members;
    std::array<uint8_t, 112> deviceParameters{};
    uint32_t driveCount = 0;

    // Requests to a channel carry its address with the low word set to 0xFFFF, so 0x00050000 is
    // found as 0x0005FFFF. The firmware's channel number must match as well, so a request that
    // sends the caller's number 1 where 7 belongs finds nothing.
    const FakeChannel* At(uint32_t address, uint32_t firmwareChannel) const {
        for (const auto* list : {&channels, &hidden})
            for (const FakeChannel& c : *list)
                if ((c.address | 0xFFFF) == address && c.firmwareChannel == firmwareChannel) return &c;
        return nullptr;
    }

    // Picks the answer by sub-opcode and writes it into the request's data block. A sub-opcode
    // without a case succeeds and leaves the block as sent, which is enough for tests that look
    // only at the request.
    ResultCode Answer(RequestRecord& r) {
        const FirmwareRequest body = FirmwareRequest::FromBytes(r.data);
        const uint32_t address = body.Address();
        std::span<uint8_t> d = r.block1;
        switch (body.SubOpcode()) {
            case 0x5D: {
                if (!description) return kUnknownOperation;
                // The count goes into the head every time. Byte 4 says whether an entry is wanted
                // too, and byte 5 names the caller's channel it is for.
                d[7] = descriptionCount;
                if (d[4] == 0) return 0;
                if (d[5] >= channels.size()) return kUnknownDevice;
                const FakeChannel& c = channels[d[5]];
                PutU32(d, 12, c.address);
                // 0x44 and 0x6666 are marks without further use here;
                // ChannelWithoutDescriptionFallsBack checks that they arrive in the ChannelEntry.
                d[16] = 0x44;
                d[17] = c.firmwareChannel;
                PutU16(d, 18, 0x6666);
                return 0;
            }
            case 0x20000005: {
                const uint32_t ch = GetU32(d, 0);
                if (const FakeChannel* c = At(address, ch)) {
                    PutU32(d, 4, c->positions);
                    PutU16(d, 8, c->further);
                    return 0;
                }
                // For counting channels without a description: with a value of 2, channels 0 and 1
                // answer and channel 2 is the first to fail. No position count is written.
                if (address == 0x2FFFF && ch < fallbackAnswering) return 0;
                return kUnknownDevice;
            }
            case 0x20000006: {
                const FakeChannel* c = At(address, GetU32(d, 0));
                // The block must have the exact size, eight bytes plus four per position: 20 bytes
                // for three positions. A caller that sizes it otherwise gets an error and no list.
                if (!c || d.size() != c->positions * 4 + 8) return kUnknownDevice;
                size_t first = 4;
                // From 0x0107 on, the caller must repeat the position count in the second word and
                // the entries start at byte 8. Version 0x0106 has them at byte 4 and the second
                // word is not looked at.
                if (version != 0x106) {
                    if (GetU32(d, 4) != c->positions) return kUnknownDevice;
                    first = 8;
                }
                for (size_t t = 0; t < c->devices.size(); ++t) PutU32(d, first + 4 * t, c->devices[t]);
                return 0;
            }
            case 0x4: PutU32(d, 0, version); return 0;
            case 0x7: std::copy(logicalDrive.begin(), logicalDrive.end(), d.begin()); return 0;
            case 0x80000005:
                // Each member is a pair of a number and an address, eight bytes together. The loop
                // stops at the end of the block or of the member list, whichever comes first.
                for (size_t i = 0; i < members.size() && 8 * i + 8 <= d.size(); ++i) {
                    PutU32(d, 8 * i, 0x1000 + static_cast<uint32_t>(i));
                    PutU32(d, 8 * i + 4, members[i]);
                }
                return 0;
            case 0x20000000: std::copy(deviceParameters.begin(), deviceParameters.end(), d.begin()); return 0;
            case 0x1: PutU32(d, 0, driveCount); return 0;
            case 0x2:
                // Fills whatever room was sent, not `driveCount` numbers, so the test sees from
                // the block size how many were asked for.
                for (size_t i = 0; 4 * i + 4 <= d.size(); ++i) PutU32(d, 4 * i, 100 + static_cast<uint32_t>(i));
                return 0;
            case 0x2000003E:
                d[0] = 0x99;  // the firmware writes its own channel number back
                d[1] = 0x55;
                return 0;
            default: return 0;
        }
    }
};

class CompositeTest : public testing::SimFixture {
protected:
    void SetUp() override {
        Seed("default");
        ASSERT_EQ(AccessInit(0), 0);
        ASSERT_EQ(RecordingTransport::Install(), RESULT_OK);
        // Caller's channel 0 is the firmware's channel 3 and channel 1 its channel 7. No number
        // means the same on both sides, so a missing translation shows at once.
        fw_.channels = {
            {0x00010000, 3, 2, {0x10, 0x11}, 0x0A0A},
            {0x00050000, 7, 3, {0x0300, 0x0401, 0x0502}, 0x0B0B},
        };
        // The handler is set last, so the requests AccessInit sends during setup do not reach fw_.
        RecordingTransport::SetHandler([this](uint16_t, RequestRecord& r) { return fw_.Answer(r); });
    }
    void TearDown() override {
        // The handler holds `this`, so it must be gone before the fixture and its fw_ are
        // destroyed.
        RecordingTransport::SetHandler(nullptr);
        SimFixture::TearDown();
    }
    // Returns copies in the order of sending, which stay valid after Forget. The command is
    // checked first, because only a firmware request has a body to take a sub-opcode from.
    static std::vector<RecordedRequest> Sent(uint32_t subOpcode) {
        std::vector<RecordedRequest> out;
        for (const auto& r : RecordingTransport::Requests())
            if (r.record.command == REQ_FIRMWARE && r.body.SubOpcode() == subOpcode) out.push_back(r);
        return out;
    }
    static void Forget() { RecordingTransport::Requests().clear(); }

    FakeFirmware fw_;
};

TEST_F(CompositeTest, ResolvesThroughTheChannelEntryAndDeviceList) {
    // `headWord2` is the second word of the list request: the position count 3 for the newer
    // versions and 0 for 0x0106.
    struct Case {
        uint32_t version;
        uint32_t headWord2;
    };
    for (const Case c : {Case{0x0221, 3}, Case{0x0107, 3}, Case{0x0106, 0}}) {
        SCOPED_TRACE(c.version);
        fw_.version = c.version;
        Forget();
        ResolvedDevice device;
        ASSERT_EQ(ResolveDeviceAddress(DeviceLocation{0, 0x1234, 1, 2}, device), RESULT_OK);
        EXPECT_EQ(device.deviceEntry, 0x0502u);
        EXPECT_EQ(device.channelAddress, 0x00050000u);
        // Channel address 0x00050000 and the entry 0x0502 at position 2 make 0x00050502.
        EXPECT_EQ(device.Address(), 0x00050502u);

        const auto heads = Sent(0x20000005);
        // One head and one list are enough: the channel entry already tells which channel to ask,
        // so no other channel may be searched.
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].body.Address(), 0x0005FFFFu);
        EXPECT_EQ(GetU32(heads[0].block1, 0), 7u) << "the firmware's channel number";
        const auto lists = Sent(0x20000006);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].block1.size(), 3u * 4 + 8);
        EXPECT_EQ(GetU32(lists[0].block1, 0), 7u);
        EXPECT_EQ(GetU32(lists[0].block1, 4), c.headWord2);
    }

    // A target at or past the number of positions.
    for (uint16_t target : {uint16_t{3}, uint16_t{0xFFFF}}) {
        Forget();
        ResolvedDevice device;
        EXPECT_EQ(ResolveDeviceAddress(DeviceLocation{0, 0, 1, target}, device), 0x0200FFFFu);
        // The head alone shows that only targets 0 to 2 exist, so the list must not even be
        // requested.
        EXPECT_TRUE(Sent(0x20000006).empty());
    }
}

TEST_F(CompositeTest, DeviceRequestsGoToTheResolvedAddress) {
    // Each function resolves the location and then sends its own sub-opcode. `parameter` is what
    // the firmware body must carry: the location's 0x1234, or 0 for the two functions that do not
    // pass it on.
    struct Case {
        const char* name;
        ResultCode (*call)(const DeviceLocation&);
        uint32_t subOpcode;
        uint32_t parameter;
    };
    const Case cases[] = {
        {"StopSurfaceCheck", &StopSurfaceCheck, 0x20000018, 0x1234},
        {"StartSurfaceCheck", &StartSurfaceCheck, 0x20000013, 0x1234},
        {"RunDeviceOp08", &RunDeviceOp08, 0x20000008, 0x1234},
        {"LockDisk", &LockDisk, 0x2000000E, 0},
        {"UnlockDisk", &UnlockDisk, 0x2000000D, 0},
    };
    for (const Case& c : cases) {
        Forget();
        EXPECT_EQ(c.call(DeviceLocation{0, 0x1234, 0, 1}), RESULT_OK) << c.name;
        const auto sent = Sent(c.subOpcode);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].body.Address(), 0x00010011u) << c.name;
        EXPECT_EQ(sent[0].body.Parameter(), c.parameter) << c.name;
        // Channel 0 has two positions, so target 2 is the first one that does not exist. The
        // resolution's error must come back and the operation itself must not go out.
        Forget();
        EXPECT_EQ(c.call(DeviceLocation{0, 0x1234, 0, 2}), 0x0200FFFFu) << c.name;
        EXPECT_TRUE(Sent(c.subOpcode).empty()) << c.name;
    }
    // This one also takes an output buffer, so it does not fit the function pointer of the table
    // above. Position 0 of channel 1 holds entry 0x0300.
    std::array<uint8_t, 8> eight{};
    Forget();
    EXPECT_EQ(ReadDeviceOp15(DeviceLocation{0, 0x77, 1, 0}, eight), RESULT_OK);
    ASSERT_EQ(Sent(0x20000015).size(), 1u);
    EXPECT_EQ(Sent(0x20000015)[0].body.Address(), 0x00050300u);
    EXPECT_EQ(Sent(0x20000015)[0].body.Parameter(), 0x77u);
}

TEST_F(CompositeTest, FormatDiskSendsItsByteToTheResolvedAddressOrNothing) {
    // Both values are sent, so the check on the block proves that the caller's byte goes out
    // unchanged and is not a constant.
    for (uint8_t flag : {uint8_t{0}, uint8_t{1}}) {
        Forget();
        uint8_t data = flag;
        EXPECT_EQ(FormatDisk(DeviceLocation{0, 0x1234, 1, 1}, data), RESULT_OK);
        const auto sent = Sent(SUB_FORMAT_DISK);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].record.requestClass, CLASS_FIRMWARE);
        EXPECT_EQ(sent[0].record.access, ACCESS_CHANGE);
        EXPECT_EQ(sent[0].body.Service(), 5u);
        EXPECT_EQ(sent[0].body.Address(), 0x00050401u);
        EXPECT_EQ(sent[0].body.Parameter(), 0u) << "the location's parameter is not passed on";
        EXPECT_EQ(sent[0].body.DataLength(), 1u);
        ASSERT_EQ(sent[0].block1.size(), 1u);
        EXPECT_EQ(sent[0].block1[0], flag);
    }
    // An unresolvable location returns the resolution's code and sends no format.
    for (const DeviceLocation& where : {DeviceLocation{0, 0, 1, 3}, DeviceLocation{0, 0, 5, 0}}) {
        Forget();
        uint8_t data = 1;
        ResolvedDevice device;
        // The code is taken from the resolution itself, so the test holds for both causes, a
        // position past the end of channel 1 and a channel that is not described, without fixing
        // either number.
        const ResultCode resolution = ResolveDeviceAddress(where, device);
        ASSERT_NE(resolution, RESULT_OK);
        Forget();
        EXPECT_EQ(FormatDisk(where, data), resolution);
        EXPECT_TRUE(Sent(SUB_FORMAT_DISK).empty());
    }
}

TEST_F(CompositeTest, ChannelWithoutDescriptionFallsBack) {
    // Without a description the entry is made up: address 0x20000, the caller's number as the
    // firmware's channel, and zeros. The hidden channel therefore has firmware number 4, equal to
    // the caller's, and device 1 resolves to 0x20000 plus 0x21.
    fw_.description = false;
    fw_.hidden = {{0x20000, 4, 2, {0x20, 0x21}}};
    EXPECT_EQ(ReadChannelAddress(0, 4), (ChannelEntry{0x20000, 0, 4, 0}));
    ResolvedDevice device;
    ASSERT_EQ(ResolveDeviceAddress(DeviceLocation{0, 0, 4, 1}, device), RESULT_OK);
    EXPECT_EQ(device.Address(), 0x00020021u);

    fw_.description = true;
    EXPECT_EQ(ReadChannelAddress(0, 1), (ChannelEntry{0x00050000, 0x44, 7, 0x6666}));
    const auto sent = Sent(0x5D);
    // The request as sent, 20 bytes. Byte 4 asks for an entry and byte 5 is the caller's channel;
    // the entry's part from byte 12 on goes out as zeros and is filled by the answer.
    EXPECT_EQ(sent.back().block1,
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 1, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// With a description the count comes from its head and no channel is asked. Without one, channels
// are asked at 0x2FFFF from 0 upwards until one fails.
TEST_F(CompositeTest, ChannelCountFromTheHeadOrByCounting) {
    struct Case {
        const char* what;
        bool description;
        uint8_t headCount;
        uint32_t answering;
        ResultCode rc;
        uint16_t count;
        size_t heads;
    };
    // Six is the most accepted: a head that says 7 is refused, and counting stops after six
    // answers without asking a seventh. Counting two takes three requests, as the third one fails
    // and ends it. If channel 0 already fails, the firmware's own result is returned and not a
    // count of 0.
    const Case cases[] = {
        {"head", true, 3, 0, 0, 3, 0},
        {"head with none", true, 0, 0, 0, 0, 0},
        {"head with the most", true, 6, 0, 0, 6, 0},
        {"head beyond the most", true, 7, 0, 0x0200FFFF, 99, 0},
        {"head absurd", true, 255, 0, 0x0200FFFF, 99, 0},
        {"counting two", false, 0, 2, 0, 2, 3},
        {"counting stops at the most", false, 0, 1000, 0, 6, 6},
        {"not even channel 0", false, 0, 0, kUnknownDevice, 99, 1},
    };
    for (const Case& c : cases) {
        fw_.description = c.description;
        fw_.descriptionCount = c.headCount;
        fw_.fallbackAnswering = c.answering;
        Forget();
        // 99 is no valid count, so finding it again proves that a failure leaves the output alone.
        uint16_t count = 99;
        EXPECT_EQ(ReadChannelCount(0, count), c.rc) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        const auto heads = Sent(0x20000005);
        EXPECT_EQ(heads.size(), c.heads) << c.what;
        for (size_t i = 0; i < heads.size(); ++i) {
            EXPECT_EQ(heads[i].body.Address(), 0x2FFFFu);
            EXPECT_EQ(GetU32(heads[i].block1, 0), i);
        }
    }
}

TEST_F(CompositeTest, ChannelRequestsSeeTheFirmwareChannelAndGiveTheCallersBack) {
    std::array<uint8_t, 20> info{};
    // Byte 0 carries the caller's channel. It must go out as 7, and although the fake answers with
    // 0x99 there, the caller must find its own 1 again, while byte 1 keeps the answer.
    info[0] = 1;
    EXPECT_EQ(ReadChannelInfo(0, info), RESULT_OK);
    const auto sent = Sent(0x2000003E);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].block1[0], 7);
    EXPECT_EQ(sent[0].body.Address(), 0x0005FFFFu);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], 0x55);

    // The same for channel 0, which the firmware knows as 3; the address comes from the same
    // channel entry.
    std::array<uint8_t, 4> probe = {0, 9, 9, 9};
    EXPECT_EQ(RescanDeviceId(0, probe), RESULT_OK);
    EXPECT_EQ(Sent(0x20000014).back().block1[0], 3);
    EXPECT_EQ(Sent(0x20000014).back().body.Address(), 0x0001FFFFu);
    EXPECT_EQ(probe[0], 0);

    std::vector<uint8_t> op54(30, 0);
    // Here the channel number sits at byte 24, so the block needs at least 25 bytes. The 24-byte
    // block below ends just before it and is refused.
    op54[24] = 1;
    EXPECT_EQ(ReadDeviceOp54(0, op54), RESULT_OK);
    EXPECT_EQ(Sent(0x20000054).back().body.Address(), 0x0005FFFFu);
    EXPECT_EQ(Sent(0x20000054).back().body.DataLength(), 30);
    std::vector<uint8_t> shortOp54(24, 0);
    EXPECT_EQ(ReadDeviceOp54(0, shortOp54), 0x0200FFFFu);
}

TEST_F(CompositeTest, ChannelDeviceCountsNeedRoomForEveryChannel) {
    // Two channels at four bytes each need eight bytes. The ninth shows that nothing is written
    // past them.
    std::array<uint8_t, 9> out;
    out.fill(0xEE);
    EXPECT_EQ(ReadChannelDeviceCounts(0, out), RESULT_OK);
    // Per channel the position count and then the `further` word, both low byte first: 2 and
    // 0x0A0A, then 3 and 0x0B0B.
    EXPECT_EQ(out, (std::array<uint8_t, 9>{2, 0, 0x0A, 0x0A, 3, 0, 0x0B, 0x0B, 0xEE}));
    std::array<uint8_t, 7> small;
    small.fill(0xEE);
    EXPECT_EQ(ReadChannelDeviceCounts(0, small), 0x0200FFFFu);
    // Channel 0 alone would have fitted into seven bytes, but the output is all or nothing.
    EXPECT_EQ(small, (std::array<uint8_t, 7>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(CompositeTest, AbsurdPositionCountsAreRefusedBeforeAnyList) {
    // Target 5 is below this count, so the comparison with the target alone would let it pass. In
    // 32 bits, four bytes per position plus eight would wrap to a list of 4 bytes, so the count
    // has to be limited before a size is made from it.
    fw_.channels[1].positions = 0xFFFFFFFF;
    Forget();
    ResolvedDevice device;
    EXPECT_EQ(ResolveDeviceAddress(DeviceLocation{0, 0, 1, 5}, device), 0x0200FFFFu);
    EXPECT_TRUE(Sent(0x20000006).empty());
    uint16_t channel = 0;
    uint16_t target = 0;
    // The search for a member reads the same heads, so it must stop at the same limit.
    EXPECT_EQ(ReadMemberLocation(0, 0x00050401, channel, target), 0x0200FFFFu);
}

TEST_F(CompositeTest, MemberLocations) {
    struct Case {
        uint32_t member;
        ResultCode rc;
        uint16_t channel;
        uint16_t target;
    };
    // The upper half of a member selects the channel and the lower half the device: 0x00050401 is
    // channel 1, where 0x0401 is at position 1. Both halves must match on the same channel, and 77
    // and 88 must survive a miss.
    const Case cases[] = {
        {0x00050401, 0, 1, 1},
        {0x00010010, 0, 0, 0},
        {0x00050502, 0, 1, 2},
        {0x00050999, 0x0200FFFF, 77, 88},  // right channel, no such device
        {0x00090401, 0x0200FFFF, 77, 88},  // a device entry of channel 1 on no channel's address
    };
    for (const Case& c : cases) {
        uint16_t channel = 77;
        uint16_t target = 88;
        EXPECT_EQ(ReadMemberLocation(0, c.member, channel, target), c.rc) << std::hex << c.member;
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(target, c.target);
    }
}

TEST_F(CompositeTest, LogicalDriveMemberLocationsAreBoundedByTheCallersRoom) {
    // `countAt` is where the firmware's record holds the member count, byte 20 in version 0x0106
    // and byte 32 later. `listRead` tells whether the member list may be requested at all.
    struct Case {
        uint32_t version;
        size_t countAt;
        uint32_t count;
        size_t room;
        ResultCode rc;
        bool listRead;
    };
    // A member needs six bytes, so two need 12: 12 is enough, 11 is refused before the list is
    // read, and so is the absurd count. No members need no room and succeed with an empty output.
    const Case cases[] = {
        {0x0221, 32, 2, 12, 0, true},
        {0x0106, 20, 2, 12, 0, true},
        {0x0221, 32, 2, 11, 0x0200FFFF, false},
        {0x0221, 32, 0xFFFFFFFF, 1 << 16, 0x0200FFFF, false},
        {0x0221, 32, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        fw_.version = c.version;
        fw_.logicalDrive.fill(0);
        PutU32(fw_.logicalDrive, c.countAt, c.count);
        fw_.members = {0x00050502, 0x00010011};
        Forget();
        std::vector<uint8_t> out(c.room, 0xEE);
        EXPECT_EQ(ReadLogicalDriveMemberLocations(0, 9, out), c.rc) << c.count << " in " << c.room;
        EXPECT_EQ(Sent(0x80000005).size(), c.listRead ? 1u : 0u);
        ASSERT_FALSE(Sent(0x7).empty());
        EXPECT_EQ(Sent(0x7)[0].body.Address(), 9u) << "the drive number in the address word";
        if (c.rc == RESULT_OK && c.count == 2) {
            // 0x00050502 gives controller 0, channel 1, position 2, and 0x00010011 gives
            // controller 0, channel 0, position 1.
            EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 1, 0}));
        } else if (c.rc != RESULT_OK) {
            // A refusal must not leave a part of the list behind.
            EXPECT_EQ(out, std::vector<uint8_t>(c.room, 0xEE));
        }
    }
    // A member the channels do not have.
    fw_.version = 0x0221;
    PutU32(fw_.logicalDrive, 32, 1);
    // No channel has address 0x00070000. Count and room are in order here, so the error comes from
    // the lookup of the member itself.
    fw_.members = {0x00070001};
    std::vector<uint8_t> out(6, 0xEE);
    EXPECT_EQ(ReadLogicalDriveMemberLocations(0, 9, out), 0x0200FFFFu);
}

TEST_F(CompositeTest, BuildLogicalDriveResolvesEveryDevice) {
    // Each device is a number, a channel and a position. They resolve to 0x00050300 and 0x00010011
    // in the caller's order, which the block has to keep.
    const BuildDevice devices[] = {{0x11, 1, 0}, {0x22, 0, 1}};
    EXPECT_EQ(BuildLogicalDrive(0, 5, 3, devices), RESULT_OK);
    const auto sent = Sent(0xE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body.Address(), 0xFFFFu);
    EXPECT_EQ(sent[0].body.Parameter(), 0u);
    // Twelve bytes of head and eight per device make 28. The head holds the 5, the number of
    // devices and the 3 shifted left by 12, which is 12288; then each device's number is followed
    // by its resolved address.
    std::vector<uint8_t> expected(28, 0);
    PutU32(expected, 0, 5);
    PutU32(expected, 4, 2);
    PutU32(expected, 8, 3 << 12);
    PutU32(expected, 12, 0x11);
    PutU32(expected, 16, 0x00050300);
    PutU32(expected, 20, 0x22);
    PutU32(expected, 24, 0x00010011);
    EXPECT_EQ(sent[0].block1, expected);

    Forget();
    // The first device resolves and the second, at position 2 of a channel with two, does not. One
    // failure drops the whole request, so no drive is built from part of the list.
    const BuildDevice bad[] = {{0x11, 1, 0}, {0x22, 0, 2}};
    EXPECT_EQ(BuildLogicalDrive(0, 5, 3, bad), 0x0200FFFFu);
    EXPECT_TRUE(Sent(0xE).empty());
}

TEST_F(CompositeTest, DriveNumbersAreBoundedByTheCallersRoom) {
    struct Case {
        uint32_t count;
        size_t room;
        ResultCode rc;
    };
    // The count may equal the room or be smaller; 3 into 2 places is refused, and so is a count
    // far beyond any room.
    for (const Case c : {Case{3, 3, 0}, Case{3, 8, 0}, Case{3, 2, 0x0200FFFF}, Case{0xFFFFFFFF, 64, 0x0200FFFF}}) {
        fw_.driveCount = c.count;
        Forget();
        std::vector<uint32_t> numbers(c.room, 7);
        size_t count = 99;
        EXPECT_EQ(ReadDriveNumbers(0, numbers, count), c.rc) << c.count << " in " << c.room;
        if (c.rc == RESULT_OK) {
            EXPECT_EQ(count, 3u);
            EXPECT_EQ(std::vector<uint32_t>(numbers.begin(), numbers.begin() + 3),
                      (std::vector<uint32_t>{100, 101, 102}));
            // The request is sized by the count, three numbers of four bytes, even when the caller
            // has room for eight.
            EXPECT_EQ(Sent(0x2)[0].block1.size(), 12u);
        } else {
            // The refusal comes after the count and before the list, with the caller's count left
            // as it was.
            EXPECT_EQ(count, 99u);
            EXPECT_TRUE(Sent(0x2).empty());
        }
    }
}

// One target field of an unpacked record and where it comes from.
struct Field {
    size_t target;
    size_t width;
    // Copy takes the same width from the source, Shift12 the u32 there shifted right by 12, and
    // NotWritten has no source: the fill of the output must still be there.
    enum Kind { Copy, Constant, Shift12, NotWritten } kind;
    uint32_t from;  // source offset, or the constant
};

uint32_t Read(std::span<const uint8_t> b, size_t at, size_t width) {
    return width == 4 ? GetU32(b, at) : width == 2 ? GetU16(b, at) : b[at];
}

// The caller must fill `out` with 0xEE before the unpacking, since NotWritten is recognised by
// that value.
void ExpectFields(std::span<const uint8_t> source, std::span<const uint8_t> out, const std::vector<Field>& fields) {
    for (const Field& f : fields) {
        SCOPED_TRACE(f.target);
        switch (f.kind) {
            case Field::Copy: EXPECT_EQ(Read(out, f.target, f.width), Read(source, f.from, f.width)); break;
            case Field::Constant: EXPECT_EQ(Read(out, f.target, f.width), f.from); break;
            // Source bytes 40 to 43 are 0xD8 to 0xDB, so the u32 is 0xDBDAD9D8; shifted right by
            // 12 and cut to 16 bits it gives 0xBDAD.
            case Field::Shift12: EXPECT_EQ(Read(out, f.target, 2), (GetU32(source, f.from) >> 12) & 0xFFFF); break;
            case Field::NotWritten:
                // Checked byte by byte, so that a field of any width can stand for a whole gap.
                for (size_t i = 0; i < f.width; ++i) EXPECT_EQ(out[f.target + i], 0xEE);
                break;
        }
    }
}

TEST(RecordUnpackTest, LogicalDriveRecordOfEachGeneration) {
    std::array<uint8_t, 57> source;
    // The values run from 0xB0 to 0xE8 and so never equal the fill 0xEE; a copied byte cannot pass
    // for an untouched one.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0xB0 + i);  // every byte differs
    // Several fields move: source byte 56 lands at 23 and source byte 23 at 50. The member count,
    // a u32 at source 32, keeps only its low 16 bits at 36.
    const std::vector<Field> newest = {
        {0, 4, Field::Copy, 0},   {4, 4, Field::Copy, 4},   {8, 4, Field::Copy, 8},   {12, 4, Field::Copy, 12},
        {16, 4, Field::Copy, 16}, {20, 1, Field::Copy, 20}, {21, 1, Field::Copy, 21}, {22, 1, Field::Copy, 22},
        {23, 1, Field::Copy, 56}, {24, 4, Field::Copy, 24}, {28, 4, Field::Copy, 28}, {32, 2, Field::Shift12, 40},
        {34, 2, Field::Copy, 36}, {36, 2, Field::Copy, 32}, {38, 4, Field::Copy, 48}, {42, 4, Field::Copy, 52},
        {46, 4, Field::Copy, 44}, {50, 1, Field::Copy, 23},
    };
    // Source 0 feeds both target 0 and target 8, and target 28 is the constant 512. Targets 16,
    // 20, 46 and 50 have no counterpart in this record, so the caller's bytes stay.
    const std::vector<Field> oldest = {
        {0, 4, Field::Copy, 0},   {4, 4, Field::Copy, 4},        {8, 4, Field::Copy, 0},
        {12, 4, Field::Copy, 8},  {16, 4, Field::NotWritten, 0}, {20, 1, Field::NotWritten, 0},
        {21, 1, Field::Copy, 12}, {22, 1, Field::Copy, 13},      {23, 1, Field::Copy, 40},
        {24, 4, Field::Copy, 16}, {28, 4, Field::Constant, 512}, {32, 2, Field::Shift12, 28},
        {34, 2, Field::Copy, 24}, {36, 2, Field::Copy, 20},      {38, 4, Field::Copy, 32},
        {42, 4, Field::Copy, 36}, {46, 4, Field::NotWritten, 0}, {50, 1, Field::NotWritten, 0},
    };
    struct Case {
        uint32_t version;
        const std::vector<Field>* fields;
    };
    // For this record 0x0107 already counts as new, unlike for the device parameters below, where
    // it shares a layout with 0x0200.
    for (const Case c : {Case{0x0221, &newest}, Case{0x0107, &newest}, Case{0x0200, &newest}, Case{0x0106, &oldest}}) {
        SCOPED_TRACE(c.version);
        std::array<uint8_t, 51> out;
        out.fill(0xEE);
        UnpackLogicalDriveRecord(source, c.version, out);
        ExpectFields(source, out, *c.fields);
    }
}

TEST(RecordUnpackTest, DeviceParametersOfEachGeneration) {
    std::array<uint8_t, 112> source;
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(0x80 + i);
    // The first 51 bytes are copied in place and the remaining 61 of the 112 are left as the
    // caller had them.
    std::vector<Field> oldest;
    for (size_t i = 0; i < 51; ++i) oldest.push_back({i, 1, Field::Copy, static_cast<uint32_t>(i)});
    oldest.push_back({51, 61, Field::NotWritten, 0});
    // After 52 bytes in place, the next ten source bytes are spread out: 52 to 60, 56 to 64, 60 to
    // 72 and 61 to 73. The record thus uses 62 bytes, and the gaps between the targets keep the
    // fill.
    std::vector<Field> middle;
    for (size_t i = 0; i < 52; ++i) middle.push_back({i, 1, Field::Copy, static_cast<uint32_t>(i)});
    middle.insert(middle.end(), {{52, 8, Field::NotWritten, 0},
                                 {60, 4, Field::Copy, 52},
                                 {64, 4, Field::Copy, 56},
                                 {68, 4, Field::NotWritten, 0},
                                 {72, 1, Field::Copy, 60},
                                 {73, 1, Field::Copy, 61},
                                 {74, 38, Field::NotWritten, 0}});
    std::vector<Field> newest;
    for (size_t i = 0; i < 112; ++i) newest.push_back({i, 1, Field::Copy, static_cast<uint32_t>(i)});
    // Like the newest layout, except that bytes 76 to 80 are set to zero instead of copied.
    std::vector<Field> newestOldMinor;
    for (size_t i = 0; i < 112; ++i)
        if ((i < 76 || i > 80)) newestOldMinor.push_back({i, 1, Field::Copy, static_cast<uint32_t>(i)});
    newestOldMinor.insert(newestOldMinor.end(), {{76, 4, Field::Constant, 0}, {80, 1, Field::Constant, 0}});

    struct Case {
        uint32_t version;
        const std::vector<Field>* fields;
    };
    // 0x0300 gets those zeros although it is above 0x0213, so the versions cannot be ordered by
    // one plain comparison; 0x0212 gets them too, while 0x0200 still takes the middle layout.
    const Case cases[] = {{0x0106, &oldest}, {0x0107, &middle},         {0x0200, &middle},        {0x0213, &newest},
                          {0x0221, &newest}, {0x0212, &newestOldMinor}, {0x0300, &newestOldMinor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::array<uint8_t, 112> out;
        out.fill(0xEE);
        UnpackDeviceParameters(source, c.version, out);
        ExpectFields(source, out, *c.fields);
    }
}

// The way back of the unpacking: each pair names a byte of the firmware's record and the byte of
// the caller's parameters it comes from.
TEST(RecordUnpackTest, DeviceParametersPackedBackPerGeneration) {
    std::array<uint8_t, 112> params;
    for (size_t i = 0; i < params.size(); ++i) params[i] = static_cast<uint8_t>(0x80 + i);
    struct Case {
        uint32_t version;
        std::vector<std::pair<size_t, size_t>> copies;
        size_t used;
    };  // (record, params)
    std::vector<std::pair<size_t, size_t>> first51, first52, all;
    for (size_t i = 0; i < 51; ++i) first51.push_back({i, i});
    for (size_t i = 0; i < 52; ++i) first52.push_back({i, i});
    // The two u32 fields return to their packed places one byte at a time: parameters 60 to 63 go
    // to record 52, and 64 to 67 to record 56.
    for (size_t i = 0; i < 4; ++i) {
        first52.push_back({52 + i, 60 + i});
        first52.push_back({56 + i, 64 + i});
    }
    first52.push_back({60, 72});
    first52.push_back({61, 73});
    for (size_t i = 0; i < 112; ++i) all.push_back({i, i});
    for (const Case& c : {Case{0x0106, first51, 51}, Case{0x0200, first52, 62}, Case{0x0221, all, 112}}) {
        SCOPED_TRACE(c.version);
        std::array<uint8_t, 112> record;
        // The record starts full of 0xEE while the expected one starts with zeros, so packing must
        // clear what it does not fill. Unpacking, in contrast, leaves such bytes alone.
        record.fill(0xEE);
        PackDeviceParameters(params, c.version, record);
        std::array<uint8_t, 112> expected{};
        for (auto [to, from] : c.copies) expected[to] = params[from];
        EXPECT_EQ(record, expected);
    }
}

TEST_F(CompositeTest, ReadAndWriteDeviceParametersThroughTheResolvedAddress) {
    for (size_t i = 0; i < fw_.deviceParameters.size(); ++i) fw_.deviceParameters[i] = static_cast<uint8_t>(i + 1);
    // This version has the middle layout, where the record and the caller's parameters differ in
    // places, so a plain copy in either direction would fail below.
    fw_.version = 0x0200;
    std::array<uint8_t, 112> out;
    out.fill(0xEE);
    ASSERT_EQ(ReadDeviceParameters(DeviceLocation{0, 0x4321, 1, 1}, out), RESULT_OK);
    const auto read = Sent(0x20000000);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].body.Address(), 0x00050401u);
    EXPECT_EQ(read[0].body.Parameter(), 0x4321u);
    // Byte 51 is the last one copied in place and holds 51 + 1; byte 52 starts the first gap and
    // keeps the fill.
    EXPECT_EQ(out[51], 52);
    EXPECT_EQ(out[52], 0xEE);
    EXPECT_EQ(GetU32(out, 60), GetU32(fw_.deviceParameters, 52));

    std::array<uint8_t, 112> params{};
    // Parameter offsets 60 and 72 must arrive at record offsets 52 and 60. The request carries all
    // 112 bytes although this version uses only 62 of them.
    PutU32(params, 60, 0xA1A2A3A4);
    params[72] = 0x5A;
    ASSERT_EQ(WriteDeviceParameters(DeviceLocation{0, 0x4321, 1, 1}, params), RESULT_OK);
    const auto written = Sent(0x20000002);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(GetU32(written[0].block1, 52), 0xA1A2A3A4u);
    EXPECT_EQ(written[0].block1[60], 0x5A);
    EXPECT_EQ(written[0].block1.size(), 112u);
}

TEST_F(CompositeTest, LogicalDriveRecordThroughTheFirmware) {
    for (size_t i = 0; i < fw_.logicalDrive.size(); ++i) fw_.logicalDrive[i] = static_cast<uint8_t>(i + 1);
    // With 0x0106 the constant 512 and the untouched byte 16 can only come from the oldest layout,
    // so the version was read and applied.
    fw_.version = 0x0106;
    std::array<uint8_t, 51> out;
    out.fill(0xEE);
    ASSERT_EQ(ReadLogicalDriveRecord(0, 4, out), RESULT_OK);
    EXPECT_EQ(GetU32(out, 28), 512u);
    EXPECT_EQ(out[16], 0xEE);
    EXPECT_EQ(Sent(0x7)[0].body.Address(), 4u);
    // One byte short of the 51-byte record, so it must be refused.
    std::array<uint8_t, 50> small{};
    EXPECT_EQ(ReadLogicalDriveRecord(0, 4, small), 0x0200FFFFu);
}

}  // namespace
}  // namespace ctrlaccess
