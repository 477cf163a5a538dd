// Device operations and hot plug against the simulated controller: the surface check over
// the machine clock, enclosure status with both temperature scales and clamped to the
// caller's array, enclosure slots, and a disk plugged while the channel is paused.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/devices/enclosure_status.h"
#include "model/testing/config_sim_fixture.h"
#include "simulator/hot_plug_api.h"

namespace model::testing {
namespace {

// Each test opens a sample with Scan and then picks a device with First. The asserts inside Scan
// end that helper alone, not the test that called it, so a test must still check what First
// returns before using it.
class DeviceOpsTest : public ConfigSimFixture {
protected:
    void Scan(std::string_view sample, std::vector<std::pair<std::string, std::string>> edits = {}) {
        Open(sample, std::move(edits));
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
        // Emptying the journal here keeps the scan's own requests out of the calls a test counts
        // or compares later.
        ASSERT_TRUE(sim::ClearJournal());
    }
    // Returns a pointer into the controller's device list, or null when nothing matches. Tests
    // fetch it again after each Scan instead of keeping it.
    CDevice* First(bool enclosure) {
        for (CDevice& d : controller_->devices) {
            if (d.IsIoProcessor()) continue;
            // A device flagged as an enclosure is never returned as a disk, even if IsDisk() is
            // true for it.
            if (enclosure ? d.isEnclosure != 0 : (d.IsDisk() && d.isEnclosure == 0)) return &d;
        }
        return nullptr;
    }
};

TEST_F(DeviceOpsTest, SurfaceCheckStartsRunsToItsEndOverTheClockAndStops) {
    Scan("default");
    auto now = sim::Now();
    ASSERT_TRUE(now.has_value());
    // The clock is set to the time just read, so simulated time does not jump, and AdvanceClock
    // then moves it in known steps.
    ASSERT_TRUE(sim::SetVirtualClock(*now));
    CDevice* disk = First(false);
    ASSERT_NE(disk, nullptr);

    SurfaceCheckProgress p;
    p.mode = SURFACE_START;
    ASSERT_TRUE(disk->CheckSurface(p)) << std::hex << disk->status;
    EXPECT_EQ(disk->progress, 0);
    EXPECT_FALSE(disk->CheckSurface(p)) << "a second start while one runs";
    EXPECT_EQ(disk->status, AbsResult(ABS_ALREADY_ACTIVE));
    // Both start attempts are over by now, so a count of 1 shows that the second was turned down
    // before a request went out.
    size_t starts = 0;
    for (const auto& e : Controls()) starts += e.subOpcode == 0x20000013 ? 1 : 0;
    EXPECT_EQ(starts, 1u) << "the refused start is not sent";

    p.mode = SURFACE_POLL;
    // Starting below zero lets a first poll that still reports 0 percent pass the comparison.
    int32_t last = -1;
    bool ended = false;
    // A poll that returns false ends the loop. The bound is 2000 steps of 30, or 60000 clock
    // units, so a check that never finishes fails the test instead of hanging it.
    for (int step = 0; step < 2000 && !ended; ++step) {
        ASSERT_TRUE(sim::AdvanceClock(30));
        if (disk->CheckSurface(p)) {
            EXPECT_GE(disk->progress, last) << "the percent never goes back";
            last = disk->progress;
        } else {
            // The end of the check is reported as a failed poll with the same status as a refused
            // start. The progress value is what tells a finished check apart.
            EXPECT_EQ(disk->status, AbsResult(ABS_ALREADY_ACTIVE));
            ended = true;
        }
    }
    ASSERT_TRUE(ended) << "the check ends within the bounded clock steps";
    EXPECT_EQ(disk->progress, PROGRESS_FINISHED);
    EXPECT_EQ(p.percent, 100);
    EXPECT_EQ(p.completion, 0);

    p.mode = SURFACE_STOP;
    EXPECT_FALSE(disk->CheckSurface(p)) << "nothing to stop";
    EXPECT_EQ(disk->status, AbsResult(ABS_ALREADY_ACTIVE));
    p.mode = SURFACE_START;
    ASSERT_TRUE(disk->CheckSurface(p));
    // One unit is far less than a polling step, so the check is still running when the stop
    // arrives.
    ASSERT_TRUE(sim::AdvanceClock(1));
    p.mode = SURFACE_STOP;
    ASSERT_TRUE(disk->CheckSurface(p)) << std::hex << disk->status;
    EXPECT_EQ(disk->progress, PROGRESS_STOPPED);
    p.mode = 7;
    EXPECT_FALSE(disk->CheckSurface(p));
    EXPECT_EQ(disk->status, AbsResult(ABS_INVALID_PARAMETER));
}

// Celsius, Fahrenheit and the sensor state for each sensor, after the alarm, door, supplies,
// fans and the overall byte; below zero the Fahrenheit value rounds to the nearest degree.
TEST_F(DeviceOpsTest, EnclosureTemperaturesInBothScalesIncludingBelowZero) {
    struct Case {
        const char* temperatures;
        std::vector<int32_t> celsius;
        std::vector<int32_t> fahrenheit;
    };
    // Worked values: 26 C is 78.8 F and gives 79, -1 C is 30.2 F and gives 30, and -3 C is 26.6 F
    // and gives 27, where cutting off the fraction would give 26. At -40 both scales agree.
    const std::vector<Case> cases = {
        {"25 26 31", {25, 26, 31}, {77, 79, 88}},
        {"-1 -3 -40", {-1, -3, -40}, {30, 27, -40}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.temperatures);
        // The edit replaces the sample's temperature line, so its left side has to match the
        // sample text exactly.
        Scan("enclosure", {{"temperatures = 25 26 31", std::string("temperatures = ") + k.temperatures}});
        CDevice* enclosure = First(true);
        ASSERT_NE(enclosure, nullptr);
        const size_t total = EnclosureStatusCount(enclosure->enclosureConfig);
        // Alarm and door take 2 values, then come 2 supplies, 3 fans, 1 overall byte and 3 sensors
        // of 3 values each: 17 in total.
        ASSERT_EQ(total, 2u + 2 + 3 + 1 + 9);
        // The four extra elements hold a marker that no expected value equals, so a write beyond
        // the span shows up.
        std::vector<int32_t> out(total + 4, -999);
        size_t count = 0;
        ASSERT_TRUE(enclosure->ReadEnclosureStatus(std::span(out).first(total), count))
            << std::hex << enclosure->status;
        EXPECT_EQ(count, total);
        // Indices 2 to 6 are the two supplies and the three fans; the third fan reports 2 and the
        // others 0.
        EXPECT_EQ((std::vector<int32_t>(out.begin() + 2, out.begin() + 7)), (std::vector<int32_t>{0, 0, 0, 0, 2}));
        // Sensor s starts at index 8 + 3 * s. The last one, s = 2, has Celsius at 14, Fahrenheit
        // at 15 and its state at 16, the final element.
        for (size_t s = 0; s < 3; ++s) {
            EXPECT_EQ(out[8 + 3 * s], k.celsius[s]) << s;
            EXPECT_EQ(out[9 + 3 * s], k.fahrenheit[s]) << s;
        }
        EXPECT_EQ(out[total], -999) << "nothing past the caller's array";
        // Closes this pass so that the next Scan opens a fresh controller. GoogleTest calls
        // TearDown again after the test, so it has to tolerate a repeated call.
        TearDown();
    }
}

TEST_F(DeviceOpsTest, EnclosureValuesAndSlotsAreClampedToTheCallersArray) {
    Scan("enclosure");
    CDevice* enclosure = First(true);
    ASSERT_NE(enclosure, nullptr);
    std::vector<int32_t> values(8, -999);
    size_t count = 0;
    ASSERT_TRUE(enclosure->ReadEnclosureStatus(std::span(values).first(5), count));
    // The count is the number of values written, not the number the enclosure could supply.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(values[5], -999);

    std::vector<SepSlot> slots(4);
    slots[3].slotId = 0xAB;
    ASSERT_TRUE(enclosure->ReadSepSlots(std::span(slots).first(3), count)) << std::hex << enclosure->status;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(slots[3].slotId, 0xAB) << "nothing past the caller's array";

    std::vector<SepSlot> all(6);
    ASSERT_TRUE(enclosure->ReadSepSlots(all, count));
    ASSERT_EQ(count, 6u);
    // The slot id serves as the target id on channel 0. FindDevice gives an index into the device
    // list, negative when nothing is there, and deviceIndex must hold that same index.
    const int32_t first = controller_->FindDevice(0, all[0].slotId, 0);
    EXPECT_GE(first, 0);
    EXPECT_EQ(all[0].deviceIndex, first) << "the disk linked to slot 0";
    EXPECT_EQ(all[5].deviceIndex, -1) << "the empty slot";

    CDevice* disk = First(false);
    ASSERT_NE(disk, nullptr);
    // The count still holds 6 from the previous call, so the zero checked below shows that a
    // refused read resets it.
    EXPECT_FALSE(disk->ReadEnclosureStatus(values, count));
    EXPECT_EQ(disk->status, AbsResult(ABS_NOT_SUPPORTED));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(disk->ReadSepSlots(all, count));
    EXPECT_EQ(disk->status, AbsResult(ABS_NOT_SUPPORTED));
}

// A disk plugged while the channel is paused becomes a new drive; a disk too small is
// refused. Whatever happens, the simulated controller ends with no pause and no held I/O.
TEST_F(DeviceOpsTest, HotPlugOfADiskPluggedWhileThePauseHolds) {
    struct Case {
        bool lock;
        uint32_t blocks;
        uint32_t minimum;
        bool ok;
    };
    // A minimum of 0 accepts the disk of 8388608 blocks, while 1000 blocks fall short of 4096.
    // Each outcome runs with and without the lock.
    for (const Case& k : {Case{false, 8u << 20, 0, true}, Case{true, 8u << 20, 0, true}, Case{false, 1000, 4096, false},
                          Case{true, 1000, 4096, false}}) {
        SCOPED_TRACE(::testing::Message() << "lock " << k.lock << ", blocks " << k.blocks);
        Scan("default");
        constexpr int32_t kId = 12;
        // The id must be free beforehand, or finding it after the plug would prove nothing.
        ASSERT_LT(controller_->FindDevice(0, kId, 0), 0);
        ASSERT_TRUE(controller_->HotPlugStart(0, kId, -1, true, k.lock)) << std::hex << controller_->status;
        auto paused = sim::ReadHotPlugState(0);
        ASSERT_TRUE(paused.has_value());
        EXPECT_EQ(paused->pausedChannel, 0);

        sim::PlugSpec plug;
        plug.disk.channel = 0;
        plug.disk.targetId = kId;
        plug.disk.capacityBlocks = k.blocks;
        std::string error;
        ASSERT_TRUE(sim::PlugDisk(plug, &error)) << error;

        int32_t id = kId;
        const bool detected = controller_->HotPlugDetectDisk(0, id, k.minimum, 0);
        EXPECT_EQ(detected, k.ok);
        if (detected) {
            int32_t number = -1;
            ASSERT_TRUE(controller_->HotPlugCreateDrive(0, id, number, false, true, 0))
                << std::hex << controller_->status;
            EXPECT_GE(number, 0);
            EXPECT_GE(controller_->FindDevice(0, kId, 0), 0) << "the rescan lists the new disk";
        } else {
            // No resume is called on this branch, so the idle check below relies on the failed
            // detection having ended the pause itself.
            EXPECT_EQ(controller_->status, AbsResult(ABS_CAPACITY_TOO_LOW));
        }
        auto after = sim::ReadHotPlugState(0);
        ASSERT_TRUE(after.has_value());
        EXPECT_TRUE(after->Idle());
        const auto calls = Calls();
        ASSERT_FALSE(calls.empty());
        if (k.lock) {
            EXPECT_EQ(calls.front(), Drv(sim::DRV_LOCK));
            size_t locks = std::count(calls.begin(), calls.end(), Drv(sim::DRV_LOCK));
            EXPECT_EQ(locks, 2u) << "taken and released";
        } else if (k.ok) {
            // Taking at most five calls avoids running past a shorter list. The expected order is
            // pause, add, presence read, create and end of pause; later calls are not compared.
            const std::vector<Call> head(calls.begin(), calls.begin() + std::min<size_t>(5, calls.size()));
            EXPECT_EQ(head, (std::vector<Call>{Fw(0x20), Fw(0x10000002), Fw(0x23), Fw(0x24), Fw(0x21)}));
        }
        TearDown();
    }
}

}  // namespace
}  // namespace model::testing
