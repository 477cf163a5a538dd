// The records the simulated firmware answers for the default sample, byte by byte, and the
// checks it makes before it answers.
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

class FirmwareReads : public DriverFixture {
protected:
    void Use(const char* sample) {
        Seed(sample);
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // One firmware request; `fill` prepares the data block. Returns the whole driver buffer.
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t address, uint32_t length,
                             const std::vector<std::pair<size_t, uint32_t>>& words = {}) {
        auto buf = Firmware(0, sub, address, length);
        for (auto [off, v] : words) Put32(buf, 28 + 76 + off, v);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return buf;
    }
    static std::vector<uint8_t> Data(const std::vector<uint8_t>& buf) {
        return std::vector<uint8_t>(buf.begin() + 28 + 76, buf.end());
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(FirmwareReads, ChannelDescriptionHeadNeedsItsMark) {
    Use("default");
    // Word 0 of the head is 0xFFFFFFFF in every description request; anything else is no
    // description request and is refused with the word, the head untouched.
    for (uint32_t mark : {0u, 1u, 0x7FFFFFFFu}) {
        auto head = Ask(0x5D, 0xFFFF, 12, {{0, mark}, {8, 12}});
        EXPECT_EQ(FirmwareStatus(head), sim::FW_COMMON_ERROR) << mark;
        EXPECT_EQ(FirmwareInfo(head), mark);
        EXPECT_EQ(Data(head)[7], 0) << "no channel count";
    }
}

TEST_F(FirmwareReads, ChannelDescription) {
    Use("default");
    // Head only: the channel count.
    auto head = Ask(0x5D, 0xFFFF, 12, {{0, 0xFFFFFFFF}, {8, 12}});
    EXPECT_EQ(FirmwareStatus(head), sim::FW_SUCCESS);
    EXPECT_EQ(Data(head)[7], 2);
    // Both channels: u32 address, kind, firmware number, port word.
    auto all = Ask(0x5D, 0xFFFF, 28, {{0, 0xFFFFFFFF}, {4, 0x00010002}, {8, 12}});
    ASSERT_EQ(FirmwareStatus(all), sim::FW_SUCCESS);
    std::vector<uint8_t> d = Data(all);
    const std::vector<uint8_t> entries(d.begin() + 12, d.end());
    const std::vector<uint8_t> golden = {0x00, 0x00, 0x11, 0x00, 0x02, 0x01, 0x6F, 0x80,
                                         0x00, 0x00, 0x12, 0x00, 0x02, 0x00, 0x6F, 0x80};
    EXPECT_EQ(entries, golden);
    // One channel, the form the address resolution uses.
    auto one = Ask(0x5D, 0xFFFF, 20, {{0, 0xFFFFFFFF}, {4, 0x00010101}, {8, 12}});
    EXPECT_EQ(Get32(one, 28 + 76 + 12), 0x00120000u);
    EXPECT_EQ(Data(one)[17], 0);  // firmware number of channel 1
}

TEST_F(FirmwareReads, ChannelHeadAndDeviceList) {
    Use("default");
    auto head = Ask(0x20000005, 0x0011FFFF, 10, {{0, 1}});
    ASSERT_EQ(FirmwareStatus(head), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(head, 28 + 76 + 4), 6u);      // five disks and a processor
    EXPECT_EQ(Get16(head, 28 + 76 + 8), 0x0007);  // own id 7, flag 0
    // Without a channel description the callers count channels at 0x2FFFF by firmware number.
    auto fallback = Ask(0x20000005, 0x2FFFF, 10, {{0, 0}});
    EXPECT_EQ(FirmwareStatus(fallback), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(fallback, 28 + 76 + 4), 4u);
    auto none = Ask(0x20000005, 0x2FFFF, 10, {{0, 2}});
    EXPECT_EQ(FirmwareStatus(none), sim::FW_UNKNOWN_DEVICE);

    auto list = Ask(0x20000006, 0x0011FFFF, 8 + 6 * 4, {{0, 1}, {4, 6}});
    ASSERT_EQ(FirmwareStatus(list), sim::FW_SUCCESS);
    const uint32_t entries[] = {0x100, 0x110, 0x120, 0x130, 0x150, 0x160};
    for (int p = 0; p < 6; ++p) EXPECT_EQ(Get32(list, 28 + 76 + 8 + 4 * p), entries[p]) << p;
}

TEST_F(FirmwareReads, DeviceListHeadOfTheOldestFirmware) {
    Use("oldfw");
    auto list = Ask(0x20000006, 0x0012FFFF, 4 + 4 * 4 + 4, {{0, 0}});
    ASSERT_EQ(FirmwareStatus(list), sim::FW_SUCCESS);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Get32(list, 28 + 76 + 4 + 4 * p), 0x100u + 0x10u * p) << p;
}

TEST_F(FirmwareReads, DeviceParameterRecordPerGeneration) {
    struct Case {
        const char* sample;
        size_t zeroFrom;  // bytes from here on are 0
        uint32_t blocks;  // with the room its format keeps from firmware build 0x210000 on
    };
    for (const Case& c : {Case{"default", 64, 17849976}, Case{"midfw", 56, 17783240}, Case{"oldfw", 51, 17783240}}) {
        SCOPED_TRACE(c.sample);
        Use(c.sample);
        // Channel 0, position 4: entry 0x150, target id 5.
        auto rec = Ask(0x20000000, 0x00110150, 112);
        ASSERT_EQ(FirmwareStatus(rec), sim::FW_SUCCESS);
        std::vector<uint8_t> d = Data(rec);
        EXPECT_EQ(std::string(d.begin(), d.begin() + 8), std::string("RAIDSIM\0", 8));
        EXPECT_EQ(std::string(d.begin() + 8, d.begin() + 21), "RS-9G2 ULTRA2");
        EXPECT_EQ(std::string(d.begin() + 24, d.begin() + 28), "0112");
        // The rate it runs at, and the same rate as the one it is set to.
        EXPECT_NE(Get32(d, 28), 0u);
        EXPECT_EQ(Get32(d, 32), Get32(d, 28));
        EXPECT_EQ(Get32(d, 40), c.blocks);
        EXPECT_EQ(Get16(d, 44), 512);
        EXPECT_EQ(d[46], 1);
        EXPECT_EQ(d[48], 0);  // disk
        if (c.zeroFrom > 51) {
            EXPECT_EQ(d[51], 1);  // it caches
        }
        EXPECT_EQ(Get32(d, 36), 0xFFFFu);
        if (c.zeroFrom > 57) {
            EXPECT_EQ(d[57], 5);  // target id
            EXPECT_EQ(d[52], 0x11);
        }
        for (size_t i = c.zeroFrom; i < 112; ++i) EXPECT_EQ(d[i], 0) << i;
    }
    Use("default");
    // The enclosure processor: no data, so not initialised, asynchronous, SCSI-II, neither
    // disconnect nor tagged queues nor caches.
    const std::vector<uint8_t> p = Data(Ask(0x20000000, 0x00110160, 112));
    EXPECT_EQ(p[48], 3);
    EXPECT_EQ(Get32(p, 28), 0u);  // rate
    EXPECT_EQ(p[47], 0);          // initialised
    EXPECT_EQ(p[51], 0);          // caches
    EXPECT_EQ(p[52], 0x01);       // level
    for (size_t i = 53; i <= 56; ++i) EXPECT_EQ(p[i], 0) << i;
}

TEST_F(FirmwareReads, ControllerRecords) {
    Use("default");
    auto params = Ask(0x4, 0xFFFF, 36);
    EXPECT_EQ(Get32(params, 28 + 76), 0x0221u);
    auto info = Ask(0x28, 0xFFFF, 84);
    std::vector<uint8_t> d = Data(info);
    EXPECT_EQ(Get32(d, 0), 0x10000u);  // serial
    EXPECT_EQ(Get32(d, 8), 39u);       // processor code
    EXPECT_EQ(d[18], 2);               // channels
    EXPECT_EQ(d[20], 0x18);            // modules: XOR engine, ECC
    EXPECT_EQ(Get32(d, 24), 0x02210105u);
    EXPECT_EQ(Get32(d, 28), 0x1Au);
    EXPECT_EQ(std::string(d.begin() + 32, d.begin() + 38), "RS6120");
    auto board = Ask(0x5F, 0xFFFF, 237);
    std::vector<uint8_t> b = Data(board);
    EXPECT_EQ(std::string(b.begin() + 220, b.begin() + 226), "rs6120");
    EXPECT_NE(b[236], 255) << "the firmware fills the whole board record";
    // The board's memory: SDRAM (5) with ECC (2) at 10 ns in two banks, its presence bytes;
    // hardware level 3, 512 KB base flash, the board ids.
    EXPECT_EQ(b[24], 5);
    EXPECT_EQ(b[25], 2);
    EXPECT_EQ(b[26], 10);
    EXPECT_EQ(Get32(b, 28), 0x00C20001u);
    EXPECT_EQ(Get32(b, 32), 0x00004120u);
    EXPECT_EQ(Get32(b, 36), 100u) << "the I/O processor's clock in MHz";
    EXPECT_EQ(Get32(b, 104), 512u);
    EXPECT_EQ(b[116], 0x80) << "the presence bytes start with their used count";
    EXPECT_EQ(b[118], 0x04) << "the memory type byte: SDRAM";
    EXPECT_EQ(d[16], 2) << "banks";
    EXPECT_EQ(d[81], 1);
    EXPECT_EQ(d[82], 3) << "hardware level";
}

// Board bytes 180-215 from the controller's description: bus widths (a set byte is 64
// bits), ACPI, PCI speeds (0 33 MHz, 1 66 MHz, 2 unknown), the battery state's valid byte
// and state, the battery backed DIMM's text.
TEST_F(FirmwareReads, BoardBusesAndBattery) {
    const std::string sample = sim::SampleText("default").value();
    const std::string keys =
        "bus_widths = 64 64 32\npci_mhz = 66 33\nacpi = yes\nbattery_dimm = \"BBU DIMM 64 MB\"\n"
        "battery_state = 0x86\n";
    ASSERT_NE(sample.find(keys), std::string::npos) << "the sample's board";
    auto with = [&](const std::string& replacement) {
        std::string t = sample;
        t.replace(t.find(keys), keys.size(), replacement);
        return t;
    };
    struct Case {
        const char* what;
        std::string machine;
        std::vector<uint8_t> bytes180to191;
        std::string dimm;
    };
    const Case cases[] = {
        {"the sample's board", sample, {1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0x86}, "BBU DIMM 64 MB"},
        {"a board without them", with(""), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {"unknown and fast PCI, wide secondary",
         with("bus_widths = 32 32 64\npci_mhz = 0 66\nbattery_state = 0x81\n"),
         {0, 0, 1, 0, 0, 0, 0, 0, 2, 1, 1, 0x81},
         ""},
        {"a 24-character text fills its field",
         with("battery_dimm = \"ABCDEFGHIJKLMNOPQRSTUVWX\"\n"),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "ABCDEFGHIJKLMNOPQRSTUVWX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(c.machine, &error)) << error;
        if (h_ == platform::driver::INVALID_DEVICE_HANDLE) h_ = Open("\\\\.\\Scsi0:");
        auto buf = Firmware(0, 0x5F, 0xFFFF, 237);
        for (size_t i = 0; i < 237; ++i) buf[28 + 76 + i] = 0xA5;  // every byte is the firmware's
        ASSERT_TRUE(Call(h_, buf));
        ASSERT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        const std::vector<uint8_t> b = Data(buf);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 180, b.begin() + 192), c.bytes180to191);
        std::vector<uint8_t> dimm(c.dimm.begin(), c.dimm.end());
        dimm.resize(24, 0);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 192, b.begin() + 216), dimm);
        // Written back as read.
        auto dump = sim::DumpMachine(&error);
        ASSERT_TRUE(dump.has_value()) << error;
        const std::string again = *dump;
        ASSERT_TRUE(sim::SeedMachineText(again, &error)) << error;
        EXPECT_EQ(*sim::DumpMachine(&error), again);
    }
    // Malformed values are refused with their line.
    for (const char* bad :
         {"bus_widths = 64 48 32\n", "bus_widths = 64 64\n", "pci_mhz = 66\n", "pci_mhz = 100 33\n",
          "battery_dimm = \"ABCDEFGHIJKLMNOPQRSTUVWXY\"\n", "battery_state = 256\n", "acpi = maybe\n"}) {
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(with(bad), &error)) << bad;
        EXPECT_NE(error.find("line "), std::string::npos) << bad << error;
    }
}

// The 20-byte channel information record: firmware channel number, chip code, chip revision,
// bus type, four connector bytes, reserved, narrow and wide termination, reserved.
TEST_F(FirmwareReads, ChannelInformationRecordOfEachBus) {
    struct Case {
        const char* what;
        const char* sample;
        uint32_t address;
        uint8_t firmwareNumber;
        std::vector<uint8_t> record;
    };
    const Case cases[] = {
        {"Ultra2 LVD: 53C895", "default", 0x0012FFFF, 0, {0, 7, 0x02, 1, 1, 255, 0, 255, 0, 0,
                                                          0, 0, 1,    1, 0, 0,   0, 0,   0, 0}},
        {"the other channel keeps its firmware number", "default", 0x0011FFFF, 1, {1,   7, 0x02, 1, 1, 255, 0,
                                                                                   255, 0, 0,    0, 0, 1,   1,
                                                                                   0,   0, 0,    0, 0, 0}},
        {"Ultra single-ended: 53C875", "families", 0x0002FFFF, 0, {0, 6, 0x14, 0, 1, 0, 0, 255, 0, 0,
                                                                   0, 0, 1,    1, 0, 0, 0, 0,   0, 0}},
        {"FC loop: a loop chip, no parallel bus details", "fc", 0x0021FFFF, 0, {0,   34, 255, 255, 255, 255, 255,
                                                                                255, 0,  0,   0,   0,   255, 255,
                                                                                0,   0,  0,   0,   0,   0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.sample);
        auto buf = Firmware(0, 0x2000003E, c.address, 20);
        for (size_t i = 1; i < 20; ++i) buf[28 + 76 + i] = 0xA5;  // every byte is the firmware's
        buf[28 + 76] = c.firmwareNumber;
        ASSERT_TRUE(Call(h_, buf));
        ASSERT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        EXPECT_EQ(Data(buf), c.record);
    }
    Use("default");
    auto wrong = Ask(0x2000003E, 0x0012FFFF, 20, {{0, 1}});
    EXPECT_EQ(FirmwareStatus(wrong), sim::FW_UNKNOWN_DEVICE) << "the number must be the channel's own";
}

TEST_F(FirmwareReads, CacheSettingsBeforeTheirFirstWriteAreTheControllersOwn) {
    Use("default");  // a RAID controller with an XOR engine: the active set is 50
    auto check = [&](const char* when) {
        const std::vector<uint8_t> d = Data(Ask(0x31, 0xFFFF, 72, {{4, 50}}));
        EXPECT_EQ(Get32(d, 0), 72u) << when;
        EXPECT_EQ(d[4], 50) << when;
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + 8, d.begin() + 12), (std::vector<uint8_t>{1, 1, 1, 1})) << when;
        // Every tunable lies inside the range the consoles offer: NUM_SETS, BLOCK_SIZE,
        // PARITY_FRACTION, MAX_RD_AHD_PROCS, MIN_ and MAX_RD_AHD_DEPTH, RD_AHD_FTR,
        // MAX_NUM_BLOCKS, FLUSH_START_RATE, MAX_TIME_F_STOP and MAX_AGE_DIRTY_BUF (in
        // microseconds), FSTRAT1_THRESHOLD, FSTRAT2_TX_LENGTH, FSTRAT2_DCNT, MIN_PERCENT_DIRTY.
        const uint32_t tunables[] = {16, 16, 4, 8, 32, 256, 4, 64, 10, 5000000, 30000000, 10, 10, 4, 10};
        for (size_t i = 0; i < std::size(tunables); ++i)
            EXPECT_EQ(Get32(d, 12 + 4 * i), tunables[i]) << when << ", byte " << 12 + 4 * i;
    };
    check("never written");
    auto w = Firmware(0, 0x32, 0xFFFF, 72);
    w[28 + 76 + 4] = 50;
    ASSERT_TRUE(Call(h_, w));
    ASSERT_EQ(FirmwareStatus(w), sim::FW_SUCCESS);
    EXPECT_EQ(Get32(Data(Ask(0x31, 0xFFFF, 72, {{4, 50}})), 12), 0u) << "the written set is read back";
    auto reset = Firmware(0, 0x33, 0xFFFF, 72);
    reset[28 + 76 + 4] = 50;
    ASSERT_TRUE(Call(h_, reset));
    ASSERT_EQ(FirmwareStatus(reset), sim::FW_SUCCESS);
    check("after a reset");
}

TEST_F(FirmwareReads, WrittenRecordsReadBack) {
    Use("default");
    struct Case {
        uint32_t read, write, length;
        int setByte;  // the byte that names the parameter set, -1 none
    };
    // The cache settings of a RAID controller are parameter sets from 50 on.
    for (const Case& c : {Case{0x29, 0x2B, 380, -1}, Case{0x31, 0x32, 72, 4}}) {
        SCOPED_TRACE(c.read);
        std::vector<std::pair<size_t, uint32_t>> set;
        if (c.setByte >= 0) set = {{static_cast<size_t>(c.setByte), 50}};
        auto before = Ask(c.read, 0xFFFF, c.length, set);
        EXPECT_EQ(Get32(before, 28 + 76), c.length) << "an unwritten record carries its length";
        auto w = Firmware(0, c.write, 0xFFFF, c.length);
        for (uint32_t i = 0; i < c.length; ++i) w[28 + 76 + i] = static_cast<uint8_t>(i * 7 + 1);
        if (c.setByte >= 0) w[28 + 76 + c.setByte] = 50;
        ASSERT_TRUE(Call(h_, w));
        ASSERT_EQ(FirmwareStatus(w), sim::FW_SUCCESS);
        auto after = Ask(c.read, 0xFFFF, c.length, set);
        EXPECT_EQ(Data(after), Data(w));
    }
    // Cache on and delayed write through the parameter block: read back where the write
    // put them, after the version word.
    auto set = Ask(0x5, 0xFFFF, 12, {{0, 0x221}, {4, 0}, {8, 1}});
    ASSERT_EQ(FirmwareStatus(set), sim::FW_SUCCESS);
    auto params = Ask(0x4, 0xFFFF, 36);
    EXPECT_EQ(Get32(params, 28 + 76 + 0), 0x221u);
    EXPECT_EQ(Get32(params, 28 + 76 + 4), 0u);
    EXPECT_EQ(Get32(params, 28 + 76 + 8), 1u);
}

// Before the first write both settings blocks carry the controller's own id on each
// channel at byte 16 + channel (automatic termination: byte 36 + channel 0) and the BIOS
// enabled (byte 12); nothing else of the firmware's settings but the length and version words.
TEST_F(FirmwareReads, UnwrittenSettingsCarryTheChannelsOwnIds) {
    std::string text = *sim::SampleText("default");
    const std::string head = "[channel 0 1]\n";
    std::string error;
    const size_t id = text.find("own_id = 7", text.find(head));
    ASSERT_NE(id, std::string::npos);
    ASSERT_TRUE(sim::SeedMachineText(text.replace(id, 10, "own_id = 6"), &error)) << error;
    h_ = Open("\\\\.\\Scsi0:");
    for (uint32_t sub : {0x29u, 0x2Au}) {
        SCOPED_TRACE(sub);
        const auto d = Data(Ask(sub, 0xFFFF, 380));
        EXPECT_EQ(Get32(d, 0), 380u);
        EXPECT_EQ(Get32(d, 4), 0x50001u);
        EXPECT_EQ(d[12], 1) << "the BIOS enabled";
        for (size_t i : {8u, 13u, 14u, 15u, 100u}) EXPECT_EQ(d[i], 0) << i;
        EXPECT_EQ(d[16], 7) << "channel 0";
        EXPECT_EQ(d[17], 6) << "channel 1";
        for (size_t i = 18; i < 22; ++i) EXPECT_EQ(d[i], 0) << "no channel " << i - 16;
        for (size_t i = 36; i < 42; ++i) EXPECT_EQ(d[i], 0) << "termination automatic";
    }
    // A written block reads back as written, its ids too.
    auto w = Firmware(0, 0x2B, 0xFFFF, 380);
    Put32(w, 28 + 76, 380);
    w[28 + 76 + 16] = 0x85;
    ASSERT_TRUE(Call(h_, w));
    ASSERT_EQ(FirmwareStatus(w), sim::FW_SUCCESS);
    const auto after = Data(Ask(0x29, 0xFFFF, 380));
    EXPECT_EQ(after[16], 0x85);
    EXPECT_EQ(after[17], 0);
}

TEST_F(FirmwareReads, ChecksBeforeAnswering) {
    Use("default");
    struct Case {
        const char* what;
        uint32_t sub, address, length;
        std::vector<std::pair<size_t, uint32_t>> words;
        uint16_t status;
        uint32_t info;
    };
    const Case cases[] = {
        {"parameters, short", 0x20000000, 0x00110150, 100, {}, sim::FW_ILLEGAL_OPERATION, 100},
        {"parameters, channel address", 0x20000000, 0x0011FFFF, 112, {}, sim::FW_UNKNOWN_DEVICE, 0x0011FFFF},
        {"parameters, unknown entry", 0x20000000, 0x00110170, 112, {}, sim::FW_UNKNOWN_DEVICE, 0x00110170},
        {"parameters, unknown channel", 0x20000000, 0x00130100, 112, {}, sim::FW_UNKNOWN_DEVICE, 0x00130100},
        {"head, wrong firmware number", 0x20000005, 0x0011FFFF, 10, {{0, 0}}, sim::FW_UNKNOWN_DEVICE, 0},
        {"head, unknown address", 0x20000005, 0x0033FFFF, 10, {{0, 1}}, sim::FW_UNKNOWN_DEVICE, 0x0033FFFF},
        {"list, too small", 0x20000006, 0x0011FFFF, 8 + 4 * 5, {{0, 1}, {4, 5}}, sim::FW_ILLEGAL_OPERATION, 28},
        {"description, beyond the channels",
         0x5D,
         0xFFFF,
         20,
         {{0, 0xFFFFFFFF}, {4, 0x00020201}},
         sim::FW_COMMON_ERROR,
         2},
        {"description, no room", 0x5D, 0xFFFF, 12, {{0, 0xFFFFFFFF}, {4, 0x00010001}}, sim::FW_ILLEGAL_OPERATION, 12},
        {"FC record on a SCSI channel", 0x20000080, 0x0011FFFF, 138, {}, sim::FW_UNKNOWN_OPERATION, 0x20000080},
        {"info, wrong length", 0x28, 0xFFFF, 80, {}, sim::FW_ILLEGAL_OPERATION, 80},
        {"info, device address", 0x28, 0x00110100, 84, {}, sim::FW_UNKNOWN_DEVICE, 0x00110100},
        {"settings, wrong length", 0x29, 0xFFFF, 379, {}, sim::FW_ILLEGAL_OPERATION, 379},
        {"option, bad mode", 0x6E, 0xFFFF, 10, {{6, 0x00070000}}, sim::FW_COMMON_ERROR, 7},
        {"build array of level 1 refused", 0x10000010, 0xFFFF, 324, {{0, 1}}, sim::FW_COMMON_ERROR, 1},
        {"unload host drive with data", 0xA, 0xFFFF, 4, {}, sim::FW_ILLEGAL_OPERATION, 4},
        {"set capacity of no drive", 0x1F, 0xFFFF, 4, {}, sim::FW_DRIVE_NOT_EXIST, 0},
        {"refused change still checks its length", 0x1000002A, 0xFFFF, 100, {}, sim::FW_ILLEGAL_OPERATION, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto buf = Ask(c.sub, c.address, c.length, c.words);
        EXPECT_EQ(FirmwareStatus(buf), c.status);
        EXPECT_EQ(FirmwareInfo(buf), c.info);
    }
}

TEST_F(FirmwareReads, FirmwareVersionGate) {
    Use("oldfw");  // minor 6: the full host drive list came with x.19
    auto list = Ask(0x10010002, 0xFFFF, 2016, {{0, 100}, {4, 16}});
    EXPECT_EQ(FirmwareStatus(list), sim::FW_NOT_INSTALLED);
    EXPECT_EQ(FirmwareInfo(list), 0x0106u);
    Use("default");
    auto ok = Ask(0x10010002, 0xFFFF, 2016, {{0, 100}, {4, 16}});
    EXPECT_EQ(FirmwareStatus(ok), sim::FW_SUCCESS);
}

}  // namespace
