// Host drive operations against the simulated controller, read back through a rescan and
// from the journal: removal and identification through an array drive, and number changes
// with the host drive lists moving with the drives.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "model/abs_codes.h"
#include "model/drives/host_drive.h"
#include "model/drives/tests/sim_round_trip_fixture.h"
#include "simulator/driver_engine.h"

namespace model::testing {
namespace {

using HostDriveSimTest = SimRoundTripTest;

constexpr uint32_t kRemoveHostDrive = 0x10010004;
constexpr uint32_t kRemoveArray = 0x10000011;
constexpr uint32_t kRemoveLogical = 0xF;
constexpr uint32_t kIdentifyDisk = 0x20000054;

constexpr uint32_t kUnload = 0xA;
constexpr uint32_t kSwap = 0x6;
constexpr uint32_t kSave = 0x3;
constexpr uint32_t kArraySwap = 0x10000019;
constexpr uint32_t kReadList = 0x10010001;
constexpr uint32_t kWriteList = 0x10010003;

// Drive 8 as a plain drive with host drive 8 of its own, next to drive 7 with host drive 2.
const std::vector<std::pair<std::string, std::string>> kDrive8WithHostDrive = {
    {"pool_hot_fix = yes\n", ""},
    {"name = \"HD2\"\nsize = 0\nstart = 0\n",
     "name = \"HD2\"\nsize = 0\nstart = 0\n\n[host 0 8]\nbase = 8\nname = \"HD8\"\nsize = 0\nstart = 0\n"},
};

// A host drive list write of the journal: the base drive and {host drive, base byte} of
// each entry.
struct ListWrite {
    uint32_t base = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    bool operator<(const ListWrite& o) const { return std::tie(base, entries) < std::tie(o.base, o.entries); }
    bool operator==(const ListWrite&) const = default;
};

std::set<ListWrite> ListWrites(const std::vector<sim::JournalEntry>& journal) {
    std::set<ListWrite> out;
    constexpr size_t kDataAt = sim::SrbHeaderLength + sim::FirmwareBlockLength;
    for (const auto& e : journal) {
        if (e.subOpcode != kWriteList || e.input.size() < kDataAt + 16) continue;
        const auto data = std::span(e.input).subspan(kDataAt);
        ListWrite w{e.parameter, {}};
        const size_t count = ctrlaccess::GetU32(data, 0);
        for (size_t i = 0; i < count && 16 + 20 * (i + 1) <= data.size(); ++i)
            w.entries.emplace_back(data[16 + 20 * i + 12], data[16 + 20 * i + 13]);
        out.insert(w);
    }
    return out;
}

// Reads block 0 of host drive `host`: the firmware's answer.
ctrlaccess::ResultCode ReadFirstBlock(uint16_t host) {
    std::array<uint8_t, ctrlaccess::BLOCK_RECORD_HEAD_SIZE + 512> record{};
    ctrlaccess::PutU16(record, 2, host);
    ctrlaccess::PutU32(record, 8, 1);
    return ctrlaccess::ReadHostDriveBlocks(record);
}

std::vector<uint32_t> SubOpcodes(const std::vector<sim::JournalEntry>& entries) {
    std::vector<uint32_t> out;
    for (const auto& e : entries)
        if (e.controlCode == sim::DRV_FIRMWARE_COMMAND) out.push_back(e.subOpcode);
    return out;
}

TEST_F(HostDriveSimTest, RemovingAHostDriveRemovesItsBaseDriveDownToFreeDisks) {
    struct Case {
        const char* what;
        const char* sample;
        uint16_t host;
        uint32_t baseRemoval;  // the request that removes the base drive, naming it
        std::vector<uint16_t> drivesGone;
        std::vector<uint16_t> hostsKept;
    };
    const Case cases[] = {
        {"an array drive", "default", 0, kRemoveArray, {1, 2, 3, 4}, {1, 2}},
        {"a RAID-1 drive", "default", 1, kRemoveLogical, {5, 6}, {0, 2}},
        {"a single drive", "default", 2, kRemoveLogical, {7}, {0, 1}},
        // Each RAID-1 component goes with all its members.
        {"a RAID-10 array", "enclosure_drives", 0, kRemoveArray, {1, 2, 3, 4}, {1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OpenScanned(k.sample);
        CHostDrive* h = Host(k.host);
        ASSERT_NE(h, nullptr);
        const uint32_t base = h->entry.baseNumber();
        const size_t arrays = controller_->arrayDrives.size();
        const size_t mirrors = controller_->mirrorDrives.size();
        ASSERT_TRUE(sim::ClearJournal());
        ASSERT_TRUE(h->Remove(true, false)) << std::hex << h->status << Trail();

        EXPECT_EQ(Host(k.host), nullptr);
        for (const uint16_t drive : k.drivesGone) EXPECT_EQ(Logical(drive), nullptr) << drive;
        EXPECT_EQ(controller_->arrayDrives.size(), arrays - (k.baseRemoval == kRemoveArray ? 1 : 0));
        const size_t mirrorsGone = k.host == 1 ? 1 : std::string_view(k.sample) == "enclosure_drives" ? 2 : 0;
        EXPECT_EQ(controller_->mirrorDrives.size(), mirrors - mirrorsGone);
        // The other drives keep their host drives: a component numbered like one of them
        // (array component 2, host drive 2 on drive 7) takes none of them along.
        for (const uint16_t kept : k.hostsKept) EXPECT_NE(Host(kept), nullptr) << kept;

        // The host drive goes first (else the firmware refuses to remove an array drive that
        // carries one), and only host drives of the base drive are named.
        const auto journal = Controls();
        int64_t hostAt = -1;
        int64_t baseAt = -1;
        for (size_t i = 0; i < journal.size(); ++i) {
            const auto& e = journal[i];
            if (e.subOpcode == kRemoveHostDrive) {
                EXPECT_TRUE(std::find(k.hostsKept.begin(), k.hostsKept.end(), e.parameter) == k.hostsKept.end())
                    << e.parameter;
                if (e.parameter == k.host && hostAt < 0) hostAt = static_cast<int64_t>(i);
            }
            if (e.subOpcode == k.baseRemoval && e.parameter == base && baseAt < 0) {
                baseAt = static_cast<int64_t>(i);
                EXPECT_EQ(e.firmwareStatus, 1);
            }
        }
        ASSERT_GE(hostAt, 0);
        ASSERT_GE(baseAt, 0);
        EXPECT_LT(hostAt, baseAt);
        TearDown();
    }
}

TEST_F(HostDriveSimTest, IdentifyingTheHostDriveOfAnArrayLightsEveryComponentDisk) {
    OpenScanned("default");
    CHostDrive* h = Host(0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(h->Identify()) << std::hex << h->status << Trail();
    // Components 1 to 4 lie on disks 0:0, 1:0, 0:1 and 1:1: two on each channel.
    std::vector<uint32_t> channels;
    for (const auto& e : Controls()) {
        if (e.subOpcode != kIdentifyDisk) continue;
        EXPECT_EQ(e.firmwareStatus, 1);
        channels.push_back(e.addressWord);
    }
    ASSERT_EQ(channels.size(), 4u);
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels[0], channels[1]);
    EXPECT_EQ(channels[2], channels[3]);
    EXPECT_NE(channels[1], channels[2]);
}

TEST_F(HostDriveSimTest, UnloadTakesTheDriveOffLineUntilAllDrivesAreLoaded) {
    OpenScanned("default");
    ASSERT_EQ(ReadFirstBlock(2), 0u);
    CHostDrive* h = Host(2);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(h->Unload(true)) << std::hex << h->status << Trail();
    const auto ops = SubOpcodes(Controls());
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[0], kUnload);
    EXPECT_EQ(ops[1], kSave);
    EXPECT_EQ(Controls()[0].parameter, 2u);
    // Still listed, but the server reads nothing from it; the other drives are on line.
    ASSERT_NE(Host(2), nullptr);
    EXPECT_EQ(ReadFirstBlock(2) & 0xFFFF, 6u);
    EXPECT_EQ(ReadFirstBlock(0), 0u);
    ASSERT_TRUE(controller_->LoadAllDrives(false)) << std::hex << controller_->status;
    EXPECT_EQ(ReadFirstBlock(2), 0u);
}

TEST_F(HostDriveSimTest, RefusedUnloadSavesNothing) {
    OpenScanned("default");
    CHostDrive* h = Host(2);
    ASSERT_NE(h, nullptr);
    h->number = 99;  // no such host drive on the controller
    ASSERT_TRUE(sim::ClearJournal());
    EXPECT_FALSE(h->Unload(true));
    EXPECT_EQ(h->status & 0xFFFF, 9u) << std::hex << h->status;
    EXPECT_EQ(SubOpcodes(Controls()), std::vector<uint32_t>{kUnload});
}

TEST_F(HostDriveSimTest, NumberChangesReadBackThroughARescan) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
        uint16_t host;
        int32_t newNumber;
        uint32_t swap;                                     // the request that exchanges the drive numbers; 0 none
        std::vector<std::pair<uint16_t, uint16_t>> after;  // host drive, its base drive; the changed one first
        std::vector<uint16_t> hostsGone;
        std::set<ListWrite> writes;  // none below x.19
    };
    // The host drive takes the new number, and its base drive the new drive number.
    const std::vector<Case> cases = {
        {"to a free number", {}, 2, 9, kSwap, {{9, 9}, {0, 1}, {1, 5}}, {2}, {{9, {{9, 9}}}}},
        {"with a drive of its own host drive: both exchange",
         kDrive8WithHostDrive,
         2,
         8,
         kSwap,
         {{8, 8}, {2, 7}},
         {},
         {{8, {{8, 8}}}, {7, {{2, 7}}}}},
        {"to the number of a host drive on another drive: that one takes the old number",
         {},
         2,
         0,
         kSwap,
         {{0, 0}, {2, 1}},
         {},
         {{0, {{0, 0}}}, {1, {{2, 1}}}}},
        {"to its base drive's number: the host drive number alone changes",
         {},
         2,
         7,
         0,
         {{7, 7}, {0, 1}, {1, 5}},
         {2},
         {{7, {{7, 7}}}}},
        {"of an array drive", {}, 0, 9, kArraySwap, {{9, 9}, {2, 7}}, {0}, {{9, {{9, 9}}}}},
        // There a host drive is its logical drive, and has its number.
        {"below x.19, without lists",
         {{"firmware_version = 0x0221", "firmware_version = 0x0212"}},
         7,
         9,
         kSwap,
         {{9, 9}, {1, 1}},
         {7},
         {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Open("default", k.edits);
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        CHostDrive* h = Host(k.host);
        ASSERT_NE(h, nullptr);
        const uint16_t oldBase = h->entry.baseNumber();
        const std::string name(h->entry.name());
        ASSERT_TRUE(sim::ClearJournal());
        ASSERT_TRUE(h->ChangeNumber(k.newNumber, true)) << std::hex << h->status << Trail();

        const auto journal = Controls();
        const auto ops = SubOpcodes(journal);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), kSwap), k.swap == kSwap ? 1 : 0);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), kArraySwap), k.swap == kArraySwap ? 1 : 0);
        EXPECT_EQ(ListWrites(journal), k.writes);
        if (k.writes.empty()) {
            EXPECT_EQ(
                std::count(ops.begin(), ops.end(), kReadList) + std::count(ops.begin(), ops.end(), kRemoveHostDrive),
                0);
        }
        for (const auto& e : journal) {
            if (e.subOpcode == kRemoveHostDrive || e.subOpcode == kWriteList || e.subOpcode == k.swap) {
                EXPECT_EQ(e.firmwareStatus, 1) << std::hex << e.subOpcode << " " << e.parameter;
            }
        }

        for (const auto& [host, base] : k.after) {
            const CHostDrive* now = Host(host);
            ASSERT_NE(now, nullptr) << host;
            EXPECT_EQ(now->entry.baseNumber(), base) << host;
        }
        for (const uint16_t gone : k.hostsGone) EXPECT_EQ(Host(gone), nullptr) << gone;
        EXPECT_EQ(Host(k.after.front().first)->entry.name(), name);
        // The drive itself has the new number now.
        if (k.swap == 0) {
            EXPECT_EQ(Host(k.after.front().first)->entry.baseNumber(), oldBase);
        } else if (k.swap == kArraySwap) {
            EXPECT_GE(controller_->FindArrayDrive(static_cast<uint16_t>(k.newNumber)), 0);
            EXPECT_LT(controller_->FindArrayDrive(oldBase), 0);
        } else {
            const CLogicalDrive* moved = Logical(static_cast<uint16_t>(k.newNumber));
            ASSERT_NE(moved, nullptr);
            ASSERT_EQ(moved->members.size(), 1u);
            EXPECT_EQ(controller_->devices[static_cast<size_t>(moved->members[0])].channel, 0) << "drive 7 lies on 0:3";
            EXPECT_EQ(controller_->devices[static_cast<size_t>(moved->members[0])].index, 3);
        }
        TearDown();
    }
}

TEST_F(HostDriveSimTest, NumberChangeThatFailsLosesNoHostDrive) {
    struct Case {
        const char* what;
        uint32_t refused;
        std::vector<std::tuple<uint16_t, uint16_t, std::string>> after;  // host drive, its base drive, its name
    };
    // A refused exchange leaves everything where it was; a refused save comes after the
    // exchange, so the lists follow the drives.
    const Case cases[] = {
        {"the exchange refused", kSwap, {{2, 7, "HD2"}, {8, 8, "HD8"}}},
        {"the save refused", kSave, {{8, 8, "HD2"}, {2, 7, "HD8"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Open("default", kDrive8WithHostDrive);
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        ASSERT_TRUE(sim::SetNextFirmwareStatus(k.refused, 6, 7));
        CHostDrive* h = Host(2);
        ASSERT_NE(h, nullptr);
        EXPECT_FALSE(h->ChangeNumber(8, false));
        EXPECT_EQ(h->status & 0xFFFF, 6u) << std::hex << h->status;
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        for (const auto& [host, base, name] : k.after) {
            const CHostDrive* now = Host(host);
            ASSERT_NE(now, nullptr) << host;
            EXPECT_EQ(now->entry.baseNumber(), base) << host;
            EXPECT_EQ(now->entry.name(), name) << host;
        }
        EXPECT_EQ(controller_->hostDrives.size(), 4u);
        TearDown();
    }
}

}  // namespace
}  // namespace model::testing
