// Enclosure slot writes through the driver stand-in: slot links written and cleared, what
// the reads show afterwards, what the machine file keeps, and every refusal leaving the
// machine as it was.
#include <string>
#include <vector>

#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

// The "enclosure" sample: the processor at channel 0, target id 6, holds 0:0 0:1 0:2 0:3
// 0:4 and an empty slot. Disk address words: channel address | 0x0100 | target id << 4.
constexpr uint32_t kDisk00 = 0x00110100, kDisk01 = 0x00110110, kDisk10 = 0x00120100;
constexpr uint32_t kProcessor = 0x00110160;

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
    // The slot ids page: the target id of each slot's disk; an empty slot the id of the disk
    // that sat there last, 0xFF when none did.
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
    EXPECT_EQ(SlotIds(), (std::vector<uint8_t>{0, 1, 2, 3, 5, kEmpty})) << "an emptied slot keeps its id";
    EXPECT_EQ(SlotStates(), (std::vector<uint8_t>{1, 0, 1, 1, 1, 0}));

    // A disk of the other channel into the empty slot; then disk 0:0 moves to slot 1.
    EXPECT_EQ(Fw(0x20010, Link(5, kDisk10)).status, sim::FW_SUCCESS);
    EXPECT_EQ(LinkedSlot(kDisk10), 5);
    EXPECT_EQ(Fw(0x20010, Link(1, kDisk00)).status, sim::FW_SUCCESS);
    EXPECT_EQ(LinkedSlot(kDisk00), 1);
    EXPECT_EQ(SlotIds(), (std::vector<uint8_t>{0, 0, 2, 3, 5, 0}));
    EXPECT_EQ(SlotStates(), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(SlotsLine(Dump()), "slots = - 0:0 0:2 0:3 0:4 1:0");

    // Writing what is already there changes nothing.
    const std::string before = Dump();
    EXPECT_EQ(Fw(0x20010, Link(1, kDisk00)).status, sim::FW_SUCCESS);
    EXPECT_EQ(Fw(0x20012, Link(0, 0xFFFFFFFF)).status, sim::FW_SUCCESS);
    EXPECT_EQ(Dump(), before);
}

// Page 2 gives each slot the target id a disk in it answers at. A slot emptied by a cleared
// link keeps reporting its disk's id, so the disk (or one at the same id) can be linked to
// it again; the machine file keeps the ids of empty slots as slot_ids.
TEST_F(EnclosureWrites, AnEmptiedSlotKeepsItsIdAndTakesTheDiskBack) {
    ASSERT_EQ(Fw(0x20012, Link(1, 0xFFFFFFFF)).status, sim::FW_SUCCESS);
    ASSERT_EQ(SlotIds()[1], 1);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("\nslot_ids = - 1 - - - -\n"), std::string::npos);
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(dump, &error)) << error;
    h_ = Open("\\\\.\\Scsi0:");
    EXPECT_EQ(SlotIds(), (std::vector<uint8_t>{0, 1, 2, 3, 5, kEmpty})) << "read back from the machine file";
    EXPECT_EQ(Dump(), dump);

    ASSERT_EQ(Fw(0x20010, Link(1, kDisk01)).status, sim::FW_SUCCESS);
    EXPECT_EQ(LinkedSlot(kDisk01), 1);
    EXPECT_EQ(SlotStates()[1], 1);
    EXPECT_EQ(Dump().find("slot_ids"), std::string::npos) << "nothing left to keep";
}

TEST_F(EnclosureWrites, SlotIdsOfTheMachineFileAreChecked) {
    auto text = sim::SampleText("enclosure");
    ASSERT_TRUE(text.has_value());
    const std::string slots = "slots = 0:0 0:1 0:2 0:3 0:4 -\n";
    const size_t at = text->find(slots);
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char* line;
        bool ok;
    };
    const Case cases[] = {
        {"slot_ids = - - - - - 7\n", true},    {"slot_ids = - - - - - -\n", true},
        {"slot_ids = - - - - 7\n", false},      // one word short
        {"slot_ids = - - - - - 7 8\n", false},  // one word too many
        {"slot_ids = 0 - - - - 7\n", false},    // slot 0 holds a disk
        {"slot_ids = - - - - - 255\n", false},  // 255 is no id
        {"slot_ids = - - - - - x\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string edited = *text;
        edited.insert(at + slots.size(), c.line);
        std::string error;
        EXPECT_EQ(sim::SeedMachineText(edited, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_NE(error.find("slot_ids"), std::string::npos) << error;
        }
    }
    std::string edited = *text;
    edited.insert(at + slots.size(), "slot_ids = - - - - - 7\n");
    ASSERT_TRUE(sim::SeedMachineText(edited));
    h_ = Open("\\\\.\\Scsi0:");
    EXPECT_EQ(SlotIds()[5], 7);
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
