// The drive builder against the simulated controller: the new disk's name and, from x.19,
// its host drive list as the firmware received it; the capacity set before the drive gets
// a host drive, read back by the builder and through a rescan; the created drive appended
// to the controller before any scan.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/drives/host_drive.h"
#include "model/drives/tests/sim_round_trip_fixture.h"
#include "simulator/driver_engine.h"

namespace model::testing {
namespace {

class DriveBuilderSimTest : public SimRoundTripTest {
protected:
    // The first drive builder of the scanned empty machine, given the disk at channel B,
    // `targetId`; null when the scan left no builder.
    CDriveBuilder* BuilderWithDisk(int32_t targetId) {
        OpenScanned("empty");
        if (HasFatalFailure() || controller_->builders.empty()) return nullptr;
        CDriveBuilder& builder = controller_->builders.front();
        builder.AddDevice(Device(1, targetId));
        return &builder;
    }
};

constexpr uint32_t kBuild = 0xE;
constexpr uint32_t kName = 0x8000000F;
constexpr uint32_t kSave = 0x3;
constexpr uint32_t kWriteList = 0x10010003;
constexpr uint32_t kSetCapacity = 0x1F;

TEST_F(DriveBuilderSimTest, NewDiskIsNamedAfterItsPlaceAndFromX19GetsAHostDriveOfItsNumber) {
    struct Case {
        const char* version;
        bool lists;
    };
    for (const Case& k : {Case{"0x0221", true}, Case{"0x0213", true}, Case{"0x0212", false}}) {
        SCOPED_TRACE(k.version);
        Open("empty", {{"firmware_version = 0x0221", std::string("firmware_version = ") + k.version}});
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        ASSERT_FALSE(controller_->builders.empty());
        CDriveBuilder& builder = controller_->builders.front();
        const auto number = static_cast<uint32_t>(builder.number);
        builder.AddDevice(Device(1, 3));  // channel B, target id 3
        ASSERT_TRUE(sim::ClearJournal());
        ASSERT_TRUE(builder.CreateAndName(0, false)) << std::hex << builder.status << Trail();

        std::vector<sim::JournalEntry> changes;
        for (auto& e : Controls())
            if (e.subOpcode == kBuild || e.subOpcode == kName || e.subOpcode == kSave || e.subOpcode == kWriteList)
                changes.push_back(e);
        ASSERT_EQ(changes.size(), k.lists ? 4u : 3u);
        EXPECT_EQ(changes[0].subOpcode, kBuild);
        EXPECT_EQ(changes[1].subOpcode, kName);
        EXPECT_EQ(changes[1].parameter, number);
        const auto name = DataOf(changes[1]);
        ASSERT_GE(name.size(), 8u);
        EXPECT_EQ(std::string(name.begin(), name.begin() + 8), std::string("PD_B003") + '\0');
        EXPECT_EQ(changes[2].subOpcode, kSave);
        for (const auto& e : changes) EXPECT_EQ(e.firmwareStatus, 1) << std::hex << e.subOpcode;
        if (!k.lists) {
            TearDown();
            continue;
        }
        // One entry: the drive's name, host drive and base of the builder's number, covering
        // the drive from its reserve on.
        const auto& write = changes[3];
        EXPECT_EQ(write.subOpcode, kWriteList);
        EXPECT_EQ(write.parameter, number);
        const auto list = DataOf(write);
        ASSERT_GE(list.size(), 36u);
        EXPECT_EQ(ctrlaccess::GetU32(list, 0), 1u);
        EXPECT_EQ(ctrlaccess::GetU32(list, 4), 16u);
        EXPECT_EQ(std::string(list.begin() + 16, list.begin() + 23), "PD_B003");
        EXPECT_EQ(list[16 + 12], number);
        EXPECT_EQ(list[16 + 13], number);
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        const CLogicalDrive* drive = Logical(static_cast<uint16_t>(number));
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(ctrlaccess::GetU32(list, 16 + 8) + ctrlaccess::GetU32(list, 16 + 16), drive->record.capacity());
        const CHostDrive* host = Host(static_cast<uint16_t>(number));
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->entry.name(), "PD_B003");
        TearDown();
    }
}

TEST_F(DriveBuilderSimTest, CapacitySetBeforeTheHostDriveIsWhatTheDriveAndItsHostDriveUse) {
    CDriveBuilder* first = BuilderWithDisk(0);
    ASSERT_NE(first, nullptr);
    CDriveBuilder& builder = *first;
    const auto number = static_cast<uint16_t>(builder.number);
    ASSERT_TRUE(builder.Create(0)) << std::hex << builder.status << Trail();
    uint32_t full = 0;
    uint32_t copy = 0;
    ASSERT_TRUE(builder.GetCapacity(full, copy)) << std::hex << builder.status;
    ASSERT_GT(full, 0x10000u);
    EXPECT_EQ(copy, full);

    // Refused values leave the capacity as it was.
    for (const uint32_t refused : {0u, full + 1}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(builder.SetCapacity(refused));
        EXPECT_EQ(builder.status & 0xFFFF, 0xFFF1u) << std::hex << builder.status;
    }
    const uint32_t smaller = full / 2;
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(builder.SetCapacity(smaller)) << std::hex << builder.status;
    const auto journal = Controls();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].subOpcode, kSetCapacity);
    EXPECT_EQ(journal[0].parameter, number);
    ASSERT_TRUE(builder.GetCapacity(full, copy));
    EXPECT_EQ(full, smaller);

    ASSERT_TRUE(builder.NameNewDisk(true)) << std::hex << builder.status << Trail();
    const CLogicalDrive* drive = Logical(number);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->record.capacity(), smaller);
    const CHostDrive* host = Host(number);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(uint64_t{host->entry.start()} + host->entry.size(), smaller);

    // A drive that carries a host drive keeps its capacity.
    CDriveBuilder again(0, number, controller_.get());
    EXPECT_FALSE(again.SetCapacity(smaller / 2));
    EXPECT_EQ(again.status & 0xFFFF, 2u) << std::hex << again.status;
}

TEST_F(DriveBuilderSimTest, CreatedDriveIsAppendedOnceAndReadFromTheController) {
    CDriveBuilder* first = BuilderWithDisk(3);
    ASSERT_NE(first, nullptr);
    CDriveBuilder& builder = *first;
    const auto number = static_cast<uint16_t>(builder.number);
    ASSERT_TRUE(builder.CreateAndName(0, false)) << std::hex << builder.status << Trail();
    ASSERT_LT(controller_->FindLogicalDrive(number), 0) << "no scan has seen the new drive yet";

    const size_t before = controller_->logicalDrives.size();
    CLogicalDrive* made = controller_->AppendLogicalDrive(number, true);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(controller_->logicalDrives.size(), before + 1);
    EXPECT_EQ(made, &controller_->logicalDrives.back());
    EXPECT_EQ(controller_->FindLogicalDrive(number), static_cast<int32_t>(before));
    EXPECT_EQ(made->number, number);
    EXPECT_EQ(made->controller, controller_.get());
    EXPECT_EQ(made->controllerNumber, controller_->number);
    const uint32_t capacity = made->record.capacity();
    EXPECT_GT(capacity, 0u) << "the drive's record was read";

    // The number is listed now: a second append is refused and changes nothing.
    EXPECT_EQ(controller_->AppendLogicalDrive(number, true), nullptr);
    EXPECT_EQ(controller_->logicalDrives.size(), before + 1);

    ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
    const CLogicalDrive* scanned = Logical(number);
    ASSERT_NE(scanned, nullptr);
    EXPECT_EQ(scanned->record.capacity(), capacity);
}

}  // namespace
}  // namespace model::testing
