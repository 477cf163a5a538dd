// Host drive operations against the simulated controller, read back through a rescan and
// from the journal: removal and identification through an array drive.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/host_drive.h"
#include "model/tests/sim_round_trip_fixture.h"

namespace model::testing {
namespace {

using HostDriveSimTest = SimRoundTripTest;

constexpr uint32_t kRemoveHostDrive = 0x10010004;
constexpr uint32_t kRemoveArray = 0x10000011;
constexpr uint32_t kIdentifyDisk = 0x20000054;

std::vector<uint32_t> SubOpcodes(const std::vector<sim::JournalEntry>& entries) {
    std::vector<uint32_t> out;
    for (const auto& e : entries)
        if (e.controlCode == sim::DRV_FIRMWARE_COMMAND) out.push_back(e.subOpcode);
    return out;
}

TEST_F(HostDriveSimTest, RemovingTheHostDriveOfAnArrayRemovesTheArrayDownToFreeDisks) {
    OpenScanned("default");
    CHostDrive* h = Host(0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->entry.baseNumber(), 1);
    ASSERT_EQ(controller_->arrayDrives.size(), 1u);
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(h->Remove(true, false)) << std::hex << h->status << Trail();

    EXPECT_TRUE(controller_->arrayDrives.empty());
    EXPECT_EQ(Host(0), nullptr);
    for (const uint16_t component : {1, 2, 3, 4}) EXPECT_EQ(Logical(component), nullptr) << component;
    // Host drives 1 and 2 lie on drives 5 and 7: component 2's removal leaves host drive 2.
    ASSERT_NE(Host(1), nullptr);
    ASSERT_NE(Host(2), nullptr);
    EXPECT_EQ(Host(2)->entry.baseNumber(), 7);

    // The array's host drive goes before the array (else the firmware refuses the removal),
    // and no other drive's host drive is named.
    const auto journal = Controls();
    const auto ops = SubOpcodes(journal);
    const auto host = std::find(ops.begin(), ops.end(), kRemoveHostDrive);
    const auto array = std::find(ops.begin(), ops.end(), kRemoveArray);
    ASSERT_NE(host, ops.end());
    ASSERT_NE(array, ops.end());
    EXPECT_LT(host, array);
    for (const auto& e : journal) {
        if (e.subOpcode == kRemoveArray) {
            EXPECT_EQ(e.firmwareStatus, 1);
        }
        if (e.subOpcode == kRemoveHostDrive) {
            EXPECT_TRUE(e.parameter != 1 && e.parameter != 2) << e.parameter;
        }
    }
    EXPECT_EQ(journal[static_cast<size_t>(host - ops.begin())].parameter, 0u);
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

}  // namespace
}  // namespace model::testing
