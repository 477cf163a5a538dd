// Host drive sectors through the block services: written, read back, seen by another
// process, kept sparse, shared by the host drives of a split drive, and the checks before.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/machine/machine_root.h"
#include "simulator/machine/sector_store.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

std::vector<uint8_t> Pattern(uint32_t blocks, uint8_t seed) {
    std::vector<uint8_t> v(512 * size_t{blocks});
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 31 + seed + i / 512);
    return v;
}

class SectorStore : public DriverFixture {
protected:
    void Use(const char* sample) {
        Seed(sample);
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // Writes `data` from `first`; the firmware status.
    uint16_t Write(uint16_t host, uint32_t first, const std::vector<uint8_t>& data) {
        uint32_t n = static_cast<uint32_t>(data.size() / 512);
        auto buf = HostBlocks(2, host, first, n, n);
        std::copy(data.begin(), data.end(), buf.begin() + 28 + 76);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return FirmwareStatus(buf);
    }
    std::vector<uint8_t> Read(uint16_t host, uint32_t first, uint32_t n, uint16_t* status = nullptr) {
        auto buf = HostBlocks(1, host, first, n, n);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        if (status) *status = FirmwareStatus(buf);
        else EXPECT_EQ(FirmwareStatus(buf), sim::FW_SUCCESS);
        return std::vector<uint8_t>(buf.begin() + 28 + 76, buf.end());
    }
    std::filesystem::path File(int drive) { return sim::SectorFile(platform::machine::MachineRoot(), 0, drive); }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(SectorStore, WrittenSectorsReadBackAndUnwrittenOnesAreZero) {
    Use("scanfixture");  // host drives without a partition table
    EXPECT_EQ(Read(0, 0, 2), std::vector<uint8_t>(1024, 0)) << "a blank drive";
    auto data = Pattern(3, 7);
    ASSERT_EQ(Write(0, 10, data), sim::FW_SUCCESS);
    EXPECT_EQ(Read(0, 10, 3), data);
    // A read across the written range: zeros, the data, zeros.
    auto wide = Read(0, 9, 5);
    EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 512), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(std::vector<uint8_t>(wide.begin() + 512, wide.begin() + 2048), data);
    EXPECT_EQ(std::vector<uint8_t>(wide.begin() + 2048, wide.end()), std::vector<uint8_t>(512, 0));
    // Another host drive keeps its own sectors.
    EXPECT_EQ(Read(1, 10, 3), std::vector<uint8_t>(1536, 0));
}

TEST_F(SectorStore, FarSectorsKeepTheFileSparse) {
    Use("default");
    // Host drive 0 lies on the RAID-5 array: three times 17783240 sectors.
    const uint32_t last = 3u * 17783240u - 1;
    auto data = Pattern(1, 3);
    ASSERT_EQ(Write(0, last, data), sim::FW_SUCCESS);
    ASSERT_EQ(Write(0, 0, data), sim::FW_SUCCESS);
    EXPECT_EQ(Read(0, last, 1), data);
    struct stat st {};
    ASSERT_EQ(::stat(File(1).c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), uint64_t{last + 1} * 512);
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{1} << 20) << "only the written sectors take space";
}

TEST_F(SectorStore, HostDrivesOfASplitDriveShareItsSectorsAtTheirOffsets) {
    Use("scanfixture");
    auto a = Pattern(1, 1), b = Pattern(1, 2);
    ASSERT_EQ(Write(4, 0, a), sim::FW_SUCCESS);  // host drive 4 starts at sector 0 of drive 9
    ASSERT_EQ(Write(2, 0, b), sim::FW_SUCCESS);  // host drive 2 at sector 8000000
    EXPECT_EQ(Read(4, 0, 1), a);
    EXPECT_EQ(Read(2, 0, 1), b);
    std::vector<uint8_t> raw(512);
    ASSERT_TRUE(sim::ReadSectors(File(9), 8000000, raw));
    EXPECT_EQ(raw, b);
    ASSERT_TRUE(sim::ReadSectors(File(9), 0, raw));
    EXPECT_EQ(raw, a);
}

TEST_F(SectorStore, AnotherProcessSeesTheSectors) {
    Use("default");
    auto data = Pattern(2, 9);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes through its own device handle and reports by its exit code.
        auto h = platform::driver::OpenDevice("\\\\.\\Scsi0:");
        auto buf = HostBlocks(2, 1, 100, 2, 2);
        std::copy(data.begin(), data.end(), buf.begin() + 28 + 76);
        uint32_t n = 0;
        bool ok = h != platform::driver::INVALID_DEVICE_HANDLE &&
                  platform::driver::DeviceIoControl(h, platform::driver::IOCTL_SCSI_MINIPORT, buf.data(),
                                                    static_cast<uint32_t>(buf.size()),
                                                    static_cast<uint32_t>(buf.size()), &n) &&
                  FirmwareStatus(buf) == sim::FW_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    int status = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the writing process did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(1, 100, 2), data);
}

TEST_F(SectorStore, ANewMachineStartsWithBlankDrives) {
    Use("scanfixture");
    ASSERT_EQ(Write(0, 0, Pattern(1, 5)), sim::FW_SUCCESS);
    Use("scanfixture");
    EXPECT_EQ(Read(0, 0, 1), std::vector<uint8_t>(512, 0));
    EXPECT_FALSE(std::filesystem::exists(File(1)));
}

// The boot record a host drive of the default server starts with: one partition from the
// second track to the last whole cylinder of the geometry its host drive list reports.
struct BootRecordCase {
    uint16_t host;
    uint8_t boot;
    uint32_t sectors;  // the host drive's
    uint8_t heads, perTrack;
};

TEST_F(SectorStore, TheDefaultServersHostDrivesStartWithAPartitionTable) {
    Use("default");
    const BootRecordCase cases[] = {
        {0, 0x80, 3u * 17783240u, 255, 63},  // the RAID-5 drive, the boot drive
        {1, 0x00, 17783240u, 255, 63},       // the RAID-1 drive
        {2, 0x00, 17783240u, 255, 63},       // the single disk
    };
    for (const BootRecordCase& k : cases) {
        SCOPED_TRACE(k.host);
        const auto mbr = Read(k.host, 0, 1);
        const uint32_t cylinders = k.sectors / (uint32_t{k.heads} * k.perTrack);
        EXPECT_EQ(mbr[446], k.boot);
        EXPECT_EQ((std::vector<uint8_t>(mbr.begin() + 447, mbr.begin() + 450)), (std::vector<uint8_t>{1, 1, 0}))
            << "head 1, sector 1, cylinder 0";
        EXPECT_EQ(mbr[450], 0x07) << "NTFS";
        const uint32_t last = std::min(cylinders - 1, 1023u);
        EXPECT_EQ(mbr[451], k.heads - 1);
        EXPECT_EQ(mbr[452], static_cast<uint8_t>(k.perTrack | ((last >> 2) & 0xC0)));
        EXPECT_EQ(mbr[453], static_cast<uint8_t>(last & 0xFF));
        EXPECT_EQ(Get32(mbr, 454), k.perTrack) << "starts on the second track";
        EXPECT_EQ(Get32(mbr, 458), cylinders * k.heads * k.perTrack - k.perTrack)
            << "ends with the last whole cylinder";
        EXPECT_EQ(std::vector<uint8_t>(mbr.begin() + 462, mbr.begin() + 510), std::vector<uint8_t>(48, 0))
            << "entries 2 to 4 unused";
        EXPECT_EQ(mbr[510], 0x55);
        EXPECT_EQ(mbr[511], 0xAA);
        EXPECT_NE(Get32(mbr, 440), 0u) << "disk signature";
    }
    // From then on sector 0 is the drive's: a write replaces the table, a new machine has it again.
    ASSERT_EQ(Write(1, 0, Pattern(1, 4)), sim::FW_SUCCESS);
    EXPECT_EQ(Read(1, 0, 1), Pattern(1, 4));
    Use("default");
    EXPECT_EQ(Read(1, 0, 1)[450], 0x07);
}

TEST_F(SectorStore, ChecksBeforeTheBlocksMove) {
    Use("scanfixture");
    struct Case {
        const char* what;
        uint16_t service, host;
        uint32_t first, count, dataBlocks;
        uint16_t status;
        uint32_t info;
    };
    const Case cases[] = {
        {"no such host drive", 1, 7, 0, 1, 1, sim::FW_DRIVE_NOT_EXIST, 7},
        {"a host drive of another controller", 1, 3, 0, 1, 1, sim::FW_DRIVE_NOT_EXIST, 3},
        {"writing a host drive of another controller", 2, 3, 0, 1, 1, sim::FW_DRIVE_NOT_EXIST, 3},
        {"beyond the end of the host drive", 1, 4, 7999999, 2, 2, sim::FW_COMMON_ERROR, 7999999},
        {"writing beyond the end", 2, 4, 8000000, 1, 1, sim::FW_COMMON_ERROR, 8000000},
        {"a start that wraps around", 1, 4, 0xFFFFFFFF, 2, 2, sim::FW_COMMON_ERROR, 0xFFFFFFFF},
        {"no blocks", 1, 4, 0, 0, 0, sim::FW_ILLEGAL_OPERATION, 0},
        {"too many blocks at once", 1, 4, 0, 2049, 2049, sim::FW_ILLEGAL_OPERATION, 2049 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto buf = HostBlocks(c.service, c.host, c.first, c.count, c.dataBlocks);
        ASSERT_TRUE(Call(h_, buf));
        ASSERT_EQ(ReturnCode(buf), 1u);
        EXPECT_EQ(FirmwareStatus(buf), c.status);
        EXPECT_EQ(FirmwareInfo(buf), c.info);
    }
    // The last sector of each half is reachable.
    uint16_t status = 0;
    Read(4, 7999999, 1, &status);
    EXPECT_EQ(status, sim::FW_SUCCESS);
    Read(2, 17783240 - 8000000 - 1, 1, &status);
    EXPECT_EQ(status, sim::FW_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(File(20))) << "nothing written for the refused requests";
}

// A data block whose length does not match the block count is a framing fault of the driver.
TEST_F(SectorStore, DataLengthMustMatchTheBlockCount) {
    Use("default");
    auto buf = HostBlocks(1, 0, 0, 2, 1);
    ASSERT_TRUE(Call(h_, buf));
    EXPECT_EQ(ReturnCode(buf), sim::RC_BAD_COMMAND_BLOCK);
}

}  // namespace
