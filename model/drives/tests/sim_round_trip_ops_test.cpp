// Drive operations against the simulated controller: the device patch refusal kept and the
// boot code written over a partition table, read back through the block services.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "model/abs_codes.h"
#include "model/drives/host_drive.h"
#include "model/drives/tests/sim_round_trip_fixture.h"

namespace model::testing {
namespace {

// Checks two drive operations whose result is easy to lose: the status after a refused device
// patch, and the sector left by writing the boot code. The second test writes a known sector
// through the block services, lets the host drive write its boot code, and reads the sector back
// to compare it piece by piece.
TEST_F(SimRoundTripTest, RefusedDevicePatchKeepsTheRefusal) {
    OpenScanned("default");
    CLogicalDrive* drive = Logical(7);
    ASSERT_NE(drive, nullptr);
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20000027, 0x0F, 0));
    EXPECT_FALSE(drive->PatchDevices());
    EXPECT_EQ(drive->status, ctrlaccess::ControllerResult(0x0F)) << "the refusal, not a reset status";
}

TEST_F(SimRoundTripTest, MasterBootCodeKeepsThePartitionTableAndTheChecksumRuleHolds) {
    OpenScanned("default");
    CHostDrive* h = Host(2);
    ASSERT_NE(h, nullptr);
    std::array<uint8_t, ctrlaccess::BLOCK_RECORD_HEAD_SIZE + 512> record{};
    ctrlaccess::PutU16(record, 2, 2);
    ctrlaccess::PutU32(record, 8, 1);
    auto sector = std::span(record).subspan(ctrlaccess::BLOCK_RECORD_HEAD_SIZE);
    // The pattern is mostly nonzero and wraps at 256, so byte 446 holds 0x5E and a wiped partition
    // table would show.
    for (size_t i = 0; i < 512; ++i) sector[i] = static_cast<uint8_t>(0xA0 + i);
    ctrlaccess::PutU16(sector, 510, 0xAA55);
    // sector is only a view into record, which is cleared later, so the expected bytes are copied
    // out once the signature is set.
    const std::array<uint8_t, 512> before = [&] {
        std::array<uint8_t, 512> b{};
        std::copy(sector.begin(), sector.end(), b.begin());
        return b;
    }();
    ASSERT_EQ(ctrlaccess::WriteHostDriveBlocks(record), 0u);

    ASSERT_TRUE(h->WriteMasterBootCode()) << std::hex << h->status;
    // Clearing proves that the compared bytes come from the drive. It also wipes the head, which
    // must be filled in again before the read.
    record.fill(0);
    ctrlaccess::PutU16(record, 2, 2);
    ctrlaccess::PutU32(record, 8, 1);
    ASSERT_EQ(ctrlaccess::ReadHostDriveBlocks(record), 0u);
    // Bytes 446 to 511 are four partition entries of 16 bytes and the two-byte signature.
    EXPECT_TRUE(std::equal(sector.begin() + 446, sector.end(), before.begin() + 446))
        << "partition entries and signature";
    const auto code = MasterBootCode();
    EXPECT_TRUE(std::equal(sector.begin(), sector.begin() + 336, code.begin()));
    EXPECT_EQ(ctrlaccess::GetU16(sector, 444), MASTER_BOOT_WORD);
    uint32_t sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += ctrlaccess::GetU32(sector, i * 4);
    // The negated sum of the 128 words must reach 0x10000000: a sum of 0xF0000000 just passes,
    // while 0xF0000001 gives 0x0FFFFFFF and fails.
    EXPECT_GE(static_cast<uint32_t>(0u - sum), 0x10000000u);
}

}  // namespace
}  // namespace model::testing
