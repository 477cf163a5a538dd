// Enclosure slot writes through the driver stand-in: slot links written and cleared, the
// controller's slot tables released and written, what the reads show afterwards, what the
// machine file keeps, and every refusal leaving the machine as it was.
#include <array>
#include <string>
#include <vector>

#include "platform/driver/tests/driver_calls.h"

namespace {

using namespace drvtest;

// The "enclosure" sample: the processor at channel 0, target id 6, holds 0:0 0:1 0:2 0:3
// 0:4 and an empty slot. Disk address words: channel address | 0x0100 | target id << 4.
constexpr uint32_t kDisk00 = 0x00110100, kDisk01 = 0x00110110, kDisk04 = 0x00110150, kDisk10 = 0x00120100;
constexpr uint32_t kProcessor = 0x00110160;
constexpr uint32_t kEnclosure0 = 0x30000;
constexpr size_t kData = 28 + 76;

struct Answer {
    uint16_t status = 0;
    uint32_t info = 0;
    std::vector<uint8_t> data;
};

class EnclosureWrites : public DriverFixture {
protected:
    void SetUp() override {
        Seed("enclosure");
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    Answer Fw(uint32_t sub, const std::vector<uint8_t>& data) {
        auto buf = Firmware(0, sub, 0xFFFF, static_cast<uint32_t>(data.size()), 0);
        std::copy(data.begin(), data.end(), buf.begin() + kData);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return {FirmwareStatus(buf), FirmwareInfo(buf), std::vector<uint8_t>(buf.begin() + kData, buf.end())};
    }
    // A slot link record for slot `slot` of the processor at channel 0, id 6, lun 0.
    static std::vector<uint8_t> Link(uint8_t slot, uint32_t disk, uint8_t processorId = 6) {
        std::vector<uint8_t> d(56, 0);
        Put32(d, 4, disk);
        d[40] = slot;
        d[41] = 0;
        d[42] = processorId;
        d[45] = 1;
        d[46] = 48;
        return d;
    }
    // The slot ids page: the target id of each slot's disk, 0xFF empty.
    std::vector<uint8_t> SlotIds() {
        std::vector<uint8_t> d(12 + 6, 0);
        Put32(d, 0, kEnclosure0);
        d[8] = 2;
        d[9] = 12;
        Answer a = Fw(0x20002, d);
        EXPECT_EQ(a.status, sim::FW_SUCCESS);
        return std::vector<uint8_t>(a.data.begin() + 12, a.data.end());
    }
    std::vector<uint8_t> SlotStates() {
        std::vector<uint8_t> d(12 + 24, 0);
        Put32(d, 0, kEnclosure0);
        d[8] = 3;
        d[9] = 12;
        Answer a = Fw(0x20002, d);
        EXPECT_EQ(a.status, sim::FW_SUCCESS);
        std::vector<uint8_t> out;
        for (size_t s = 0; s < 6; ++s) out.push_back(a.data[12 + 4 * s + 3]);
        return out;
    }
    // The slot a disk's link names, -1 when it has none.
    int LinkedSlot(uint32_t disk) {
        std::vector<uint8_t> d(56, 0);
        Put32(d, 4, disk);
        d[45] = 1;
        d[46] = 48;
        Answer a = Fw(0x20011, d);
        if (a.status == sim::FW_UNKNOWN_DEVICE) return -1;
        EXPECT_EQ(a.status, sim::FW_SUCCESS);
        return a.data[40];
    }
    Answer ReadTable() {
        std::vector<uint8_t> d(40 + 8 * 6, 0);
        Put32(d, 0, kEnclosure0);
        Put32(d, 28, 6);
        Answer a = Fw(0x20021, d);
        EXPECT_EQ(a.status, sim::FW_SUCCESS);
        return a;
    }
    // A table of `entries` {channel, target id, slot}.
    static std::vector<uint8_t> Table(const std::vector<std::array<uint8_t, 3>>& entries,
                                      uint32_t selector = kEnclosure0, int count = -1, size_t extra = 0) {
        std::vector<uint8_t> d(40 + 8 * entries.size() + extra, 0);
        Put32(d, 0, selector);
        Put32(d, 28, count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
        for (size_t k = 0; k < entries.size(); ++k) {
            d[40 + 8 * k] = entries[k][0];
            d[40 + 8 * k + 1] = entries[k][1];
            d[40 + 8 * k + 3] = entries[k][2];
        }
        return d;
    }
    static std::string Dump() {
        std::string error;
        auto text = sim::DumpMachine(&error);
        EXPECT_TRUE(text.has_value()) << error;
        return text.value_or("");
    }
    static std::string SlotsLine(const std::string& dump) {
        const size_t at = dump.find("\nslots = ");
        if (at == std::string::npos) return {};
        return dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

constexpr uint8_t kEmpty = 0xFF;

TEST_F(EnclosureWrites, LinksEmptyTieAndMoveSlotsAndTheMachineFileKeepsThem) {
    ASSERT_EQ(LinkedSlot(kDisk01), 1);
    EXPECT_EQ(Fw(0x20012, Link(1, 0xFFFFFFFF)).status, sim::FW_SUCCESS);
    EXPECT_EQ(LinkedSlot(kDisk01), -1);
    EXPECT_EQ(SlotIds(), (std::vector<uint8_t>{0, kEmpty, 2, 3, 5, kEmpty}));
    EXPECT_EQ(SlotStates(), (std::vector<uint8_t>{1, 0, 1, 1, 1, 0}));

    // A disk of the other channel into the empty slot; then disk 0:0 moves to slot 1.
    EXPECT_EQ(Fw(0x20010, Link(5, kDisk10)).status, sim::FW_SUCCESS);
    EXPECT_EQ(LinkedSlot(kDisk10), 5);
    EXPECT_EQ(Fw(0x20010, Link(1, kDisk00)).status, sim::FW_SUCCESS);
    EXPECT_EQ(LinkedSlot(kDisk00), 1);
    EXPECT_EQ(SlotIds(), (std::vector<uint8_t>{kEmpty, 0, 2, 3, 5, 0}));
    EXPECT_EQ(SlotStates(), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(SlotsLine(Dump()), "slots = - 0:0 0:2 0:3 0:4 1:0");

    // Writing what is already there changes nothing.
    const std::string before = Dump();
    EXPECT_EQ(Fw(0x20010, Link(1, kDisk00)).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x20012, Link(0, 0xFFFFFFFF)).status, sim::FW_SUCCESS);
    EXPECT_EQ(Dump(), before);
}

TEST_F(EnclosureWrites, TheOldTableReleasesItsDisksAndTheNewTableIsWhatHolds) {
    // The table as read goes back: every disk in it leaves its slot.
    Answer old = ReadTable();
    EXPECT_EQ(Fw(0x20024, old.data).status, sim::FW_SUCCESS);
    EXPECT_EQ(SlotsLine(Dump()), "slots = - - - - - -");

    // The new table: slots 0, 3 and 4 hold disks again (2 entries with no disk), 1 and 2 stay empty.
    EXPECT_EQ(Fw(0x20020, Table({{0, 0, 0}, {kEmpty, kEmpty, 1}, {0, 3, 3}, {0, 5, 4}, {kEmpty, kEmpty, 5}})).status,
              sim::FW_SUCCESS);
    EXPECT_EQ(SlotsLine(Dump()), "slots = 0:0 - - 0:3 0:4 -");
    Answer now = ReadTable();
    EXPECT_EQ(Get32(now.data, 28), 6u);
    EXPECT_EQ(now.data[40 + 8 * 3 + 1], 3) << "slot 3 holds target id 3";
    EXPECT_EQ(Get32(now.data, 40 + 8 * 3 + 4), 0x00110130u);
    EXPECT_EQ(now.data[40 + 8 * 1], kEmpty);
    EXPECT_EQ(LinkedSlot(kDisk04), 4);

    // The slot table replaces: a table without slot 0's disk empties it, and a disk named
    // in a new slot leaves its old one.
    EXPECT_EQ(Fw(0x20020, Table({{0, 5, 1}, {0, 3, 3}})).status, sim::FW_SUCCESS);
    EXPECT_EQ(SlotsLine(Dump()), "slots = - 0:4 - 0:3 - -");
    EXPECT_EQ(Fw(0x20020, Table({})).status, sim::FW_SUCCESS);
    EXPECT_EQ(SlotsLine(Dump()), "slots = - - - - - -");
}

TEST_F(EnclosureWrites, AReleaseOnlyFreesSlotsStillHoldingTheDiskItNames) {
    // Slot 0 is named with disk 0:1 (which sits in slot 1): neither slot changes.
    EXPECT_EQ(Fw(0x20024, Table({{0, 1, 0}})).status, sim::FW_SUCCESS);
    EXPECT_EQ(SlotsLine(Dump()), "slots = 0:0 0:1 0:2 0:3 0:4 -");
    EXPECT_EQ(Fw(0x20024, Table({{0, 1, 1}, {0, 0, 0}})).status, sim::FW_SUCCESS);
    EXPECT_EQ(SlotsLine(Dump()), "slots = - - 0:2 0:3 0:4 -");
}

TEST_F(EnclosureWrites, RefusalsLeaveTheMachineAsItWas) {
    struct Case {
        const char* what;
        uint32_t sub;
        std::vector<uint8_t> data;
        uint16_t status;
        uint32_t info;
    };
    std::vector<uint8_t> noMarkers = Link(5, kDisk10);
    noMarkers[46] = 0;
    std::vector<uint8_t> longLink = Link(5, kDisk10);
    longLink.push_back(0);
    const Case cases[] = {
        {"link, short", 0x20010, std::vector<uint8_t>(55, 0), sim::FW_ILLEGAL_OPERATION, 55},
        {"link, long", 0x20012, longLink, sim::FW_ILLEGAL_OPERATION, 57},
        {"link without its markers", 0x20010, noMarkers, sim::FW_COMMON_ERROR, 0},
        {"link of no enclosure processor", 0x20010, Link(5, kDisk10, 5), sim::FW_UNKNOWN_DEVICE, 0x0500},
        {"clear of no enclosure processor", 0x20012, Link(0, 0xFFFFFFFF, 9), sim::FW_UNKNOWN_DEVICE, 0x0900},
        {"link beyond the slots", 0x20010, Link(6, kDisk10), sim::FW_COMMON_ERROR, 6},
        {"clear beyond the slots", 0x20012, Link(200, 0xFFFFFFFF), sim::FW_COMMON_ERROR, 200},
        {"link to no device", 0x20010, Link(5, 0x00110170), sim::FW_UNKNOWN_DEVICE, 0x00110170},
        {"link to the processor", 0x20010, Link(5, kProcessor), sim::FW_UNKNOWN_DEVICE, kProcessor},
        {"table, short head", 0x20020, std::vector<uint8_t>(39, 0), sim::FW_ILLEGAL_OPERATION, 39},
        {"table of no enclosure", 0x20020, Table({{0, 0, 0}}, 0x30001), sim::FW_UNKNOWN_DEVICE, 0x30001},
        {"table with more entries than slots", 0x20020, Table({}, kEnclosure0, 7, 56), sim::FW_COMMON_ERROR, 7},
        {"table count beyond the data", 0x20024, Table({{0, 0, 0}}, kEnclosure0, 2), sim::FW_ILLEGAL_OPERATION, 48},
        {"table slot beyond the slots", 0x20020, Table({{0, 0, 6}}), sim::FW_COMMON_ERROR, 6},
        {"table slot twice", 0x20020, Table({{0, 0, 2}, {kEmpty, kEmpty, 2}}), sim::FW_COMMON_ERROR, 2},
        {"table disk twice", 0x20020, Table({{0, 0, 0}, {0, 0, 1}}), sim::FW_COMMON_ERROR, 1},
        {"table disk not on the bus", 0x20024, Table({{0, 4, 0}}), sim::FW_UNKNOWN_DEVICE, 0x0004},
        {"table naming the processor", 0x20020, Table({{0, 6, 5}}), sim::FW_UNKNOWN_DEVICE, 0x0006},
        {"table of no channel", 0x20020, Table({{4, 0, 5}}), sim::FW_UNKNOWN_DEVICE, 0x0400},
    };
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
