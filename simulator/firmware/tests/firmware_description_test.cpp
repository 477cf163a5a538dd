// The requests the controller description read makes, walked in its order against each
// controller family the classification knows, and a machine whose second controller
// stops answering one of them.
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

using Words = std::vector<std::pair<size_t, uint32_t>>;

// Seeds a simulated machine, sends one controller the requests of the description read and
// compares the answers with fixed expectations. Port opens a handle and Ask sends one request over
// it, checking only that the driver delivered it; the firmware's own status is left to the caller.
// Describe chains these requests, and its later ones are built from the channel count, addresses
// and numbers that earlier answers gave. The class keeps no state of its own, so a test seeds
// first, opens next and passes the handle along. Record offsets count from byte 104 of the buffer
// (28 + 76).
class FirmwareDescription : public DriverFixture {
protected:
    // A failed open is recorded with the port number, but the test goes on and the caller gets the
    // invalid handle back.
    platform::driver::DeviceHandle Port(int port) {
        auto h = Open("\\\\.\\Scsi" + std::to_string(port) + ":");
        EXPECT_NE(h, platform::driver::INVALID_DEVICE_HANDLE) << port;
        return h;
    }
    // A request the firmware refuses still passes both checks here, because delivery and firmware
    // status are separate results. Tests that expect a refusal depend on that, so a check for
    // FW_SUCCESS does not belong in this helper.
    std::vector<uint8_t> Ask(platform::driver::DeviceHandle h, uint16_t controller, uint32_t sub, uint32_t address,
                             uint32_t length, const Words& words = {}) {
        auto buf = Firmware(controller, sub, address, length);
        // Word offsets are relative to the data area: {8, 12} is stored at byte 112 of the buffer.
        // Offset plus 4 must stay within the requested length.
        for (auto [off, v] : words) Put32(buf, 28 + 76 + off, v);
        EXPECT_TRUE(Call(h, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return buf;
    }
    static uint32_t D32(const std::vector<uint8_t>& buf, size_t off) { return Get32(buf, 28 + 76 + off); }
    static uint8_t D8(const std::vector<uint8_t>& buf, size_t off) { return buf[28 + 76 + off]; }

    // The description read's requests; the first one that fails, as {sub-opcode, status,
    // info}, or {0, 1, 0} when all pass. `kinds` gets each channel's kind byte.
    struct Outcome {
        // Zero doubles as "nothing failed": callers test o.sub alone, so a request with sub-opcode
        // 0 could not be reported through this struct.
        uint32_t sub = 0;
        uint16_t status = sim::FW_SUCCESS;
        uint32_t info = 0;
        // Compares all three members, so equality with Outcome{} proves that no essential request
        // failed.
        bool operator==(const Outcome&) const = default;
    };
    // Stops at the first essential failure, which leaves the outputs partly filled: channels is
    // set once the first three requests pass, kinds only after the middle ones. Callers should
    // rely on both only when the result equals Outcome{}.
    Outcome Describe(platform::driver::DeviceHandle h, uint16_t n, std::vector<uint8_t>& kinds, int& channels) {
        auto fails = [](const std::vector<uint8_t>& b, uint32_t sub) {
            return FirmwareStatus(b) != sim::FW_SUCCESS ? Outcome{sub, FirmwareStatus(b), FirmwareInfo(b)} : Outcome{};
        };
        struct Step {
            uint32_t sub, address, length;
            Words words;
            // Consulted only by the loop over the middle steps; the loop over the first three ends
            // the walk on a failure whatever this says.
            bool essential;
        };
        const Step before[] = {
            {0x4, 0xFFFF, 36, {}, true},
            {0x15, 0xFFFF, 4, {}, true},
            {0x28, 0xFFFF, 84, {}, true},
        };
        for (const Step& s : before)
            if (Outcome o = fails(Ask(h, n, s.sub, s.address, s.length, s.words), s.sub); o.sub) return o;
        // Asked a second time because the loop above drops its buffers. Byte 18 is the count to
        // fall back on when the firmware refuses 0x5D.
        channels = D8(Ask(h, n, 0x28, 0xFFFF, 84), 18);
        // Twelve bytes hold just the head of the channel description and no entries. Its byte 7
        // gives the count needed to size the full request further down.
        auto head = Ask(h, n, 0x5D, 0xFFFF, 12, {{0, 0xFFFFFFFF}, {8, 12}});
        bool described = FirmwareStatus(head) == sim::FW_SUCCESS;  // not essential
        if (described) channels = D8(head, 7);
        // Order matters, since the first essential failure is the one reported. The 0x5F word at
        // 233 fills the last four bytes of the 237, and 0xFF000000 stored low byte first puts 0xFF
        // into byte 236, so a firmware that leaves that byte alone is noticed. 0x4E is sent with
        // selectors 1 and 2, and only selector 1 can end the walk.
        const Step middle[] = {
            {0x5F, 0xFFFF, 237, {{233, 0xFF000000}}, true},
            {0x29, 0xFFFF, 380, {{0, 380}, {4, 0xFFFFFFFF}}, true},
            {0x2A, 0xFFFF, 380, {{0, 380}, {4, 0xFFFFFFFF}}, true},
            {0x4E, 0xFFFF, 16, {{0, 1}}, true},
            {0x4E, 0xFFFF, 16, {{0, 2}}, false},
            {0x2000002F, 0x2FFFF, 4, {}, false},
        };
        for (const Step& s : middle) {
            auto b = Ask(h, n, s.sub, s.address, s.length, s.words);
            if (s.sub == 0x5F) {
                EXPECT_NE(D8(b, 236), 0xFF) << "the firmware fills the board record's last byte";
            }
            // The status of a non-essential step is worked out but dropped, so a firmware without
            // it still completes the description.
            if (Outcome o = fails(b, s.sub); s.essential && o.sub) return o;
        }
        // Defaults for firmware that refuses 0x5D: each channel gets the address 0x20000 and is
        // told apart by its number alone, counted from 0.
        std::vector<uint32_t> address(channels, 0x20000), firmwareNumber(channels);
        for (int i = 0; i < channels; ++i) firmwareNumber[i] = static_cast<uint32_t>(i);
        // Kind 0 stays in place when there is no channel description, and it also keeps the kind 3
        // requests below from being sent.
        kinds.assign(channels, 0);
        if (described) {
            // Head plus one 8-byte entry per channel: two channels make 28 bytes, and the word at
            // 4 becomes 2 | (1 << 16) = 0x00010002, the count below and the last index above.
            auto all = Ask(h, n, 0x5D, 0xFFFF, 12 + 8 * channels,
                           {{0, 0xFFFFFFFF}, {4, static_cast<uint32_t>(channels) | ((channels - 1u) << 16)}, {8, 12}});
            EXPECT_EQ(FirmwareStatus(all), sim::FW_SUCCESS);
            for (int i = 0; i < channels; ++i) {
                // Entry i starts at 12 + 8 * i with the address, then the kind at +4 and the
                // firmware's number at +5. For channel 1 these are bytes 20, 24 and 25.
                address[i] = D32(all, 12 + 8 * i);
                kinds[i] = D8(all, 12 + 8 * i + 4);
                firmwareNumber[i] = D8(all, 12 + 8 * i + 5);
            }
        }
        for (int i = 0; i < channels; ++i) {
            // Setting the low 16 bits addresses the channel itself: 0x20000 becomes 0x2FFFF. The
            // number in the data is what separates channels that share the default address.
            auto info = Ask(h, n, 0x2000003E, address[i] | 0xFFFF, 20, {{0, firmwareNumber[i]}});
            if (Outcome o = fails(info, 0x2000003E); o.sub) return o;
            // Only kind 3 channels are asked for these two records. In the families sample that is
            // the single channel of controller 5.
            if (kinds[i] == 3) {
                if (Outcome o = fails(Ask(h, n, 0x20000080, address[i] | 0xFFFF, 138), 0x20000080); o.sub) return o;
                if (Outcome o = fails(Ask(h, n, 0x20000081, address[i] | 0xFFFF, 40), 0x20000081); o.sub) return o;
            }
        }
        // Byte 3 of this record picks the value sent to 0x31: 0x30, as on families controller 0,
        // is nonzero and gives 50, while zero would give 0.
        auto caps = Ask(h, n, 0x15, 0xFFFF, 4);
        uint32_t set = D8(caps, 3) ? 50 : 0;
        if (Outcome o = fails(Ask(h, n, 0x31, 0xFFFF, 72, {{4, set}}), 0x31); o.sub) return o;
        Ask(h, n, 0x20023, 0xFFFF, 12, {{0, 0x30000}});  // failures only clear the count
        // The status is ignored here too: families controllers 0 and 1 refuse this request and
        // their description still passes.
        Ask(h, n, 0x6E, 0xFFFF, 10);
        return {};
    }
};

// Identity and version are compared before Describe runs. The two requests whose failures Describe
// swallows are then repeated, so that their statuses can be checked per family.
TEST_F(FirmwareDescription, EveryFamilyAnswersWhatTheDescriptionReadNeeds) {
    Seed("families");
    struct Case {
        int controller;
        uint8_t type;
        uint16_t subtype;
        uint32_t processorCode;
        uint16_t firmware;
        int channels;
        uint8_t firstKind;  // channel kind from the description, 0 when the firmware has none
        // Expected statuses of 0x20023 and 0x6E, in that order.
        uint16_t enclosureCountStatus, optionStatus;
        uint32_t clockMhz;  // board record byte 36: the I/O processor's clock
    };
    const Case cases[] = {
        {0, 0x06, 0x0000, 33, 0x0112, 1, 0, sim::FW_UNKNOWN_OPERATION, sim::FW_UNKNOWN_OPERATION, 25},
        {1, 0x66, 0x0000, 33, 0x0118, 2, 2, sim::FW_SUCCESS, sim::FW_UNKNOWN_OPERATION, 33},
        {2, 0xFD, 0x0000, 37, 0x0119, 2, 2, sim::FW_SUCCESS, sim::FW_SUCCESS, 66},
        {3, 0xFD, 0x0000, 40, 0x021E, 2, 2, sim::FW_SUCCESS, sim::FW_SUCCESS, 100},
        {4, 0xFE, 0x6120, 39, 0x0121, 2, 2, sim::FW_SUCCESS, sim::FW_SUCCESS, 100},
        {5, 0xFE, 0x6230, 39, 0x0215, 1, 3, sim::FW_SUCCESS, sim::FW_SUCCESS, 133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        auto h = Port(c.controller);
        auto id = ControllerInfo(static_cast<uint16_t>(c.controller));
        ASSERT_TRUE(Call(h, id));
        // The identity answer has its data right after the 28-byte header, without the further 76
        // bytes of a firmware request, so the helpers D8 and D32 do not fit it.
        EXPECT_EQ(id[28 + 2], c.type);
        EXPECT_EQ(Get16(id, 28 + 3), c.subtype);
        EXPECT_EQ(D32(Ask(h, c.controller, 0x28, 0xFFFF, 84), 8), c.processorCode);
        EXPECT_EQ(D32(Ask(h, c.controller, 0x5F, 0xFFFF, 237), 36), c.clockMhz);
        // The cast keeps the low half of the first word: major in the high byte, minor in the low
        // one, so 0x021E is major 2, minor 30.
        uint16_t version = static_cast<uint16_t>(D32(Ask(h, c.controller, 0x4, 0xFFFF, 36), 0));
        EXPECT_EQ(version, c.firmware);
        // The version gate of the description read: major 1 or 2, minor 18 to 33.
        EXPECT_TRUE((version >= 0x112 && version <= 0x121) || (version >= 0x212 && version <= 0x221));
        std::vector<uint8_t> kinds;
        int channels = 0;
        EXPECT_EQ(Describe(h, static_cast<uint16_t>(c.controller), kinds, channels), Outcome{});
        EXPECT_EQ(channels, c.channels);
        // Must end the test here, as indexing an empty vector below would be undefined.
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds[0], c.firstKind);
        auto count = Ask(h, c.controller, 0x20023, 0xFFFF, 12, {{0, 0x30000}});
        EXPECT_EQ(FirmwareStatus(count), c.enclosureCountStatus);
        EXPECT_EQ(FirmwareStatus(Ask(h, c.controller, 0x6E, 0xFFFF, 10)), c.optionStatus);
    }
}

TEST_F(FirmwareDescription, WithoutAChannelDescriptionChannelsAreCountedAtTheFixedAddress) {
    Seed("families");
    auto h = Port(0);
    auto head = Ask(h, 0, 0x5D, 0xFFFF, 12, {{0, 0xFFFFFFFF}, {8, 12}});
    EXPECT_EQ(FirmwareStatus(head), sim::FW_UNKNOWN_OPERATION);
    // An unknown operation reports its own sub-opcode as the info.
    EXPECT_EQ(FirmwareInfo(head), 0x5Du);
    // The fallback count: heads at 0x2FFFF by firmware channel number until one fails.
    EXPECT_EQ(FirmwareStatus(Ask(h, 0, 0x20000005, 0x2FFFF, 10, {{0, 0}})), sim::FW_SUCCESS);
    // Number 0 answers and number 1 does not, so the count is 1, the same as the family table
    // expects for controller 0.
    EXPECT_EQ(FirmwareStatus(Ask(h, 0, 0x20000005, 0x2FFFF, 10, {{0, 1}})), sim::FW_UNKNOWN_DEVICE);
    // Eight head bytes and room for four 4-byte entries, the 4 being sent in the second word. The
    // last entry, at 8 + 12, is 0x130.
    auto list = Ask(h, 0, 0x20000006, 0x2FFFF, 8 + 16, {{0, 0}, {4, 4}});
    ASSERT_EQ(FirmwareStatus(list), sim::FW_SUCCESS);
    EXPECT_EQ(D32(list, 8 + 12), 0x130u);
    // The channel part 0x00020000 combined with the list entry 0x130 addresses that disk.
    auto disk = Ask(h, 0, 0x20000000, 0x00020130, 112);
    EXPECT_EQ(FirmwareStatus(disk), sim::FW_SUCCESS);
}

TEST_F(FirmwareDescription, FibreChannelControllerAnswersItsChannelRecords) {
    Seed("families");
    auto h = Port(5);
    auto fc = Ask(h, 5, 0x20000080, 0x0021FFFF, 138);
    ASSERT_EQ(FirmwareStatus(fc), sim::FW_SUCCESS);
    auto D16 = [&](size_t off) { return Get16(fc, 28 + 76 + off); };
    // Reads up to the first zero byte, so each text field must be terminated within the buffer.
    auto Text = [&](size_t off) { return std::string(reinterpret_cast<const char*>(&fc[28 + 76 + off])); };
    EXPECT_EQ(D16(4), 1062);  // the one speed, the list ended by 0
    EXPECT_EQ(D16(6), 0);
    EXPECT_EQ(D16(20), 100);
    EXPECT_EQ(D16(22), 1);
    EXPECT_FALSE(Text(36).empty());
    EXPECT_LT(Text(36).size(), 32u) << "the GLM name ends before its revision";
    EXPECT_NE(D16(68), 0);
    EXPECT_FALSE(Text(70).empty());
    EXPECT_NE(D16(102), 0);
    // The world wide name: the high word by the channel, the low one by the serial.
    EXPECT_EQ(D32(fc, 104) >> 28, 2u);
    EXPECT_NE(D32(fc, 108), 0u);
    EXPECT_LE(D8(fc, 113), D8(fc, 112)) << "lowest ANSI version at 113, highest at 112";
    EXPECT_EQ(D8(fc, 114), 3);
    EXPECT_EQ(D8(fc, 118), 8);
    EXPECT_LT(D16(126), D16(128));
    EXPECT_EQ(D16(128), 2048);
    EXPECT_NE(D8(fc, 130), 0);
    // The speed at offset 12 of this record has to agree with the 1062 the channel record lists at
    // offset 4.
    auto link = Ask(h, 5, 0x20000081, 0x0021FFFF, 40);
    EXPECT_EQ(D32(link, 0), 1u);
    EXPECT_EQ(D32(link, 4), 3u);  // loop
    EXPECT_EQ(D32(link, 8), 7u);  // the own id of the machine file
    EXPECT_EQ(D32(link, 12), 1062u);
    EXPECT_EQ(D32(link, 16), 0u);  // ready
}

// Disks on a loop carry their port data in the parameter record; SCSI disks of the same
// layout leave those bytes zero.
TEST_F(FirmwareDescription, LoopDisksCarryPortDataInTheirParameterRecord) {
    Seed("families");
    struct Case {
        int controller;
        uint32_t address;  // channel address | device entry
        bool loop;
    } cases[] = {{5, 0x00210100, true}, {5, 0x00210110, true}, {4, 0x00110100, false}};
    // Collects the low name word of the loop disks only; the SCSI case leaves the loop body early.
    std::vector<uint32_t> names;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.address);
        auto h = Port(k.controller);
        auto r = Ask(h, static_cast<uint16_t>(k.controller), 0x20000000, k.address, 112);
        ASSERT_EQ(FirmwareStatus(r), sim::FW_SUCCESS);
        if (!k.loop) {
            for (size_t off = 81; off < 100; ++off) EXPECT_EQ(D8(r, off), 0) << off;
            continue;
        }
        EXPECT_EQ(D8(r, 81), 1);  // port information valid
        EXPECT_EQ(D8(r, 82), 1);  // port A available
        EXPECT_EQ(D8(r, 85), 1);  // WWN information valid
        EXPECT_EQ(Get16(r, 28 + 76 + 86), 2048);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[28 + 76 + 88]), 4),
                  std::string(reinterpret_cast<const char*>(&r[28 + 76 + 24]), 4))
            << "the port revision is the disk's";
        EXPECT_EQ(D32(r, 92) & 0xFF, D8(r, 57)) << "the high word names the target id";
        names.push_back(D32(r, 96));
        EXPECT_EQ(D8(r, 103), 0) << "the disk format byte stays the disk's";
    }
    // Two of the three cases are loop disks. The size is asserted first because the next line
    // indexes both names.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
}

// The same walk runs on all three controllers, so the test also shows that the failure of
// controller 1 stays with it.
TEST_F(FirmwareDescription, SecondOfThreeControllersFailsItsDescription) {
    Seed("faildesc");
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        auto h = Port(n);
        std::vector<uint8_t> kinds;
        int channels = 0;
        Outcome o = Describe(h, static_cast<uint16_t>(n), kinds, channels);
        if (n == 1) {
            // Selector 2 is not essential, so a reported 0x4E means selector 1 failed. The extra
            // parentheses keep the macro from splitting the braces at their commas.
            EXPECT_EQ(o, (Outcome{0x4E, sim::FW_UNKNOWN_OPERATION, 0x4E}));
        } else {
            EXPECT_EQ(o, Outcome{});
            EXPECT_EQ(channels, 2);
        }
    }
}

// Compares whole records byte by byte, then seeds two more samples. The port is opened again after
// each Seed.
TEST_F(FirmwareDescription, DescriptionRecordGoldens) {
    Seed("default");
    auto h = Port(0);
    // The selector comes back in the first word; the second, bytes 0 0 8 0, reads as 0x00080000.
    auto sel1 = Ask(h, 0, 0x4E, 0xFFFF, 16, {{0, 1}});
    EXPECT_EQ(std::vector<uint8_t>(sel1.begin() + 28 + 76, sel1.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto sel2 = Ask(h, 0, 0x4E, 0xFFFF, 16, {{0, 2}});
    EXPECT_EQ(std::vector<uint8_t>(sel2.begin() + 28 + 76, sel2.end()),
              (std::vector<uint8_t>{2, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0}));
    // The 52 sent at offset 4 comes back in byte 4, and the first word holds the record's length.
    auto cache = Ask(h, 0, 0x31, 0xFFFF, 72, {{4, 52}});
    EXPECT_EQ(D32(cache, 0), 72u);
    EXPECT_EQ(D8(cache, 4), 52);
    auto count = Ask(h, 0, 0x20023, 0xFFFF, 12, {{0, 0x30000}});
    EXPECT_EQ(std::vector<uint8_t>(count.begin() + 28 + 76, count.end()),
              (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto board = Ask(h, 0, 0x5F, 0xFFFF, 237);
    EXPECT_EQ(D8(board, 4), 0) << "no enclosures on the default machine";
    Seed("enclosure");
    h = Port(0);
    board = Ask(h, 0, 0x5F, 0xFFFF, 237);
    EXPECT_EQ(D8(board, 4), 1);
    count = Ask(h, 0, 0x20023, 0xFFFF, 12, {{0, 0x30000}});
    EXPECT_EQ(D32(count, 4), 0u) << "an enclosure processor is no enclosure without processor";
    EXPECT_EQ(D32(count, 8), 0u);
    Seed("enclosures");
    h = Port(0);
    // Board byte 4 is 1 here although 0x20023 counts two enclosures, and it was 1 above where
    // 0x20023 counted none, so the two must not be taken for the same number.
    EXPECT_EQ(D8(Ask(h, 0, 0x5F, 0xFFFF, 237), 4), 1);
    count = Ask(h, 0, 0x20023, 0xFFFF, 12, {{0, 0x30000}});
    EXPECT_EQ(D32(count, 4), 2u);
    EXPECT_EQ(D32(count, 8), 8u) << "the slots of each";
}

}  // namespace

namespace {

// Each controller of the families sample is its own: the firmware build its version
// gives (information record u32 at 24: major, minor, 1, build number), its PCI place
// (identity bytes 7-8) and its RAID levels (capability byte 3); its disks run at what
// their channel's chip allows (parameter record: rate u32 at 28, width byte 52, sync 53).
TEST_F(FirmwareDescription, EachFamilyHasItsOwnFirmwareSlotAndDiskRates) {
    Seed("families");
    struct Case {
        int controller;
        uint32_t build;
        uint16_t pci;
        uint8_t raidFlags;
        uint32_t disk;  // address of its first disk
        uint32_t rate;
        uint8_t width, sync;
    };
    // The upper half of each build word repeats the version from the family table above:
    // 0x021E0105 starts with 0x021E, and its last byte is build 5.
    const Case cases[] = {
        {0, 0x01120103, 0x0040, 0x30, 0x00020100, 40000, 0x11, 1},  // Ultra wide single-ended
        {1, 0x01180107, 0x0058, 0x30, 0x00110100, 80000, 0x11, 1},  // Ultra2 LVD
        {2, 0x01190102, 0x0160, 0x32, 0x00110100, 80000, 0x11, 1},
        {3, 0x021E0105, 0x0208, 0x33, 0x00110100, 80000, 0x11, 1},
        {4, 0x01210108, 0x0220, 0x33, 0x00110100, 80000, 0x11, 1},
        {5, 0x02150104, 0x0318, 0x33, 0x00210100, 100000, 0x01, 0},  // a loop: serial, nothing to negotiate
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.controller);
        auto h = Port(k.controller);
        const auto n = static_cast<uint16_t>(k.controller);
        EXPECT_EQ(D32(Ask(h, n, 0x28, 0xFFFF, 84), 24), k.build);
        auto id = ControllerInfo(n);
        ASSERT_TRUE(Call(h, id));
        EXPECT_EQ(Get16(id, 28 + 7), k.pci);
        EXPECT_EQ(D8(Ask(h, n, 0x15, 0xFFFF, 4), 3), k.raidFlags);
        auto disk = Ask(h, n, 0x20000000, k.disk, 112);
        // Stops before the rate checks, which would mean nothing on a refused request.
        ASSERT_EQ(FirmwareStatus(disk), sim::FW_SUCCESS);
        EXPECT_EQ(D32(disk, 28), k.rate);
        EXPECT_EQ(D8(disk, 52), k.width);
        EXPECT_EQ(D8(disk, 53), k.sync);
    }
}

}  // namespace
