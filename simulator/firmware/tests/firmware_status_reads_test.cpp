// Statistics, progress, rescan, defect, identify and enclosure reads, and the answers the
// configuration scan reads from its fixture: their records and the checks before them.
#include <set>

#include "simulator/event_api.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

using Words = std::vector<std::pair<size_t, uint32_t>>;

// Every request of these tests goes through one controller handle: Use picks the machine, Ask
// builds and sends the request, and the D readers pick values out of the returned buffer. Offsets
// in the tests count from the request's own data, which starts at byte 28 + 76 = 104 of the
// buffer, so they can be compared with the record layouts directly.
class StatusReads : public DriverFixture {
protected:
    // May be called several times in one test: each call seeds the named sample and opens a new
    // handle, so what an earlier request changed is not carried over. A failed ASSERT here leaves
    // only this helper, not the test that called it.
    void Use(const char* sample) {
        Seed(sample);
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // The parameter carries the array or drive number for some requests, while others take that
    // number in the address. The words are pairs of data offset and value, written before the
    // call. The whole buffer comes back, because the answer overwrites the request in place.
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t address, uint32_t length, const Words& words = {},
                             uint32_t parameter = 0) {
        auto buf = Firmware(0, sub, address, length, parameter);
        for (auto [off, v] : words) Put32(buf, 28 + 76 + off, v);
        // The call itself has to succeed even when the firmware refuses the request. A refusal
        // shows only in the firmware status and info, which are left to the caller, so the same
        // helper serves the good and the refused cases.
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return buf;
    }
    static uint32_t D32(const std::vector<uint8_t>& b, size_t off) { return Get32(b, 28 + 76 + off); }
    static uint16_t D16(const std::vector<uint8_t>& b, size_t off) { return Get16(b, 28 + 76 + off); }
    // Reads with at(), so an offset beyond the answer throws and fails the test instead of reading
    // past the buffer.
    static uint8_t D8(const std::vector<uint8_t>& b, size_t off) { return b.at(28 + 76 + off); }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

// Each row breaks one condition of one request and expects both the status and the info word. The
// info names what was refused: the length, the address, the drive number, the bad field or the
// firmware version.
TEST_F(StatusReads, ChecksOfEachNewRead) {
    struct Case {
        const char* what;
        const char* sample;
        uint32_t sub, address, length, parameter;
        Words words;
        uint16_t status;
        uint32_t info;
    };
    // "No room" rows are one entry short: eight logical drives need 16 + 20 x 8 = 176 bytes, and
    // the row offers 156. Version rows expect the upper half of the build number, so the default
    // build 0x02210105 gives 0x221. In the rescan word the channel is byte 0, the id byte 1 and
    // the lun byte 2: 0x00080100 is channel 0, id 1, lun 8, and is refused with 8.
    const Case cases[] = {
        {"controller statistics below x.25", "fw118", 0x3E, 0xFFFF, 184, 0, {}, sim::FW_NOT_INSTALLED, 0x118},
        {"controller statistics, wrong length", "default", 0x3E, 0xFFFF, 180, 0, {}, sim::FW_ILLEGAL_OPERATION, 180},
        {"controller statistics, channel address",
         "default",
         0x3E,
         0x0011FFFF,
         184,
         0,
         {},
         sim::FW_UNKNOWN_DEVICE,
         0x0011FFFF},
        {"logical drive statistics, no room",
         "default",
         0x3D,
         0xFFFF,
         16 + 20 * 7,
         0,
         {},
         sim::FW_ILLEGAL_OPERATION,
         156},
        {"host drive statistics, no room", "default", 0x3F, 0xFFFF, 16 + 20 * 2, 0, {}, sim::FW_ILLEGAL_OPERATION, 56},
        {"device statistics at a device address",
         "default",
         0x2000004B,
         0x00110100,
         20 + 32 * 6,
         0,
         {},
         sim::FW_UNKNOWN_DEVICE,
         0x00110100},
        {"device statistics, no room",
         "default",
         0x2000004B,
         0x0011FFFF,
         20 + 32 * 5,
         0,
         {},
         sim::FW_ILLEGAL_OPERATION,
         180},
        {"combined statistics, no room for the channels",
         "default",
         0x30,
         0xFFFF,
         1584 + 256,
         0,
         {},
         sim::FW_ILLEGAL_OPERATION,
         1840},
        {"build progress of no array", "default", 0x1000001A, 0xFFFF, 4, 5, {}, sim::FW_DRIVE_NOT_EXIST, 5},
        {"rebuild progress, wrong length", "default", 0x1000001B, 0xFFFF, 8, 1, {}, sim::FW_ILLEGAL_OPERATION, 8},
        {"pair build progress of a single drive", "default", 0x10000009, 0xFFFF, 4, 7, {}, sim::FW_DRIVE_NOT_EXIST, 7},
        {"pair build progress of a later member", "default", 0x10000009, 0xFFFF, 4, 6, {}, sim::FW_DRIVE_NOT_EXIST, 6},
        {"migration progress below x.19", "oldfw", 0x1000002B, 0xFFFF, 4, 1, {}, sim::FW_NOT_INSTALLED, 0x106},
        {"parity verify start on a failed array",
         "scanfixture",
         0x1000001C,
         0xFFFF,
         4,
         1,
         {{0, 0}},
         sim::FW_LOGICAL_FAILURE,
         0x1000001C},
        {"parity verify, unknown command", "default", 0x1000001C, 0xFFFF, 4, 1, {{0, 9}}, sim::FW_COMMON_ERROR, 9},
        {"RAID-1 errors of a single drive", "default", 0x6F, 7, 24, 0, {}, sim::FW_DRIVE_NOT_EXIST, 7},
        {"array errors, short", "default", 0x10000032, 1, 20, 0, {}, sim::FW_ILLEGAL_OPERATION, 20},
        {"drive capacity of number 255", "default", 0x1E, 255, 4, 0, {}, sim::FW_DRIVE_NOT_EXIST, 255},
        {"drive byte of a free number", "default", 0xB, 9, 1, 0, {}, sim::FW_DRIVE_NOT_EXIST, 9},
        {"id rescan below x.23", "scan_fw19", 0x74, 0xFFFF, 4, 0, {{0, 0x0000FF00}}, sim::FW_NOT_INSTALLED, 0x113},
        {"id rescan, no such channel", "default", 0x74, 0xFFFF, 4, 0, {{0, 0x00FF0002}}, sim::FW_COMMON_ERROR, 2},
        {"id rescan, id 200", "default", 0x74, 0xFFFF, 4, 0, {{0, 0x0000C800}}, sim::FW_COMMON_ERROR, 200},
        {"id rescan, lun 8", "default", 0x74, 0xFFFF, 4, 0, {{0, 0x00080100}}, sim::FW_COMMON_ERROR, 8},
        {"id map, no such channel", "default", 0x75, 0xFFFF, 20, 0, {{0, 5}}, sim::FW_COMMON_ERROR, 5},
        {"one-id rescan from x.23 on", "default", 0x20000014, 0x0011FFFF, 4, 0, {}, sim::FW_NOT_INSTALLED, 0x221},
        {"defects of a processor", "default", 0x20000015, 0x00110160, 8, 8, {}, sim::FW_COMMON_ERROR, 3},
        {"defects, unknown list format", "default", 0x20000015, 0x00110100, 8, 4, {}, sim::FW_COMMON_ERROR, 4},
        {"defects at a channel address",
         "default",
         0x20000015,
         0x0011FFFF,
         8,
         8,
         {},
         sim::FW_UNKNOWN_DEVICE,
         0x0011FFFF},
        {"identify a missing device",
         "default",
         0x20000054,
         0x0011FFFF,
         32,
         0,
         {{8, 1}, {24, 0x00000400}},
         sim::FW_UNKNOWN_DEVICE,
         0x0400},
        {"identify, count beyond the data",
         "default",
         0x20000054,
         0x0011FFFF,
         32,
         0,
         {{8, 2}},
         sim::FW_ILLEGAL_OPERATION,
         32},
        {"fault bus, wrong length", "default", 0x50, 0xFFFF, 40, 0, {}, sim::FW_ILLEGAL_OPERATION, 40},
        {"selector record, selector 3", "default", 0x4E, 0xFFFF, 16, 0, {{0, 3}}, sim::FW_COMMON_ERROR, 3},
        {"enclosure count, wrong selector",
         "default",
         0x20023,
         0xFFFF,
         12,
         0,
         {{0, 0x30001}},
         sim::FW_COMMON_ERROR,
         0x30001},
        {"cache settings, set 0 of a RAID controller", "default", 0x31, 0xFFFF, 72, 0, {}, sim::FW_COMMON_ERROR, 0},
        {"host drive cluster data of a free number", "default", 0x10010006, 30, 8, 0, {}, sim::FW_DRIVE_NOT_EXIST, 30},
        {"unload of no host drive", "default", 0xA, 0, 0, 9, {}, sim::FW_DRIVE_NOT_EXIST, 9},
        {"enclosure device record, no device",
         "enclosure",
         0x20000,
         0xFFFF,
         51,
         0,
         {{0, 0x00004000}},
         sim::FW_UNKNOWN_DEVICE,
         0x4000},
        {"enclosure configuration, unknown enclosure",
         "enclosure",
         0x20001,
         0xFFFF,
         10,
         0,
         {{0, 0x30001}},
         sim::FW_UNKNOWN_DEVICE,
         0x30001},
        {"enclosure page, unknown page",
         "enclosure",
         0x20002,
         0xFFFF,
         32,
         0,
         {{0, 0x30000}, {8, 0x0C07}},
         sim::FW_COMMON_ERROR,
         7},
        {"enclosure page, no room for the slots",
         "enclosure",
         0x20002,
         0xFFFF,
         14,
         0,
         {{0, 0x30000}, {8, 0x0C03}},
         sim::FW_ILLEGAL_OPERATION,
         14},
        {"enclosure alarm set to 2",
         "enclosure",
         0x20002,
         0xFFFF,
         16,
         0,
         {{0, 0x30000}, {8, 0x0C10}, {12, 2}},
         sim::FW_COMMON_ERROR,
         2},
        {"slot link of a disk in no slot",
         "enclosure",
         0x20011,
         0xFFFF,
         56,
         0,
         {{4, 0x00120100}, {44, 0x00300100}},
         sim::FW_UNKNOWN_DEVICE,
         0x00120100},
        {"slot link without its markers",
         "enclosure",
         0x20011,
         0xFFFF,
         56,
         0,
         {{4, 0x00110100}},
         sim::FW_COMMON_ERROR,
         0},
        {"record of an enclosure processor's address",
         "enclosure",
         0x20021,
         0xFFFF,
         40 + 8 * 6,
         0,
         {{0, 0x30000}, {28, 6}},
         sim::FW_UNKNOWN_DEVICE,
         0x30000},
        {"head of an enclosure processor's address",
         "enclosure",
         0x20022,
         0xFFFF,
         8,
         0,
         {{0, 0x30000}},
         sim::FW_UNKNOWN_DEVICE,
         0x30000},
        {"record write naming no enclosure",
         "enclosures",
         0x20024,
         0xFFFF,
         88,
         0,
         {{0, 0x30002}},
         sim::FW_UNKNOWN_DEVICE,
         0x30002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeds again for every row, also when the sample is the same as before, so the rows do
        // not depend on their order.
        Use(c.sample);
        auto buf = Ask(c.sub, c.address, c.length, c.words, c.parameter);
        EXPECT_EQ(FirmwareStatus(buf), c.status);
        EXPECT_EQ(FirmwareInfo(buf), c.info);
    }
}

// The virtual clock drives the counters, so two reads a known time apart must differ by exact
// amounts. The other statistics records are then read without moving the clock and can be compared
// with the second read.
TEST_F(StatusReads, StatisticsGrowWithTheClockByKnownAmounts) {
    Use("default");
    ASSERT_TRUE(sim::SetVirtualClock(1000000));
    auto a = Ask(0x3E, 0xFFFF, 184);
    ASSERT_TRUE(sim::AdvanceClock(10));
    auto b = Ask(0x3E, 0xFFFF, 184);
    // Microseconds; the time stamp wraps at (0xFFFFFFFF / 100) x 8. The board record's clock
    // rate is the processor's MHz, no time base.
    EXPECT_EQ(D32(a, 0), 1000000ull * 1000000ull % 343597376u);
    // The plain difference holds because the stamp does not wrap between these two times: 1000000
    // s gives 131635840 and ten seconds later it is 141635840, both below 343597376. Another start
    // time could put the wrap in between and break this line.
    EXPECT_EQ(D32(b, 0) - D32(a, 0), 10u * 1000000u);
    auto board = Ask(0x5F, 0xFFFF, 237);
    EXPECT_EQ(D32(board, 36), 100u);
    // The cache's counters hold together instead (cache_counters_test.cpp): statistics words
    // 2-4, 6, 7, 10-15 and 25, 26, 28, 29, 32-37, counter k being word k + 2.
    const std::set<uint32_t> cache = {0, 1, 2, 4, 5, 8, 9, 10, 11, 12, 13, 23, 24, 26, 27, 30, 31, 32, 33, 34, 35};
    // The record is the time stamp and 45 counters, 4 + 4 x 45 = 184 bytes. Outside the cache's
    // words, counter k grows by 2 x (k + 1) each second, so counter 3 grows by 80 in the ten
    // seconds. The different rates also show a counter that has landed in its neighbour's place.
    for (uint32_t k = 0; k < 45; ++k) {
        if (!cache.count(k)) {
            EXPECT_EQ(D32(b, 4 + 4 * k) - D32(a, 4 + 4 * k), 10u * (k + 1) * 2) << k;
        }
    }

    // A 16-byte head, then 20 bytes for each of the eight logical drives. Each entry starts with
    // its drive number, counted from 1.
    auto logical = Ask(0x3D, 0xFFFF, 16 + 20 * 8);
    ASSERT_EQ(FirmwareStatus(logical), sim::FW_SUCCESS);
    EXPECT_EQ(D32(logical, 0), 8u);
    EXPECT_EQ(D32(logical, 4), D32(b, 0));
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(D32(logical, 16 + 20 * i), i + 1);
    auto host = Ask(0x3F, 0xFFFF, 16 + 20 * 3);
    EXPECT_EQ(D32(host, 0), 3u);
    // Host drives count from 0, so the third entry, 40 bytes after the first, carries number 2.
    EXPECT_EQ(D32(host, 16 + 40), 2u);

    // The address 0x0012FFFF selects channel 1 as a whole. Its four devices have ids 0 to 3
    // without a gap, which is why the loop can use p both as entry index and as target id.
    auto devices = Ask(0x2000004B, 0x0012FFFF, 20 + 32 * 4);
    ASSERT_EQ(FirmwareStatus(devices), sim::FW_SUCCESS);
    EXPECT_EQ(D32(devices, 8), 4u);
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(D8(devices, 20 + 32 * p), 1);      // channel index
        EXPECT_EQ(D8(devices, 20 + 32 * p + 1), p);  // target id
        EXPECT_EQ(D8(devices, 20 + 32 * p + 2), 0);  // lun
        EXPECT_EQ(D8(devices, 20 + 32 * p + 3), 1);  // present
    }

    // The older combined record: entries by number, each with its present flag (drive 0
    // too), an absent one all zero.
    auto all = Ask(0x30, 0xFFFF, 1584 + 256 * 2);
    ASSERT_EQ(FirmwareStatus(all), sim::FW_SUCCESS);
    EXPECT_EQ(D32(all, 0), D32(b, 0));
    // A counter outside the cache's reads alike in both; the record kind word (the first
    // counter) tells the older record's cache layout from the newer one.
    EXPECT_EQ(D32(all, 16), D32(b, 16));
    EXPECT_EQ(D32(all, 4), 0u);
    EXPECT_NE(D32(b, 4), 0u);
    // This record has fixed slots, so an entry is found by its number and not by counting present
    // drives. The logical drive slots start at 96 and the host drive slots at 796, which leaves
    // (796 - 96) / 20 = 35 slots for drives 0 to 34.
    for (size_t w = 0; w < 5; ++w) EXPECT_EQ(D32(all, 96 + 20 * 0 + 4 * w), 0u) << "no logical drive 0, word " << w;
    EXPECT_EQ(D32(all, 96 + 20 * 5), 1u);
    EXPECT_EQ(D32(all, 796 + 20 * 0), 1u) << "host drive 0 is present";
    EXPECT_EQ(D32(all, 796 + 20 * 2), 1u);
    EXPECT_EQ(D32(all, 796 + 20 * 3), 0u);
    EXPECT_NE(D32(all, 796 + 20 * 2 + 4), 0u) << "its counters";
    // Device slots are 32 bytes each and go by target id, in a block of 256 bytes per channel from
    // byte 1584 on. Channel 0, target 5 therefore starts at 1584 + 160 = 1744, and the unused id 4
    // keeps its empty slot before it.
    EXPECT_EQ(D8(all, 1584 + 32 * 5), 1) << "channel 0, target 5";
    EXPECT_EQ(D8(all, 1584 + 32 * 4), 0) << "no device has target id 4";
    EXPECT_EQ(D8(all, 1584 + 256 + 32 * 3 + 1), 1) << "channel 1, target 3";
}

// With no work under way the progress requests answer at once, and most report 100. The exceptions
// are the RAID-1 drive with a member still being built, which reads 0, and request 0x1000002C,
// which answers a capacity and not a percentage.
TEST_F(StatusReads, ProgressReadsAnswerIdleStates) {
    Use("scanfixture");
    struct Case {
        uint32_t sub, parameter, percent;
    };
    const Case cases[] = {
        {0x1000001A, 1, 100},  // the failed array is not building
        {0x1000001B, 1, 100}, {0x10000033, 1, 100},
        {0x10000009, 5, 0},                               // the RAID-1 drive has a member being built
        {0x1000002B, 1, 100}, {0x1000002C, 1, 53349720},  // grows to nothing more than it has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        auto buf = Ask(c.sub, 0xFFFF, 4, {}, c.parameter);
        ASSERT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        EXPECT_EQ(D32(buf, 0), c.percent);
    }
    // Command word 3 only asks for the state, so it succeeds on the same failed array where
    // command 0, the start, is refused with FW_LOGICAL_FAILURE.
    auto poll = Ask(0x1000001C, 0xFFFF, 4, {{0, 3}}, 1);
    EXPECT_EQ(D8(poll, 2), 100);
    EXPECT_EQ(D8(poll, 3), 0);
    // A member being built does not count as a failed one: the error count in byte 22 stays 0 for
    // the same drive 5 that reports build progress above.
    auto errors = Ask(0x6F, 5, 24 + 12);
    EXPECT_EQ(FirmwareStatus(errors), sim::FW_SUCCESS);
    EXPECT_EQ(D8(errors, 22), 0);
    EXPECT_EQ(D32(Ask(0x1E, 9, 4), 0), 17783240u);
    // A free number within the drive range answers a capacity of 0, while number 255 is refused
    // with FW_DRIVE_NOT_EXIST in the table of checks.
    EXPECT_EQ(D32(Ask(0x1E, 10, 4), 0), 0u) << "a free number has no capacity yet";
    EXPECT_EQ(D8(Ask(0xB, 7, 1), 0), 2) << "the member being built";
}

// RAID-1 drive 5 of the default sample: member 6 on channel 1, position 2 (id 2), then the
// master on channel 0, position 2 (id 2) failed too. The count names every failed member;
// the entries follow as far as the room goes.
TEST_F(StatusReads, Raid1ErrorInformationNamesTheDisksOfFailedMembers) {
    Use("default");
    // The member is failed before the master on purpose. The list read further down still starts
    // with drive 5, which shows that entries follow the drive's members and not the order of the
    // failures.
    ASSERT_TRUE(sim::InjectDiskFailure(0, 1, 2).has_value());
    auto one = Ask(0x6F, 5, 24 + 12 * 2);
    ASSERT_EQ(FirmwareStatus(one), sim::FW_SUCCESS);
    EXPECT_EQ(D8(one, 22), 1);
    EXPECT_EQ(D32(one, 24), 6u);
    EXPECT_EQ(D32(one, 28), 1u);
    EXPECT_EQ(D8(one, 32), 1) << "channel index";
    EXPECT_EQ(D8(one, 33), 2) << "target id";
    EXPECT_EQ(D8(one, 34), 0) << "lun";
    // The request has room for two entries and only one member has failed, so the unused second
    // entry must read as zeros.
    for (size_t i = 24 + 12; i < 24 + 24; ++i) EXPECT_EQ(D8(one, i), 0) << i;

    ASSERT_TRUE(sim::InjectDiskFailure(0, 0, 2).has_value());
    auto small = Ask(0x6F, 5, 24 + 12);
    ASSERT_EQ(FirmwareStatus(small), sim::FW_SUCCESS);
    EXPECT_EQ(D8(small, 22), 2) << "both members, one entry of room";
    EXPECT_EQ(D32(small, 24), 5u) << "the master first";
    EXPECT_EQ(D8(small, 32), 0);
    // A request with room for the 24-byte head alone is valid too and still gives the full count,
    // so a caller can learn from it how much room the entries need: here 24 + 12 x 2.
    auto head = Ask(0x6F, 5, 24);
    EXPECT_EQ(D8(head, 22), 2);
    auto all = Ask(0x6F, 5, 24 + 12 * 2);
    EXPECT_EQ(D32(all, 24 + 12), 6u);
}

// Goes through the channel and device requests one after another, changing the machine twice: to
// an older build for the one-id rescan, which the default build refuses, and to an edited text
// that gives a disk some defects.
TEST_F(StatusReads, IdMapsRescansDefectsAndIdentify) {
    Use("default");
    auto map = Ask(0x75, 0xFFFF, 20, {{0, 0}});
    ASSERT_EQ(FirmwareStatus(map), sim::FW_SUCCESS);
    EXPECT_EQ(D8(map, 1), 16);
    // Channel 0 holds ids 0, 1, 2, 3, 5 and 6, the controller is 7: free are 4 and 8 to 15.
    EXPECT_EQ(D16(map, 4), 0xFF10);
    for (size_t i = 6; i < 20; ++i) EXPECT_EQ(D8(map, i), 0) << i;
    EXPECT_EQ(FirmwareStatus(Ask(0x74, 0xFFFF, 4, {{0, 0x0000FF01}})), sim::FW_SUCCESS);  // every id of channel 1
    Use("scan_fw19");
    // The word names the id in byte 1, so 0x0500 asks for id 5. Byte 3 of the answer says whether
    // a device is there: 1 for id 5, and 0 for id 4 in the next request. A missing device is
    // therefore an answer and not a refusal.
    auto probe = Ask(0x20000014, 0x0011FFFF, 4, {{0, 0x00000500}});
    ASSERT_EQ(FirmwareStatus(probe), sim::FW_SUCCESS);
    EXPECT_EQ(D8(probe, 3), 1);
    EXPECT_EQ(D8(Ask(0x20000014, 0x0011FFFF, 4, {{0, 0x00000400}}), 3), 0);

    std::string text = *sim::SampleText("default");
    // The 18 characters replaced are exactly the serial line's text, which is put back with the
    // two defect counts behind it, so they land in the same disk's section. If the sample's serial
    // or its spacing changes, find returns npos and replace throws.
    text.replace(text.find("serial = \"RS40000\""), 18,
                 "serial = \"RS40000\"\ngrown_defects = 3\nprimary_defects = 41");
    ASSERT_TRUE(sim::SeedMachineText(text));
    // The machine has been seeded anew without Use, so the handle has to be opened here as well.
    h_ = Open("\\\\.\\Scsi0:");
    // The parameter selects the list: 8 the grown defects, 16 the primary ones. The answer holds
    // the count and then, as the primary read checks, the list format it was asked for.
    auto grown = Ask(0x20000015, 0x00110100, 8, {}, 8);
    auto primary = Ask(0x20000015, 0x00110100, 8, {}, 16);
    EXPECT_EQ(D32(grown, 0), 3u);
    EXPECT_EQ(D32(primary, 0), 41u);
    EXPECT_EQ(D32(primary, 4), 16u);
    // Word 8 is the number of devices, and their addresses follow from byte 24 in steps of 8. Two
    // devices need 24 + 8 x 2 = 40 bytes; the same count in 32 bytes is refused in the table of
    // checks. The two named here are channel 0, id 5 and channel 1, id 3.
    auto identify =
        Ask(0x20000054, 0x0011FFFF, 40, {{0, 0x01010001}, {8, 2}, {12, 10}, {24, 0x00000500}, {32, 0x00000301}});
    EXPECT_EQ(FirmwareStatus(identify), sim::FW_SUCCESS);
}

// The first read turns the processor's channel and id into the enclosure address 0x30000, which
// the later requests use to name the enclosure. Values that appear in several records, such as the
// slot count 6, must agree between them.
TEST_F(StatusReads, EnclosureRecords) {
    Use("enclosure");
    auto info = Ask(0x20000, 0xFFFF, 51, {{0, 0x00000600}});  // channel 0, id 6: the processor
    ASSERT_EQ(FirmwareStatus(info), sim::FW_SUCCESS);
    EXPECT_EQ(D8(info, 3), 1);
    EXPECT_EQ(D32(info, 4), 0x30000u);
    EXPECT_EQ(D32(info, 12), 0x10000u);
    EXPECT_EQ(D32(info, 16), 0x5AFE0001u);
    EXPECT_EQ(D32(info, 40), 6u);
    auto disk = Ask(0x20000, 0xFFFF, 51, {{0, 0x00000100}});
    EXPECT_EQ(FirmwareStatus(disk), sim::FW_SUCCESS);
    EXPECT_EQ(D8(disk, 3), 0) << "a disk is no enclosure";

    auto config = Ask(0x20001, 0xFFFF, 10, {{0, 0x30000}});
    // Compares everything from byte 4 to the end of the buffer, so a length other than 10 data
    // bytes fails as well. The first three values are 6 slots, 2 power supplies and 3 fans.
    EXPECT_EQ(std::vector<uint8_t>(config.begin() + 28 + 76 + 4, config.end()),
              (std::vector<uint8_t>{6, 2, 3, 3, 1, 1}));

    // Word 4 names the disk and word 44 holds the markers without which the request is refused. In
    // the answer, bytes 45 and 46 still hold the markers 1 and 0x30 (48), while byte 44 has been
    // filled with the enclosure's part.
    auto link = Ask(0x20011, 0xFFFF, 56, {{4, 0x00110150}, {44, 0x00300100}});
    ASSERT_EQ(FirmwareStatus(link), sim::FW_SUCCESS);
    EXPECT_EQ(D32(link, 8), 0x10000u);
    EXPECT_EQ(D32(link, 12), 0x5AFE0001u);
    EXPECT_EQ(D8(link, 40), 4);
    EXPECT_EQ(D32(link, 36), 6u) << "the enclosure's slots, as its record's byte 40";
    EXPECT_EQ(D8(link, 44), 3) << "the high word of enclosure address 0x30000";
    EXPECT_EQ(D8(link, 45), 1);
    EXPECT_EQ(D8(link, 46), 48);

    // Pages: sensors are a signed temperature and a state byte each, then the overall state.
    auto sensors = Ask(0x20002, 0xFFFF, 12 + 10, {{0, 0x30000}, {8, 0x0C06}});
    ASSERT_EQ(FirmwareStatus(sensors), sim::FW_SUCCESS);
    // Each sensor takes 3 bytes, so the temperatures are at 12, 15 and 18 and their states at 14,
    // 17 and 20. With the overall state at 21 the answer is 12 + 3 x 3 + 1 = 22 bytes long.
    EXPECT_EQ(D16(sensors, 12), 25);
    EXPECT_EQ(D16(sensors, 15), 26);
    EXPECT_EQ(D16(sensors, 18), 31);
    for (size_t at : {14u, 17u, 20u, 21u}) EXPECT_EQ(D8(sensors, at), 0) << "within range: byte " << at;
    // Power supplies and fans in the enclosure codes: 0 operational, fan 2 not present.
    auto power = Ask(0x20002, 0xFFFF, 12 + 2, {{0, 0x30000}, {8, 0x0C04}});
    ASSERT_EQ(FirmwareStatus(power), sim::FW_SUCCESS);
    EXPECT_EQ(D8(power, 12), 0);
    EXPECT_EQ(D8(power, 13), 0);
    auto fans = Ask(0x20002, 0xFFFF, 12 + 3, {{0, 0x30000}, {8, 0x0C05}});
    EXPECT_EQ(D8(fans, 12), 0);
    EXPECT_EQ(D8(fans, 14), 2);
    // The low byte of word 8 is the page, here 3. It returns 4 bytes for each of the six slots,
    // hence 24 bytes after the head, and the last byte of an entry tells a filled slot from an
    // empty one.
    auto slots = Ask(0x20002, 0xFFFF, 12 + 24, {{0, 0x30000}, {8, 0x0C03}});
    EXPECT_EQ(D8(slots, 12 + 3), 1);
    EXPECT_EQ(D8(slots, 12 + 4 * 5 + 3), 0) << "the empty slot";
    // The alarm is kept as set.
    EXPECT_EQ(FirmwareStatus(Ask(0x20002, 0xFFFF, 16, {{0, 0x30000}, {8, 0x0C10}, {12, 1}})), sim::FW_SUCCESS);
    // Page 0x10 sets the alarm and page 0 reads it back, so the value has to survive from one
    // request to the next.
    EXPECT_EQ(D8(Ask(0x20002, 0xFFFF, 13, {{0, 0x30000}, {8, 0x0C00}}), 12), 1);
}

// An [enclosure] section without power_supplies and fans gets two power supplies and three
// fans, healthy in the enclosure codes: 0, operational (and on). The configuration names
// their counts (0x20001 bytes 5 and 6), pages 4 and 5 their state bytes from byte 12.
TEST_F(StatusReads, EnclosurePartsWithoutStatesReadHealthy) {
    Use("enclosure_drives");
    // The two enclosures differ only in the low word of their address. Reading both shows that the
    // defaults are filled in for each section and not just for the first.
    for (uint32_t enclosure : {0x30000u, 0x30001u}) {
        SCOPED_TRACE(enclosure);
        auto config = Ask(0x20001, 0xFFFF, 10, {{0, enclosure}});
        ASSERT_EQ(FirmwareStatus(config), sim::FW_SUCCESS);
        // The counts are asserted before the pages are read, because the lengths 12 + 2 and 12 + 3
        // below are built on them.
        ASSERT_EQ(D8(config, 5), 2);
        ASSERT_EQ(D8(config, 6), 3);
        auto power = Ask(0x20002, 0xFFFF, 12 + 2, {{0, enclosure}, {8, 0x0C04}});
        auto fans = Ask(0x20002, 0xFFFF, 12 + 3, {{0, enclosure}, {8, 0x0C05}});
        ASSERT_EQ(FirmwareStatus(power), sim::FW_SUCCESS);
        ASSERT_EQ(FirmwareStatus(fans), sim::FW_SUCCESS);
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(D8(power, 12 + i), 0) << "power supply " << i;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(D8(fans, 12 + i), 0) << "fan " << i;
    }
}

// The report data request (0x7F) hands out the message log in rounds. Head: u32 0x10000,
// u32 36 (where entries start), u32 room, u32 start (0 from the first entry, else on from
// the last round), byte 16 255; the answer's byte 19 says more remain, u32 at 32 counts the
// entries. An entry: u32 length (a multiple of 4), u32 kind, the source text from byte 12,
// the message text from byte 40, or 44 for kind 3.
TEST_F(StatusReads, ReportDataHandsOutTheMessageLogInRounds) {
    Use("default");
    struct Entry {
        uint32_t kind;
        std::string source, text;
    };
    // The log the default sample is expected to hold, in order. The lengths computed from these
    // texts must match the answer byte for byte, so a changed message in the sample has to be
    // changed here too.
    const Entry log[] = {
        {0, "Cache RAM", "64 MB SDRAM with ECC tested, no errors"},
        {0, "SCSI-A", "Bus scan: 5 disks, 1 processor"},
        {3, "Array Drive 1", "Parity verify finished, no parity errors found"},
    };
    auto size = [](const Entry& e) {
        // Text offset, text and its ending zero, rounded up to a multiple of 4. The first entry
        // has 38 characters: 40 + 38 + 1 = 79, which becomes 80. The other two come to 72 and 92.
        return static_cast<uint32_t>(((e.kind == 3 ? 44 : 40) + e.text.size() + 1 + 3) & ~3u);
    };
    auto text = [&](const std::vector<uint8_t>& b, size_t at) {
        std::string t;
        // Stops at the ending zero. Should the zero be missing, at() throws at the end of the
        // buffer instead of running on.
        for (size_t i = at; b.at(28 + 76 + i) != 0; ++i) t += static_cast<char>(b[28 + 76 + i]);
        return t;
    };
    // The request length stays at 2048 in every round. Only the room word limits how many entries
    // are handed out, and a start other than 0 goes on after the last round.
    auto read = [&](uint32_t room, uint32_t start) {
        return Ask(0x7F, 0xFFFF, 2048, {{0, 0x10000}, {4, 36}, {8, room}, {12, start}, {16, 255}});
    };
    auto expectEntry = [&](const std::vector<uint8_t>& b, size_t at, const Entry& e) {
        EXPECT_EQ(D32(b, at), size(e));
        EXPECT_EQ(D32(b, at + 4), e.kind);
        EXPECT_EQ(D32(b, at + 8), 0u);
        EXPECT_EQ(text(b, at + 12), e.source);
        EXPECT_EQ(text(b, at + (e.kind == 3 ? 44 : 40)), e.text);
    };

    auto all = read(1971, 0);
    ASSERT_EQ(FirmwareStatus(all), sim::FW_SUCCESS);
    EXPECT_EQ(D32(all, 32), 3u);
    EXPECT_EQ(D8(all, 19), 0) << "nothing remains";
    // Entries lie back to back from byte 36, each found by adding the length of the one before:
    // 36, 116 and 188 for this log.
    size_t at = 36;
    for (const Entry& e : log) {
        expectEntry(all, at, e);
        at += size(e);
    }

    // A room of one entry: a round each, byte 19 set until the last.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The room is exactly one entry's length, which must be enough. The rounds depend on each
        // other: round 0 goes back to the first entry after the full read above, and the later
        // ones continue from the place the controller has kept, so they cannot be reordered.
        auto round = read(size(log[i]), i == 0 ? 0 : 1971);
        ASSERT_EQ(FirmwareStatus(round), sim::FW_SUCCESS);
        EXPECT_EQ(D32(round, 32), 1u);
        EXPECT_EQ(D8(round, 19), i < 2 ? 1 : 0);
        expectEntry(round, 36, log[i]);
    }
    EXPECT_EQ(D32(read(1971, 0), 32), 3u) << "start 0 reads from the first entry again";

    // A room that takes not even the first entry is refused rather than answered "more".
    auto tooSmall = read(size(log[0]) - 4, 0);
    EXPECT_EQ(FirmwareStatus(tooSmall), sim::FW_COMMON_ERROR);
    EXPECT_EQ(FirmwareInfo(tooSmall), size(log[0]) - 4);
    auto badHead = Ask(0x7F, 0xFFFF, 2048, {{0, 0x10000}, {4, 40}, {8, 1971}});
    EXPECT_EQ(FirmwareStatus(badHead), sim::FW_COMMON_ERROR);
    EXPECT_EQ(FirmwareInfo(badHead), 40u);
}

// Checks that the scan fixture's records agree with each other: drive numbers, the array with a
// missing component, a drive split into two host drives, and a host drive that belongs to another
// controller.
TEST_F(StatusReads, ScanFixtureAnswers) {
    Use("scanfixture");
    // Drive numbers: chain heads only.
    EXPECT_EQ(D32(Ask(0x1, 0xFFFF, 4), 0), 6u);  // 1, 2, 3, 5, 8, 9
    // The array record names the missing component with the missing bit (entry byte 1 bit 1;
    // bit 0 is a failed one).
    auto array = Ask(0x10000012, 0xFFFF, 324, {}, 1);
    ASSERT_EQ(FirmwareStatus(array), sim::FW_SUCCESS);
    EXPECT_EQ(D8(array, 2), 6);
    EXPECT_EQ(D16(array, 316), 4);
    const uint8_t states[] = {0, 0, 0, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(D8(array, 40 + 8 * i), i + 1);
        EXPECT_EQ(D8(array, 40 + 8 * i + 1), states[i]) << i;
    }
    EXPECT_EQ(D8(array, 40 + 32), 0xFF) << "end entry";
    // The size is 3 x 17783240 = 53349720, while the record lists four components, one of them
    // missing.
    EXPECT_EQ(D32(array, 8), 53349720u) << "sized by the components that are there";
    // Drive 4 is no logical drive: its record and table entry are empty.
    EXPECT_EQ(FirmwareStatus(Ask(0x7, 4, 57)), sim::FW_DRIVE_NOT_EXIST);
    // The split drive lists its host drives in disk order, 4 before 2.
    auto split = Ask(0x10010001, 0xFFFF, 5116, {{0, 255}, {4, 16}}, 9);
    ASSERT_EQ(FirmwareStatus(split), sim::FW_SUCCESS);
    EXPECT_EQ(D32(split, 0), 2u);
    EXPECT_EQ(D8(split, 16 + 12), 4);
    EXPECT_EQ(D8(split, 36 + 12), 2);
    EXPECT_EQ(D32(split, 36 + 16), 8000000u);
    // Host drive 2 starts at block 8000000, where host drive 4 ends, and takes the rest of drive
    // 9: 17783240 - 8000000 = 9783240 blocks.
    EXPECT_EQ(D32(split, 36 + 8), 17783240u - 8000000u);
    // The whole-controller list, in the smaller size, carries the foreign host drive.
    auto all = Ask(0x10010002, 0xFFFF, 2016, {{0, 100}, {4, 16}});
    ASSERT_EQ(FirmwareStatus(all), sim::FW_SUCCESS);
    // Asserted rather than expected, since the loop and the offsets below read five entries.
    ASSERT_EQ(D32(all, 0), 5u);
    std::vector<int> order;
    for (size_t i = 0; i < 5; ++i) order.push_back(D8(all, 16 + 20 * i + 12));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 4, 2, 3}));
    EXPECT_EQ(D8(all, 16 + 20 * 4 + 13), 20) << "the foreign drive's base on its own controller";
    EXPECT_EQ(D32(all, 16 + 20 * 4 + 8), 4096000u);
    // No base drive lists the foreign host drive.
    for (uint32_t base : {1u, 5u, 9u}) {
        auto list = Ask(0x10010001, 0xFFFF, 2016, {{0, 100}, {4, 16}}, base);
        for (uint32_t i = 0; i < D32(list, 0); ++i) EXPECT_NE(D8(list, 16 + 20 * i + 12), 3);
    }
    // Cluster data is named by the drive the host drives lie on.
    EXPECT_EQ(FirmwareStatus(Ask(0x10010006, 9, 8)), sim::FW_SUCCESS);
}

// Runs the same requests against four builds, each later one answering one more of the gated
// reads. The older drive table is asked for on every build and must work on all of them.
TEST_F(StatusReads, ScanFixtureAtEachFirmwareStep) {
    struct Case {
        const char* sample;
        uint16_t lists, tableParts, cluster;  // statuses of the three version-gated reads
    };
    const Case cases[] = {
        {"scan_fw18", sim::FW_NOT_INSTALLED, sim::FW_NOT_INSTALLED, sim::FW_NOT_INSTALLED},
        {"scan_fw19", sim::FW_SUCCESS, sim::FW_NOT_INSTALLED, sim::FW_NOT_INSTALLED},
        {"scan_fw25", sim::FW_SUCCESS, sim::FW_SUCCESS, sim::FW_NOT_INSTALLED},
        {"scan_fw30", sim::FW_SUCCESS, sim::FW_SUCCESS, sim::FW_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        Use(c.sample);
        EXPECT_EQ(FirmwareStatus(Ask(0x10010001, 0xFFFF, 2016, {{0, 100}, {4, 16}}, 1)), c.lists);
        EXPECT_EQ(FirmwareStatus(Ask(0x10010002, 0xFFFF, 2016, {{0, 100}, {4, 16}})), c.lists);
        // The table in parts takes the number of entries, the first drive and the offset of the
        // entries: 16 + 12 x 128 = 1552 bytes.
        EXPECT_EQ(FirmwareStatus(Ask(0x10000034, 0xFFFFFFFF, 1552, {{0, 128}, {8, 0}, {12, 16}})), c.tableParts);
        EXPECT_EQ(FirmwareStatus(Ask(0x10010006, 1, 8)), c.cluster);
        // The one-part table below x.25 covers drives 0 to 34: every fixture drive is there.
        auto table = Ask(0x1000000F, 0xFFFF, 420);
        ASSERT_EQ(FirmwareStatus(table), sim::FW_SUCCESS);
        EXPECT_EQ(D8(table, 12 * 9 + 4), 1);
        EXPECT_EQ(D8(table, 12 * 4 + 4), 0) << "the missing component has no entry";
        EXPECT_EQ(D8(table, 12 * 1 + 6), 1) << "array master";
    }
}

}  // namespace
