// Enclosures without processor through the driver stand-in, byte for byte: the count and
// slot words, the heads and records (entries from byte 32), the old record releasing its
// entries and the new one replacing vendor, name and entries, what the machine file keeps,
// the removal of their configuration, and every refusal leaving the machine as it was.
#include <array>
#include <string>
#include <vector>

#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

// The "enclosures" sample: two enclosures of eight slots; 0 not configured, 1 "RAIDSIM"
// "SHELF B" with channel 1's target ids 0, 1, 2, 3 in slots 0, 1, 2 and 4.
constexpr uint32_t kEnclosure1 = 0x30001;

// Braced entries read in this order: {1, 0, 5} is channel 1, target id 0, slot 5. The wire form
// keeps the same order in its last three bytes.
struct Entry {
    uint8_t channel, targetId, slot;
};

// The helpers build on one another: Head, Read and the tests send through Fw, Record builds the
// bytes for the writing calls, and Section cuts one enclosure out of Dump. The expected values
// depend on the seeded sample, so a change to that sample breaks them.
class PlainEnclosures : public DriverFixture {
protected:
    // A fatal assertion here keeps the test body from running, so no test goes on with an invalid
    // handle.
    void SetUp() override {
        Seed("enclosures");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // Sends one firmware command and takes the reply from the same buffer, so the returned data is
    // as long as the data sent and a caller must size it for the answer. The return code is
    // expected to be 1 even for a refused command; the refusal itself shows in the firmware status
    // and info.
    Answer Fw(uint32_t sub, const std::vector<uint8_t>& data) {
        auto buf = Firmware(0, sub, 0xFFFF, static_cast<uint32_t>(data.size()), 0);
        std::copy(data.begin(), data.end(), buf.begin() + kData);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return {FirmwareStatus(buf), FirmwareInfo(buf), std::vector<uint8_t>(buf.begin() + kData, buf.end())};
    }
    // Asks with the selector in bytes 0 to 3 and reads the number of entries from bytes 4 to 7. A
    // refusal is recorded as a failure here, so tests of refusals call Fw directly.
    uint32_t Head(uint32_t selector) {
        std::vector<uint8_t> d(8, 0);
        Put32(d, 0, selector);
        Answer a = Fw(0x20022, d);
        EXPECT_EQ(a.status, sim::FW_SUCCESS);
        return Get32(a.data, 4);
    }
    // The size is 32 bytes of head, 8 per entry and 8 more at the end: room for 4 entries makes 72
    // bytes. The word at 28 carries the room on the way in and the number of entries on the way
    // back.
    Answer Read(uint32_t selector, uint32_t room) {
        std::vector<uint8_t> d(40 + 8 * room, 0);
        Put32(d, 0, selector);
        Put32(d, 28, room);
        return Fw(0x20021, d);
    }
    // A record of enclosure `number` with `entries`; `count` and `extra` bytes for refusals.
    static std::vector<uint8_t> Record(uint32_t number, const std::string& vendor, const std::string& name,
                                       const std::vector<Entry>& entries, int count = -1, size_t extra = 0) {
        // The zero fill pads a short vendor or name. `extra` lengthens the data without adding
        // entries, so a false count can still agree with the size: count 9 with 72 extra bytes
        // gives 112, which is 40 + 8 * 9.
        std::vector<uint8_t> d(40 + 8 * entries.size() + extra, 0);
        Put32(d, 0, 0x30000 | number);
        // Vendor has bytes 4 to 15 and name bytes 16 to 27. Nothing cuts a longer text, so 12
        // characters is the most either can take before it runs into the next field.
        std::copy(vendor.begin(), vendor.end(), d.begin() + 4);
        std::copy(name.begin(), name.end(), d.begin() + 16);
        Put32(d, 28, count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
        for (size_t k = 0; k < entries.size(); ++k) {
            // An entry opens with the plain enclosure number, without the 0x30000 that the
            // record's own first word carries.
            Put32(d, 32 + 8 * k, number);
            d[36 + 8 * k] = 3;
            d[37 + 8 * k] = entries[k].channel;
            d[38 + 8 * k] = entries[k].targetId;
            d[39 + 8 * k] = entries[k].slot;
        }
        return d;
    }
    // A failed dump is recorded as a failure and gives an empty text, so the caller can go on
    // without touching an empty optional.
    static std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    // The machine file's section of enclosure `e`.
    static std::string Section(int e) {
        // The section runs from its heading to the blank line after it, which is left out. A
        // missing heading gives an empty string, and a last section without a blank line after it
        // runs to the end of the text.
        const std::string dump = Dump();
        const size_t at = dump.find("[plain_enclosure 0 " + std::to_string(e) + "]");
        if (at == std::string::npos) return {};
        const size_t end = dump.find("\n\n", at);
        return dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(PlainEnclosures, CountSlotsHeadsAndRecordsInTheirLayout) {
    std::vector<uint8_t> count(12, 0);
    Put32(count, 0, 0x30000);
    Answer c = Fw(0x20023, count);
    ASSERT_EQ(c.status, sim::FW_SUCCESS);
    EXPECT_EQ(c.data, (std::vector<uint8_t>{0, 0, 3, 0, 2, 0, 0, 0, 8, 0, 0, 0})) << "two enclosures of 8 slots";

    EXPECT_EQ(Head(kEnclosure0), 0u);
    EXPECT_EQ(Head(kEnclosure1), 4u);
    Answer r = Read(kEnclosure1, 4);
    ASSERT_EQ(r.status, sim::FW_SUCCESS);
    ASSERT_EQ(r.data.size(), 72u);
    std::vector<uint8_t> expected(72, 0);
    Put32(expected, 0, kEnclosure1);
    const std::string vendor = "RAIDSIM", name = "SHELF B";
    std::copy(vendor.begin(), vendor.end(), expected.begin() + 4);
    std::copy(name.begin(), name.end(), expected.begin() + 16);
    expected[28] = 4;
    // The last disk has id 3 but slot 4, so this entry would show the two bytes swapped; in the
    // first three entries id and slot are equal.
    const std::array<uint8_t, 8> entries[] = {
        {1, 0, 0, 0, 3, 1, 0, 0}, {1, 0, 0, 0, 3, 1, 1, 1}, {1, 0, 0, 0, 3, 1, 2, 2}, {1, 0, 0, 0, 3, 1, 3, 4}};
    for (size_t k = 0; k < 4; ++k) std::copy(entries[k].begin(), entries[k].end(), expected.begin() + 32 + 8 * k);
    EXPECT_EQ(r.data, expected) << "entries from byte 32, the last 8 bytes zero";

    // With room for no entries the reply is still 40 bytes, and only the selector is not zero.
    Answer empty = Read(kEnclosure0, 0);
    ASSERT_EQ(empty.status, sim::FW_SUCCESS);
    EXPECT_EQ(empty.data, (std::vector<uint8_t>{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PlainEnclosures, TheOldRecordReleasesItsEntriesAndTheNewOneIsWhatHolds) {
    // The record as read goes back: its entries leave; vendor and name stay.
    Answer old = Read(kEnclosure1, 4);
    ASSERT_EQ(old.status, sim::FW_SUCCESS);
    // The bytes just read are sent back unchanged, which also shows that the reading and releasing
    // calls share one layout.
    EXPECT_EQ(Fw(0x20024, old.data).status, sim::FW_SUCCESS);
    EXPECT_EQ(Head(kEnclosure1), 0u);
    // Without entries the section has no "entries" line at all, rather than an empty one.
    EXPECT_EQ(Section(1), "[plain_enclosure 0 1]\nslots = 8\nvendor = \"RAIDSIM\"\nname = \"SHELF B\"");

    // Only entries still kept leave: one naming another slot changes nothing.
    ASSERT_EQ(Fw(0x20020, Record(1, "RAIDSIM", "SHELF B", {{1, 0, 0}, {1, 1, 1}})).status, sim::FW_SUCCESS);
    // Disk 1:0 sits in slot 0, so an entry giving slot 5 does not match. The call still succeeds,
    // and both entries stay.
    EXPECT_EQ(Fw(0x20024, Record(1, "", "", {{1, 0, 5}})).status, sim::FW_SUCCESS);
    EXPECT_EQ(Head(kEnclosure1), 2u);

    // The new record of enclosure 0, vendor and name of 12 bytes without a zero byte: a
    // disk it names leaves enclosure 1.
    ASSERT_EQ(Fw(0x20020, Record(0, "ABCDEFGHIJKL", "NAME-TWELVE!", {{1, 1, 7}, {0, 5, 0}})).status, sim::FW_SUCCESS);
    // The entries are kept in the order sent: 1:1:7 stands before 0:5:0, although its channel is
    // higher.
    EXPECT_EQ(Section(0),
              "[plain_enclosure 0 0]\nslots = 8\nvendor = \"ABCDEFGHIJKL\"\nname = \"NAME-TWELVE!\"\n"
              "entries = 1:1:7 0:5:0");
    EXPECT_EQ(Section(1),
              "[plain_enclosure 0 1]\nslots = 8\nvendor = \"RAIDSIM\"\nname = \"SHELF B\"\n"
              "entries = 1:0:0");
    Answer now = Read(kEnclosure0, 2);
    ASSERT_EQ(now.status, sim::FW_SUCCESS);
    // The 24 bytes from 4 to 27 read as one run because no zero byte divides the two full fields.
    EXPECT_EQ(std::string(now.data.begin() + 4, now.data.begin() + 28), "ABCDEFGHIJKLNAME-TWELVE!");
    EXPECT_EQ(std::vector<uint8_t>(now.data.begin() + 32, now.data.begin() + 48),
              (std::vector<uint8_t>{0, 0, 0, 0, 3, 1, 1, 7, 0, 0, 0, 0, 3, 0, 5, 0}));

    // An empty record: not configured again.
    EXPECT_EQ(Fw(0x20020, Record(0, "", "", {})).status, sim::FW_SUCCESS);
    EXPECT_EQ(Head(kEnclosure0), 0u);
    EXPECT_EQ(Section(0), "[plain_enclosure 0 0]\nslots = 8\nvendor = \"\"\nname = \"\"");
}

TEST_F(PlainEnclosures, RemovingTheirConfigurationEmptiesEveryRecord) {
    EXPECT_EQ(Fw(0x20025, {2}).status, sim::FW_SUCCESS);
    EXPECT_EQ(Head(kEnclosure1), 0u);
    // Unlike releasing the entries by record, this clears vendor and name too; the section itself
    // stays with its 8 slots.
    EXPECT_EQ(Section(1), "[plain_enclosure 0 1]\nslots = 8\nvendor = \"\"\nname = \"\"");
}

TEST_F(PlainEnclosures, RefusalsLeaveTheMachineAsItWas) {
    struct Case {
        const char* what;
        uint32_t sub;
        std::vector<uint8_t> data;
        uint16_t status;
        uint32_t info;
    };
    // The sample has enclosures 0 and 1, so 2 is the first number without one.
    std::vector<uint8_t> head(8, 0);
    Put32(head, 0, 0x30002);
    std::vector<uint8_t> room(40 + 8 * 3, 0);
    Put32(room, 0, kEnclosure1);
    // Enclosure 1 holds 4 entries, one more than this room. The data length fits the room, so only
    // the room can be the reason for the refusal.
    Put32(room, 28, 3);
    std::vector<uint8_t> shortRead(40 + 8 * 3, 0);
    Put32(shortRead, 0, kEnclosure1);
    // A count of 4 needs 72 bytes and this buffer has 64, the length that comes back as info.
    Put32(shortRead, 28, 4);
    std::vector<uint8_t> wrongNumber = Record(1, "", "", {{1, 0, 0}});
    // Byte 32 is the low byte of the first entry's enclosure number, so the entry now names
    // enclosure 0 inside a record of enclosure 1.
    wrongNumber[32] = 0;
    std::vector<uint8_t> wrongKind = Record(1, "", "", {{1, 0, 0}});
    wrongKind[36] = 2;
    // In most rows info repeats the value refused: the selector, the length, the count or the
    // slot. For a missing disk it is the channel times 256 plus the id, so channel 4, id 0 gives
    // 0x0400. Slot 8 is the first one beyond slots 0 to 7.
    const Case cases[] = {
        {"head of no enclosure", 0x20022, head, sim::FW_UNKNOWN_DEVICE, 0x30002},
        {"record, room for fewer entries", 0x20021, room, sim::FW_COMMON_ERROR, 3},
        {"record, count beyond the data", 0x20021, shortRead, sim::FW_ILLEGAL_OPERATION, 64},
        {"record, short head", 0x20020, std::vector<uint8_t>(39, 0), sim::FW_ILLEGAL_OPERATION, 39},
        {"record of no enclosure", 0x20020, Record(2, "", "", {{1, 0, 0}}), sim::FW_UNKNOWN_DEVICE, 0x30002},
        {"more entries than slots", 0x20020, Record(1, "", "", {}, 9, 72), sim::FW_COMMON_ERROR, 9},
        {"count beyond the data", 0x20024, Record(1, "", "", {{1, 0, 0}}, 2), sim::FW_ILLEGAL_OPERATION, 48},
        {"entry of another enclosure", 0x20020, wrongNumber, sim::FW_COMMON_ERROR, 0},
        {"entry of another kind", 0x20024, wrongKind, sim::FW_COMMON_ERROR, 2},
        {"slot beyond the slots", 0x20020, Record(1, "", "", {{1, 0, 8}}), sim::FW_COMMON_ERROR, 8},
        {"slot twice", 0x20024, Record(1, "", "", {{1, 0, 2}, {1, 1, 2}}), sim::FW_COMMON_ERROR, 2},
        {"disk twice", 0x20020, Record(1, "", "", {{1, 0, 0}, {1, 0, 1}}), sim::FW_COMMON_ERROR, 1},
        {"no disk at the id", 0x20020, Record(1, "", "", {{0, 4, 0}}), sim::FW_UNKNOWN_DEVICE, 0x0004},
        {"the processor", 0x20020, Record(1, "", "", {{0, 6, 0}}), sim::FW_UNKNOWN_DEVICE, 0x0006},
        {"no such channel", 0x20020, Record(1, "", "", {{4, 0, 0}}), sim::FW_UNKNOWN_DEVICE, 0x0400},
    };
    // Taken once before the loop, so the text after each case is compared with the seeded machine
    // and not with what an earlier case left.
    const std::string before = Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer a = Fw(c.sub, c.data);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.info, c.info);
        EXPECT_EQ(Dump(), before);
    }
}

}  // namespace
