// The driver's statistics request (DRV_STATISTICS) as raw bytes: the queue counters follow
// the I/O counted on the controller since the last read, keep their maxima, live in the
// machine file, and the shared Windows 9x device sums its controllers.
#include "simulator/io_command.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;

// Current and maximal I/O count, requests in queue, command indexes busy, s/g count.
using Counters = std::array<uint16_t, 8>;

class DriverStatistics : public DriverFixture {
protected:
    void Use(const char* sample, const char* device = "\\\\.\\Scsi0:") {
        Seed(sample);
        h_ = Open(device);
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    Counters Read(uint32_t expectedReturn = 1, size_t length = 22) {
        std::vector<uint8_t> data(length, 0xEE);
        data[0] = 0;  // selector 0, address 0
        for (size_t i = 1; i < 6 && i < length; ++i) data[i] = 0;
        auto buf = Srb(0x4C0D, data);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), expectedReturn);
        Counters c{};
        if (length >= 22)
            for (size_t i = 0; i < c.size(); ++i) c[i] = Get16(buf, 28 + 6 + 2 * i);
        return c;
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(DriverStatistics, CountersFollowTheIoSinceTheLastRead) {
    Use("default");
    EXPECT_EQ(Read(), (Counters{0, 0, 0, 0, 0, 0, 0, 0}));
    // 100 reads of 2048 blocks: 32 taken at once, 68 waiting; 256 pages of 4 KiB each.
    ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 2048, 100));
    EXPECT_EQ(Read(), (Counters{100, 100, 68, 68, 32, 32, 25600, 25600}));
    // Nothing new: the current values fall back, the maxima stay.
    EXPECT_EQ(Read(), (Counters{0, 100, 0, 68, 0, 32, 0, 25600}));
    // 10 writes of one block: an element each.
    ASSERT_TRUE(sim::GenerateHostIo(0, 0, true, 1, 10));
    EXPECT_EQ(Read(), (Counters{10, 100, 0, 68, 10, 32, 10, 25600}));
    // More than 16 bits of requests: every counter stops at 65535.
    ASSERT_TRUE(sim::GenerateHostIo(0, 1, true, 2048, 70000));
    EXPECT_EQ(Read(), (Counters{65535, 65535, 65535, 65535, 32, 32, 65535, 65535}));
}

TEST_F(DriverStatistics, ShortBufferIsRefused) {
    Use("default");
    Read(0xE3, 21);
}

TEST_F(DriverStatistics, QueueRecordLivesInTheMachineFile) {
    Use("default");
    ASSERT_TRUE(sim::GenerateHostIo(0, 0, false, 16, 40));
    EXPECT_EQ(Read(), (Counters{40, 40, 8, 8, 32, 32, 80, 80}));
    auto dump = sim::DumpMachine();
    ASSERT_TRUE(dump.has_value());
    EXPECT_NE(dump->find("\n[driver_queue 0]\nseen_requests = 40\nseen_blocks = 640\nmax_io = 40\nmax_queue = 8\n"
                         "max_busy = 32\nmax_sg = 80\n"),
              std::string::npos);
    // Loaded again: the I/O already read is not counted twice, the maxima stay.
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(*dump, &error)) << error;
    EXPECT_EQ(Read(), (Counters{0, 40, 0, 8, 0, 32, 0, 80}));
}

TEST_F(DriverStatistics, MalformedQueueSectionsAreRefused) {
    Use("default");
    const std::string base = *sim::SampleText("default");
    const char* bad[] = {
        "\n[driver_queue 0]\nmax_io = 65536\n",
        "\n[driver_queue 0]\nmax_sg = -1\n",
        "\n[driver_queue 0]\nseen_requests = many\n",
        "\n[driver_queue 0]\nmax_io = 1\nmax_io = 2\n",
        "\n[driver_queue 0]\nqueue = 1\n",
        "\n[driver_queue 7]\nmax_io = 1\n",
        "\n[driver_queue]\nmax_io = 1\n",
    };
    for (const char* section : bad) {
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(base + section, &error)) << section;
        EXPECT_NE(error.find("line "), std::string::npos) << error;
    }
    std::string error;
    EXPECT_TRUE(sim::SeedMachineText(base + "\n[driver_queue 0]\nmax_io = 65535\n", &error)) << error;
}

TEST_F(DriverStatistics, SharedDeviceSumsItsControllers) {
    const std::string machine =
        *sim::SampleText("win9x") + "\n[io 0]\ncontroller = 5 3 64 0\n[io 1]\ncontroller = 1 1 8 8\n";
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(machine, &error)) << error;
    h_ = Open("\\\\.\\riruvi");
    ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    // 8 + 2 requests; 8 + 2 pages, and at least an element a request.
    EXPECT_EQ(Read(), (Counters{10, 10, 0, 0, 10, 10, 10, 10}));
}

}  // namespace
