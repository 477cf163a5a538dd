// Freeing the enclosure slots of array and RAID-1 drives on the simulated controller:
// exactly the drive's disks leave their slots (RAID-1 components of an array with all
// their members), the enclosure processors first, then the records of the enclosures
// without processor, and the first refused request ends it with its status.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/byte_order.h"
#include "access/result_code.h"
#include "model/abs_codes.h"
#include "model/drives/array_drive.h"
#include "model/drives/host_drive.h"
#include "model/drives/mirror_drive.h"
#include "model/testing/config_sim_fixture.h"

namespace model::testing {
namespace {

constexpr uint16_t kRefused = 0xFFF1;

class SlotClearing : public ConfigSimFixture {
protected:
    // `linksReadable` false: the scan cannot read the disks' slot links, so only the
    // controller's slot tables know the disks.
    void Scan(std::string_view sample, bool linksReadable = true) {
        Open(sample);
        if (!linksReadable) {
            ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20011, 0xFFFE, 0, 64));
        }
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        ASSERT_TRUE(sim::ClearFaults());
        ASSERT_TRUE(sim::ClearJournal());
    }
    CMirrorDrive& Mirror(uint16_t master) {
        const int32_t i = controller_->FindMirrorDrive(master);
        EXPECT_GE(i, 0) << master;
        return controller_->mirrorDrives.at(static_cast<size_t>(std::max(i, 0)));
    }
    CArrayDrive& Array() {
        EXPECT_FALSE(controller_->arrayDrives.empty());
        return controller_->arrayDrives.front();
    }
    // "channel:target" of the disks the model links to an enclosure slot (processor link or
    // slot table entry).
    std::set<std::string> LinkedDisks() const {
        std::set<std::string> out;
        for (const CDevice& d : controller_->devices)
            if (d.IsDisk() && !d.IsIoProcessor() && (d.enclosureIndex >= 0 || d.slotWord != -1))
                out.insert(std::to_string(d.channel) + ":" + std::to_string(d.targetId));
        return out;
    }
    // The entries of each enclosure without processor as the machine file keeps them
    // ("channel:target id:slot ...", empty when it has none).
    static std::vector<std::string> EntryLines() {
        auto text = sim::DumpMachine();
        EXPECT_TRUE(text.has_value());
        const std::string& t = text.value_or("");
        std::vector<std::string> out;
        for (size_t at = t.find("[plain_enclosure "); at != std::string::npos;
             at = t.find("[plain_enclosure ", at + 1)) {
            const size_t end = std::min(t.find("\n\n", at), t.size());
            const size_t entries = t.find("\nentries = ", at);
            out.push_back(entries < end ? t.substr(entries + 11, t.find('\n', entries + 1) - entries - 11) : "");
        }
        return out;
    }
};

// In both samples the processor of channel 0 holds 0:0 0:1 0:2 0:3 0:4 (by list position)
// and an empty slot; "enclosure_drives" adds one on channel 1 holding 1:0 1:1 1:2 1:3.
TEST_F(SlotClearing, ExactlyTheDrivesDisksLeaveTheirSlots) {
    struct Case {
        const char* what;
        const char* sample;
        bool array;  // else the RAID-1 drive 5
        bool linksReadable;
        std::vector<std::string> slots;  // afterwards
        std::set<std::string> linked;    // after a rescan, "channel:target id"
    };
    const Case cases[] = {
        {"RAID-5 array of single disks", "enclosure", true, true, {"- - 0:2 0:3 0:4 -"}, {"0:2", "0:3", "0:5"}},
        {"RAID-1 drive", "enclosure", false, true, {"0:0 0:1 - 0:3 0:4 -"}, {"0:0", "0:1", "0:3", "0:5"}},
        {"RAID-10 array: every member of each RAID-1 component",
         "enclosure_drives",
         true,
         true,
         {"- - 0:2 0:3 0:4 -", "- - 1:2 1:3"},
         {"0:2", "0:3", "0:5", "1:2", "1:3"}},
        {"RAID-1 drive over two enclosures",
         "enclosure_drives",
         false,
         true,
         {"0:0 0:1 - 0:3 0:4 -", "1:0 1:1 - 1:3"},
         {"0:0", "0:1", "0:3", "0:5", "1:0", "1:1", "1:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan(c.sample, c.linksReadable);
        const bool ok = c.array ? Array().ClearEnclosureSlots() : Mirror(5).ClearEnclosureSlots();
        ASSERT_TRUE(ok) << std::hex << (c.array ? Array().status : Mirror(5).status);
        EXPECT_EQ(c.array ? Array().status : Mirror(5).status, 0u);
        EXPECT_EQ(SlotLines(), c.slots);
        EXPECT_EQ(LinkedDisks(), c.linked) << "the model's links before a rescan";
        ASSERT_TRUE(controller_->Rescan());
        EXPECT_EQ(LinkedDisks(), c.linked) << "after a rescan";
    }
}

TEST_F(SlotClearing, ProcessorSlotsGoOneEnclosureAtATimeAndOnlyWhereTheDisksAre) {
    Scan("enclosure_drives");
    ASSERT_TRUE(Mirror(5).ClearEnclosureSlots());
    // Each enclosure: its two pages, then a link record for each of its slots.
    std::vector<std::pair<uint32_t, uint8_t>> sequence;  // sub-opcode, slot or page
    for (const auto& e : Controls()) {
        if (e.controlCode != sim::DRV_FIRMWARE_COMMAND) continue;
        const auto data = DataOf(e);
        if (e.subOpcode == 0x20002 && data.size() > 8) sequence.emplace_back(e.subOpcode, data[8]);
        if ((e.subOpcode == 0x20010 || e.subOpcode == 0x20012) && data.size() > 40)
            sequence.emplace_back(e.subOpcode, data[40]);
    }
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {0x20002, 2}, {0x20002, 3}, {0x20010, 0}, {0x20010, 1}, {0x20012, 2}, {0x20010, 3}, {0x20010, 4},
        {0x20012, 5}, {0x20002, 2}, {0x20002, 3}, {0x20010, 0}, {0x20010, 1}, {0x20012, 2}, {0x20010, 3},
    };
    EXPECT_EQ(sequence, expected);
    // No enclosure without processor: no record is read or written.
    EXPECT_TRUE(Firmware(0x20022).empty());
    EXPECT_TRUE(Firmware(0x20024).empty());
    EXPECT_TRUE(Firmware(0x20020).empty());

    // Once the array's disks are out of their slots a second clearing writes nothing.
    ASSERT_TRUE(controller_->Rescan());
    ASSERT_TRUE(Array().ClearEnclosureSlots());
    ASSERT_TRUE(controller_->Rescan());
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(Array().ClearEnclosureSlots());
    EXPECT_TRUE(Firmware(0x20002).empty()) << "no processor holds the array's disks";
    EXPECT_TRUE(Firmware(0x20010).empty());
    EXPECT_TRUE(Firmware(0x20012).empty());
    EXPECT_TRUE(Firmware(0x20024).empty());
    EXPECT_TRUE(Firmware(0x20020).empty());
}

// In "enclosures" enclosure 1 (of two without processor) holds channel 1's disks, target
// ids 0 to 3, in slots 0, 1, 2 and 4: the array's 1:0 and 1:1, the RAID-1 drive's 1:2 and
// the pool hot fix drive's 1:3.
TEST_F(SlotClearing, EnclosuresWithoutProcessorLoseExactlyTheDrivesDisks) {
    struct Case {
        const char* what;
        bool array;
        std::vector<std::string> entries;  // afterwards
        std::set<std::string> linked;      // after a rescan
    };
    const Case cases[] = {
        {"RAID-5 array", true, {"", "1:2:2 1:3:4"}, {"1:2", "1:3"}},
        {"RAID-1 drive", false, {"", "1:0:0 1:1:1 1:3:4"}, {"1:0", "1:1", "1:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan("enclosures");
        EXPECT_EQ(LinkedDisks(), (std::set<std::string>{"1:0", "1:1", "1:2", "1:3"})) << "the scan's links";
        const int32_t inSlot4 = controller_->FindDevice(1, 3, 0);
        ASSERT_GE(inSlot4, 0);
        EXPECT_EQ(controller_->devices[static_cast<size_t>(inSlot4)].slotWord, 1) << "the entry's enclosure number";
        EXPECT_EQ(controller_->devices[static_cast<size_t>(inSlot4)].slotByte, 4) << "the entry's slot";
        ASSERT_TRUE(c.array ? Array().ClearEnclosureSlots() : Mirror(5).ClearEnclosureSlots());
        EXPECT_EQ(EntryLines(), c.entries);
        EXPECT_EQ(LinkedDisks(), c.linked) << "the model's links before a rescan";
        ASSERT_TRUE(controller_->Rescan());
        EXPECT_EQ(LinkedDisks(), c.linked) << "after a rescan";
    }
}

TEST_F(SlotClearing, TheRecordGoesBackAsReadThenWithoutTheDisksAndTheNewCount) {
    Scan("enclosures");
    ASSERT_TRUE(Mirror(5).ClearEnclosureSlots()) << std::hex << Mirror(5).status;
    EXPECT_TRUE(Firmware(0x20002).empty()) << "no processor link names the disks";
    EXPECT_EQ(Firmware(0x20022).size(), 2u);
    EXPECT_EQ(Firmware(0x20021).size(), 1u) << "enclosure 0 has no entries to read";
    const auto released = Firmware(0x20024);
    const auto written = Firmware(0x20020);
    ASSERT_EQ(released.size(), 1u);
    ASSERT_EQ(written.size(), 1u);
    const auto old = DataOf(released[0]);
    const auto now = DataOf(written[0]);
    ASSERT_EQ(old.size(), 40u + 8 * 4);
    ASSERT_EQ(now.size(), 40u + 8 * 3);
    EXPECT_EQ(ctrlaccess::GetU32(old, 0), 0x30001u);
    EXPECT_EQ(ctrlaccess::GetU32(old, 28), 4u);
    EXPECT_EQ(std::string(now.begin() + 4, now.begin() + 11), "RAIDSIM") << "vendor and name kept";
    EXPECT_EQ(std::string(now.begin() + 16, now.begin() + 23), "SHELF B");
    EXPECT_EQ(ctrlaccess::GetU32(now, 0), 0x30001u);
    EXPECT_EQ(ctrlaccess::GetU32(now, 28), 3u);
    const std::vector<uint8_t> entries(now.begin() + 32, now.end());
    EXPECT_EQ(entries, (std::vector<uint8_t>{1, 0, 0, 0, 3, 1, 0, 0, 1, 0, 0, 0, 3, 1, 1, 1,
                                             1, 0, 0, 0, 3, 1, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_GT(written[0].sequence, released[0].sequence);
}

TEST_F(SlotClearing, AHeadCountAboveTheSlotsIsAFailedRead) {
    Scan("enclosures");
    controller_->enclosureWord = 3;  // enclosure 1 reports 4 entries
    EXPECT_FALSE(Array().ClearEnclosureSlots());
    EXPECT_EQ(Array().status, AbsResult(ABS_PROTOCOL_ERROR));
    EXPECT_TRUE(Firmware(0x20021).empty()) << "no record read sized by the count";
    EXPECT_TRUE(Firmware(0x20024).empty());
    EXPECT_EQ(EntryLines(), (std::vector<std::string>{"", "1:0:0 1:1:1 1:2:2 1:3:4"}));
    // The scan takes no link from such an enclosure.
    ASSERT_TRUE(controller_->ScanDevices());
    EXPECT_TRUE(LinkedDisks().empty());
}

TEST_F(SlotClearing, ARefusedRequestStopsAndItsStatusIsTheResult) {
    struct Case {
        const char* what;
        const char* sample;
        uint32_t refused;
        std::vector<uint32_t> notSent;  // requests that must not follow
        size_t heads;                   // head reads sent
        size_t sent = 1;                // times the refused request goes out
    };
    const Case cases[] = {
        {"slot page read", "enclosure_drives", 0x20002, {0x20010, 0x20012, 0x20022}, 0},
        {"slot link write", "enclosure_drives", 0x20012, {0x20010, 0x20022}, 0},
        // Enclosure 0 has no entries; enclosure 1 holds the array's disks.
        {"head read", "enclosures", 0x20022, {0x20021, 0x20024, 0x20020}, 1},
        {"record read", "enclosures", 0x20021, {0x20024, 0x20020}, 2},
        {"old record write", "enclosures", 0x20024, {0x20020}, 2},
        // The old record has released its entries: it is written again.
        {"new record write", "enclosures", 0x20020, {}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan(c.sample);
        const auto before = std::make_pair(SlotLines(), EntryLines());
        ASSERT_TRUE(sim::SetNextFirmwareStatus(c.refused, kRefused, 0x77));
        CArrayDrive& array = Array();
        EXPECT_FALSE(array.ClearEnclosureSlots());
        EXPECT_EQ(array.status, ctrlaccess::ControllerResult(kRefused));
        EXPECT_EQ(Firmware(c.refused).size(), c.sent);
        for (const uint32_t sub : c.notSent) EXPECT_TRUE(Firmware(sub).empty()) << std::hex << sub;
        EXPECT_EQ(Firmware(0x20022).size(), c.heads) << "the next enclosure is not tried";
        EXPECT_EQ(std::make_pair(SlotLines(), EntryLines()), before) << "no slot is lost";
        ASSERT_TRUE(sim::ClearFaults());
    }
}

// A host drive removed with the clear-enclosure flag frees its base drive's slots before the
// base drive goes; a refused slot write leaves the drive where it was.
TEST_F(SlotClearing, HostDriveRemovalFreesTheSlotsFirstAndStopsWhenThatIsRefused) {
    struct Case {
        const char* what;
        bool array;  // else the RAID-1 drive 5
        bool refuse;
        std::vector<std::string> slots;  // afterwards
    };
    const Case cases[] = {
        {"array", true, false, {"- - 0:2 0:3 0:4 -"}},
        {"RAID-1 drive", false, false, {"0:0 0:1 - 0:3 0:4 -"}},
        {"array, slot write refused", true, true, {}},
        {"RAID-1 drive, slot write refused", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scan("enclosure");
        const auto before = SlotLines();
        const size_t hostDrives = controller_->hostDrives.size();
        CHostDrive* host = nullptr;
        for (CHostDrive& h : controller_->hostDrives) {
            if (c.array ? h.baseKind == HOST_BASE_ARRAY : (h.baseKind != HOST_BASE_ARRAY && h.baseNumber() == 5))
                host = &h;
        }
        ASSERT_NE(host, nullptr);
        if (c.refuse) {
            ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20012, kRefused, 0x77));
        }
        const bool ok = host->Remove(true, true);
        // Once removed and rescanned, `host` is no longer the controller's: only its result is read.
        if (c.refuse) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(host->status, ctrlaccess::ControllerResult(kRefused));
            EXPECT_EQ(SlotLines(), before);
            ASSERT_TRUE(controller_->Rescan());
            EXPECT_EQ(controller_->hostDrives.size(), hostDrives) << "nothing is removed";
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(SlotLines(), c.slots);
            EXPECT_LT(controller_->hostDrives.size(), hostDrives);
        }
        ASSERT_TRUE(sim::ClearFaults());
    }
}

TEST(SlotClearingWithoutController, IsRefused) {
    CArrayDrive array;
    EXPECT_FALSE(array.ClearEnclosureSlots());
    EXPECT_NE(array.status, 0u);
    CMirrorDrive mirror;
    EXPECT_FALSE(mirror.ClearEnclosureSlots());
    EXPECT_NE(mirror.status, 0u);
}

}  // namespace
}  // namespace model::testing
