// The statistics update rule, and the controller's statistics read against the scripted
// transport: the newer and the older requests, resets, elapsed time, clock wraps.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "model/abs_codes.h"
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/events/statistics_update.h"
#include "model/testing/scripted_fixture.h"

namespace model::testing {
namespace {

using ctrlaccess::GetU32;
using ctrlaccess::PutU32;

using Block4 = std::array<uint32_t, 4>;

// The first field selects how a stamp that went backwards is read: false wraps over 32 bits, true
// wraps at a period worked out from the clock rate in the second field.
constexpr StatisticsClock kOlder{false, 1000000};
constexpr StatisticsClock kNewer{true, 1000000};  // period (0xFFFFFFFF / 1000000) x 8 = 34352

// The state that one run of readings shares. Take() must be called in time order, with a reset
// first, because each call measures from the stamp the call before left in `current`.
struct Series {
    Block4 current{}, previous{}, baseline{};
    uint32_t carry = 0;
    // Word 0 is the stamp, word 1 the elapsed time, word 2 a counter. The 0xDEAD in word 1 must
    // never survive: the update rule works out the elapsed time itself and ignores what the
    // reading brings.
    void Take(uint32_t stamp, uint32_t counter, bool reset, const StatisticsClock& clock = kOlder) {
        ASSERT_TRUE(ApplyStatisticsReading(current, previous, baseline, carry, Block4{stamp, 0xDEAD, counter, 0}, reset,
                                           clock));
    }
};

TEST(StatisticsUpdateTest, StampDeltaOverTheClockKinds) {
    struct Case {
        const char* name;
        uint32_t old, now;
        StatisticsClock clock;
        uint64_t delta;
    };
    // A stamp that did not go backwards is a plain difference. For the older clock 0x100 -
    // 0xFFFFFF00 modulo 2^32 is 0x200; for the newer one the period is added, 34352 - 34000 + 100
    // = 452. At clock rate 1 the result is 30064771085, which is why the delta has 64 bits. An old
    // stamp of 40000 lies beyond the period of 34352, where the same sum would go below zero, so
    // just the 100 ticks since the wrap count.
    const std::vector<Case> cases = {
        {"forward", 1000, 2500, kNewer, 1500},
        {"same stamp", 77, 77, kNewer, 0},
        {"older family wraps over 32 bits", 0xFFFFFF00u, 0x100, kOlder, 0x200},
        {"newer family wraps at the clock period", 34000, 100, kNewer, 34352 - 34000 + 100},
        {"clock rate 1: the period exceeds 32 bits", 0xFFFFFFF0u, 5, {true, 1}, 0xFFFFFFFFull * 8 - 0xFFFFFFF0u + 5},
        {"clock rate 0 is unknown: the ticks since the wrap", 5000, 3000, {true, 0}, 3000},
        {"unfilled clock rate is unknown", 5000, 3000, {true, 0xFFFFFFFF}, 3000},
        {"old stamp beyond the period", 40000, 100, kNewer, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StampDelta(c.old, c.now, c.clock), c.delta);
    }
}

TEST(StatisticsUpdateTest, ResetMakesOneReadingCurrentPreviousAndBaseline) {
    Series s;
    // A leftover carry, to show that a reset clears it and no ticks from before the reset leak
    // into the new elapsed time.
    s.carry = 999;
    s.Take(5000, 17, true);
    const Block4 expected{5000, 0, 17, 0};
    EXPECT_EQ(s.current, expected);
    EXPECT_EQ(s.previous, expected);
    EXPECT_EQ(s.baseline, expected);
    EXPECT_EQ(s.carry, 0u);
}

TEST(StatisticsUpdateTest, ElapsedWordCarriesTheTicksBelowAThousand) {
    Series s;
    s.Take(1000, 1, true);
    // 1500 ticks make one whole thousand for the elapsed word and leave 500 in the carry.
    s.Take(2500, 2, false);  // 1500 ticks
    EXPECT_EQ(s.current[1], 1u);
    EXPECT_EQ(s.carry, 500u);
    EXPECT_EQ(s.previous, (Block4{1000, 0, 1, 0}));
    EXPECT_EQ(s.current[2], 2u);
    // The carry of 500 plus 1500 gives 2000, so the elapsed word grows by 2, from 1 to 3. Without
    // the carry it would grow by 1 and stay behind the clock.
    s.Take(4000, 3, false);  // 1500 more: 3000 in all
    EXPECT_EQ(s.current[1], 3u);
    EXPECT_EQ(s.carry, 0u);
    EXPECT_EQ(s.previous[1], 1u);
    EXPECT_EQ(s.baseline, (Block4{1000, 0, 1, 0})) << "the baseline stays as at the reset";

    // Readings closer together than the unit still add up.
    Series frequent;
    frequent.Take(0, 0, true);
    // Twenty readings of 100 ticks each: not one reaches a thousand alone, but the carry collects
    // them to 2000 ticks, elapsed 2.
    for (uint32_t t = 100; t <= 2000; t += 100) frequent.Take(t, 0, false);
    EXPECT_EQ(frequent.current[1], 2u);
}

TEST(StatisticsUpdateTest, WrapsAdvanceByTheClockAndNeverDivideByZero) {
    Series s;
    s.Take(34000, 0, true, kNewer);
    s.Take(648, 0, false, kNewer);  // 352 + 648 = 1000 ticks over the wrap
    EXPECT_EQ(s.current[1], 1u);
    EXPECT_EQ(s.carry, 0u);

    Series unknown;
    unknown.Take(9000, 0, true, {true, 0});
    // With an unknown clock rate there is no period to add, so the step from 9000 to 2500 counts
    // as 2500 ticks: 2 whole thousands and a carry of 500.
    unknown.Take(2500, 0, false, {true, 0});
    EXPECT_EQ(unknown.current[1], 2u);
    EXPECT_EQ(unknown.carry, 500u);
}

TEST(StatisticsUpdateTest, BlocksOfDifferentSizesAreRefused) {
    std::array<uint32_t, 4> a{}, b{}, c{};
    std::array<uint32_t, 3> reading{1, 2, 3};
    uint32_t carry = 0;
    EXPECT_FALSE(
        ApplyStatisticsReading(std::span<uint32_t>(a), b, c, carry, std::span<const uint32_t>(reading), false, kOlder));
    // A refusal leaves the blocks alone: none of the values 1, 2, 3 has reached `a`.
    EXPECT_EQ(a, (std::array<uint32_t, 4>{}));
}

// ---- The controller's statistics read ----

constexpr uint32_t kOp3E = 0x3E, kOp3D = 0x3D, kOp3F = 0x3F, kOp30 = 0x30, kDeviceStats = 0x2000004B;

// The 184-byte controller record: time stamp, then counter i at byte 4 + 4 i holding 100 + i.
std::vector<uint8_t> ControllerRecord(uint32_t stamp) {
    std::vector<uint8_t> r(184, 0);
    PutU32(r, 0, stamp);
    for (size_t i = 0; i < 45; ++i) PutU32(r, 4 + 4 * i, static_cast<uint32_t>(100 + i));
    return r;
}

struct Clock {
    uint32_t stamp = 1000;
};

// Newer() writes the script, Make() installs it and builds the controller with its lists. The
// answers capture `this` and read the stamp when they are called, so a test moves time by setting
// clock_->stamp without installing the script again.
class ControllerStatisticsTest : public ScriptedFixture {
protected:
    // A controller with a device on each channel (channel 1 has two), logical drives 0 and
    // 5, host drives 0 and 2; the newer requests answer with the stamp of `clock_`.
    ScriptedController Newer() {
        ScriptedController c = BuildController();
        auto& a = c.answers;
        a[Firmware(kOp3E)] = [this](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
            const auto r = ControllerRecord(clock_->stamp);
            // Bounded by both sizes, so a buffer of the wrong length is not overrun before the
            // size check below turns it down.
            std::copy_n(r.begin(), std::min(r.size(), data.size()), data.begin());
            return data.size() == 184 ? 0u : 0x0100FFFAu;
        };
        a[Firmware(kDeviceStats)] = [](const ScriptedRequest& r, std::span<uint8_t> data, uint32_t&) {
            const uint8_t ch = data[0];
            // The buffer is a 20-byte header and 32 bytes for each entry asked for in data[2]: 52
            // bytes for one device, 84 for two. A size that doesn't match the count is refused.
            if (data.size() != 20u + 32u * data[2]) return 0x0100FFFAu;
            // Channel 1's second device is not on the controller's list.
            const uint8_t entries = ch == 1 ? 2 : 1;
            if (data[2] < entries) return 0x0100FFFAu;
            data[2] = entries;
            for (uint8_t i = 0; i < entries; ++i) {
                const size_t at = 20 + 32 * i;
                data[at] = ch;
                // The ids are 4 and 6, while Make() lists 4 and 9 on channel 1. So one entry has
                // no device and one device has no entry.
                data[at + 1] = static_cast<uint8_t>(4 + i * 2);
                data[at + 2] = 0;
                // Each value names its origin: channel 1, first entry, word 3 is 2003. Word 0
                // holds channel, id and lun.
                for (size_t w = 1; w < 8; ++w) PutU32(data, at + 4 * w, 1000 * (ch + 1) + 10 * i + w);
            }
            // Must follow the loop, which also writes this word. It lets a test see in the
            // device's statistics which address the request went to.
            PutU32(data, 20 + 28, r.address);  // last counter of the first entry: the address
            return 0u;
        };
        // The numbers are captured by value, since the answer is called long after this function
        // has returned.
        auto drives = [](std::vector<uint32_t> numbers) -> Answer {
            return [numbers](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
                // The first word carries the room on the way in and the number of drives on the
                // way out.
                const uint32_t room = GetU32(data, 0);
                if (data.size() != 16u + 20u * room) return 0x0100FFFAu;
                const auto n = std::min<size_t>(room, numbers.size());
                // For {5, 0, 9} with room for 2 this reports 3 but writes two entries. A reader
                // must stop at its own room, or it would run past the end of the buffer.
                PutU32(data, 0, static_cast<uint32_t>(numbers.size()));  // more than the room, at times
                for (size_t i = 0; i < n; ++i) {
                    PutU32(data, 16 + 20 * i, numbers[i]);
                    for (size_t w = 1; w < 5; ++w) PutU32(data, 16 + 20 * i + 4 * w, 50 * numbers[i] + w);
                }
                return 0u;
            };
        };
        // 5 comes before 0, while the controller lists 0 before 5, so entries have to be matched
        // by drive number and not by position.
        a[Firmware(kOp3D)] = drives({5, 0, 9});
        a[Firmware(kOp3F)] = drives({2, 0});
        return c;
    }

    CController& Make(const ScriptedController& script) {
        InstallControllers({script});
        // Destroys the controller of an earlier Make(), and with it the references taken from it.
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        EXPECT_EQ(controller_->number, 0);
        CController& c = *controller_;
        auto device = [&](int32_t channel, int32_t id) {
            // The reference is used up inside the lambda, before the next emplace_back can move
            // the list's elements.
            CDevice& d = c.devices.emplace_back();
            d.channel = channel;
            d.targetId = id;
            d.lun = 0;
        };
        device(0, 4);
        device(1, 4);
        device(1, 9);
        model::Editable(c.logicalDrives).emplace_back().number = 0;
        model::Editable(c.logicalDrives).emplace_back().number = 5;
        model::Editable(c.hostDrives).emplace_back().number = 0;
        model::Editable(c.hostDrives).emplace_back().number = 2;
        // Drops the requests sent while the controller was built, so that Keys() starts with the
        // first refresh.
        ScriptedTransport::ClearLog();
        return c;
    }

    Clock clockStore_;
    Clock* clock_ = &clockStore_;
    std::unique_ptr<CController> controller_;
};

TEST_F(ControllerStatisticsTest, NewerRequestsFillEveryBlock) {
    CController& c = Make(Newer());
    ASSERT_TRUE(c.RefreshStatus(true));
    EXPECT_EQ(c.status, 0u);

    // The requests, in order, and what they asked for.
    const std::vector<RequestKey> expected = {Firmware(kOp3E), Firmware(0x5D),         Firmware(kDeviceStats),
                                              Firmware(0x5D),  Firmware(kDeviceStats), Firmware(kOp3D),
                                              Firmware(kOp3F)};
    // For each channel a 0x5D request comes before the device request. The controller record is
    // asked for first, and its stamp dates the device and drive blocks too.
    EXPECT_EQ(Keys(), expected);
    const auto deviceRequests = RequestsOf(Firmware(kDeviceStats));
    ASSERT_EQ(deviceRequests.size(), 2u);
    for (uint8_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(deviceRequests[ch].address, ScriptedChannelAddress(ch) | 0xFFFF);
        EXPECT_EQ(deviceRequests[ch].data[0], ch);
        EXPECT_EQ(deviceRequests[ch].data[1], 0);
        EXPECT_EQ(deviceRequests[ch].data[2], ch == 0 ? 1 : 2) << "room for the devices known on the channel";
    }
    EXPECT_EQ(GetU32(RequestsOf(Firmware(kOp3D))[0].data, 0), 2u);
    EXPECT_EQ(GetU32(RequestsOf(Firmware(kOp3F))[0].data, 0), 2u);

    // Controller: the stamp, elapsed 0, the two counter runs, no host totals.
    const auto& w = c.stats.words;
    EXPECT_EQ(w[0], 1000u);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[2], 100u);
    EXPECT_EQ(w[24], 122u);
    EXPECT_EQ(w[25], 123u) << "byte 96 of the record";
    EXPECT_EQ(w[46], 144u);
    // Words 47 and 48 are the host drive totals. The newer record doesn't bring them, so they stay
    // 0; the older one fills them.
    EXPECT_EQ(w[47], 0u);
    EXPECT_EQ(w[48], 0u);
    EXPECT_EQ(c.prevStats, c.stats);
    EXPECT_EQ(c.baseStats, c.stats);

    // Devices: the stamp, then the 32-byte entry; the entry not on the list is dropped.
    const CDevice& d0 = c.devices[0];
    EXPECT_EQ(d0.stats[0], 1000u);
    EXPECT_EQ(d0.stats[1], 0u);
    EXPECT_EQ(d0.stats[2], 0x00000400u) << "channel 0, id 4, lun 0";
    EXPECT_EQ(d0.stats[3], 1001u);
    // The eight words of the entry lie at 2 to 9, after stamp and elapsed time, so word 9 is the
    // one the script overwrote with the address.
    EXPECT_EQ(d0.stats[9], ScriptedChannelAddress(0) | 0xFFFF);
    EXPECT_EQ(c.devices[1].stats[2], 0x00000401u);
    EXPECT_EQ(c.devices[1].stats[3], 2001u);
    EXPECT_EQ(c.devices[2].stats, DeviceStatistics{}) << "id 9 got no entry";
    EXPECT_EQ(d0.baseStats, d0.stats);

    // Drives by number, within the room asked for.
    const CLogicalDrive& l5 = c.logicalDrives[1];
    // Stamp, elapsed time and drive number, then the four counters 50 x 5 + 1 to 50 x 5 + 4.
    EXPECT_EQ(l5.stats, (DriveStatistics{1000, 0, 5, 251, 252, 253, 254}));
    EXPECT_EQ(c.logicalDrives[0].stats, (DriveStatistics{1000, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(c.hostDrives[1].stats, (DriveStatistics{1000, 0, 2, 101, 102, 103, 104}));
    EXPECT_EQ(c.hostDrives[0].stats[2], 0u);
}

TEST_F(ControllerStatisticsTest, ReadingsAdvanceElapsedTimeWithTheCarryAndKeepTheBaseline) {
    CController& c = Make(Newer());
    ASSERT_TRUE(c.RefreshStatus(true));
    const StatisticsBlock base = c.stats;
    const DriveStatistics hostBase = c.hostDrives[1].stats;

    // 1500 ticks after the reset at 1000: elapsed 1, with 500 ticks carried. The controller,
    // devices and drives each advance from the same stamp.
    clock_->stamp = 2500;
    ASSERT_TRUE(c.RefreshStatus(false));
    EXPECT_EQ(c.stats.words[1], 1u);
    EXPECT_EQ(c.prevStats, base);
    EXPECT_EQ(c.hostDrives[1].stats[1], 1u);
    EXPECT_EQ(c.hostDrives[1].prevStats, hostBase);

    clock_->stamp = 4000;
    ASSERT_TRUE(c.RefreshStatus(false));
    EXPECT_EQ(c.stats.words[1], 3u) << "1500 + 1500 ticks";
    EXPECT_EQ(c.devices[0].stats[1], 3u);
    EXPECT_EQ(c.logicalDrives[1].stats[1], 3u);
    EXPECT_EQ(c.prevStats.words[1], 1u);
    EXPECT_EQ(c.baseStats, base);
    EXPECT_EQ(c.hostDrives[1].baseStats, hostBase);

    // A copy of the controller carries the ticks on.
    CController copy(c);
    clock_->stamp = 4500;
    ASSERT_TRUE(copy.RefreshStatus(false));
    EXPECT_EQ(copy.stats.words[1], 3u);
    clock_->stamp = 5000;
    ASSERT_TRUE(copy.RefreshStatus(false));
    EXPECT_EQ(copy.stats.words[1], 4u);

    // A reset starts all three again.
    clock_->stamp = 9000;
    ASSERT_TRUE(c.RefreshStatus(true));
    EXPECT_EQ(c.stats.words[1], 0u);
    EXPECT_EQ(c.stats.words[0], 9000u);
    EXPECT_EQ(c.baseStats, c.stats);
    EXPECT_EQ(c.prevStats, c.stats);
}

TEST_F(ControllerStatisticsTest, WrapOverTheClockPeriodAndAZeroClockRate) {
    struct Case {
        const char* name;
        uint32_t clockRate;
        uint32_t elapsed;
    };
    // At rate 1000000 the period is 34352, and 34352 - 30000 + 2000 = 6352 ticks make 6. At rate 0
    // only the 2000 ticks since the wrap count, which makes 2.
    const std::vector<Case> cases = {
        {"clock rate 1000000", 1000000, (34352 - 30000 + 2000) / 1000},
        {"clock rate 0", 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        clock_->stamp = 30000;
        CController& c = Make(Newer());
        // Written straight into the board block of the finished controller, so it has to come
        // after Make() and before the first refresh.
        c.board.SetU32(36, k.clockRate);
        ASSERT_TRUE(c.RefreshStatus(true));
        clock_->stamp = 2000;
        ASSERT_TRUE(c.RefreshStatus(false));
        EXPECT_EQ(c.stats.words[1], k.elapsed);
        EXPECT_EQ(c.stats.words[0], 2000u);
    }
}

TEST_F(ControllerStatisticsTest, AFailingRequestChangesNothing) {
    // Each of these requests comes after the controller record has been read. The new record must
    // be held back until the last one succeeds, or the blocks would belong to different moments.
    for (uint32_t failing : {kDeviceStats, kOp3D, kOp3F}) {
        SCOPED_TRACE(failing);
        ScriptedController script = Newer();
        CController& c = Make(script);
        ASSERT_TRUE(c.RefreshStatus(true));
        const StatisticsBlock before = c.stats;
        const DeviceStatistics deviceBefore = c.devices[0].stats;

        script.answers[Firmware(failing)] = Fail(0x01000066);
        ScriptedTransport::Uninstall();
        InstallControllers({script});
        // Moves the stamp, so that a block published too early would differ from `before` at least
        // in word 0.
        clock_->stamp += 5000;
        EXPECT_FALSE(c.RefreshStatus(false));
        EXPECT_EQ(c.status, 0x01000066u);
        EXPECT_EQ(c.stats, before);
        EXPECT_EQ(c.devices[0].stats, deviceBefore);
        const auto keys = Keys();
        EXPECT_EQ(keys.back(), Firmware(failing)) << "nothing is asked after the failure";
        // Back to the starting stamp, so each round begins alike.
        clock_->stamp = 1000;
    }
}

// The older record: 1584 bytes and 256 a channel.
std::vector<uint8_t> OlderRecord(size_t channels) {
    std::vector<uint8_t> r(1584 + 256 * channels, 0);
    PutU32(r, 0, 7000);
    for (size_t i = 0; i < 23; ++i) PutU32(r, 4 + 4 * i, static_cast<uint32_t>(300 + i));
    // Logical drive 5 present; logical drive 6 absent though it has counters.
    PutU32(r, 96 + 20 * 5, 1);
    for (size_t w = 1; w < 5; ++w) PutU32(r, 96 + 20 * 5 + 4 * w, static_cast<uint32_t>(60 + w));
    PutU32(r, 96 + 20 * 6 + 4, 99);
    // Host drives 0 and 2 present.
    for (uint32_t h : {0u, 2u}) {
        // Drive 0 gets the counters 11 to 14 and drive 2 gets 31 to 34, so a sum over both shows
        // which words were added.
        const size_t at = 796 + 20 * h;
        PutU32(r, at, 1);
        for (size_t w = 1; w < 5; ++w) PutU32(r, at + 4 * w, 10 * (h + 1) + static_cast<uint32_t>(w));
    }
    for (size_t i = 0; i < 22; ++i) PutU32(r, 1496 + 4 * i, static_cast<uint32_t>(500 + i));
    // The device at channel 1, id 4 present; channel 0, id 4 absent.
    const size_t dev = 1584 + 256 * 1 + 32 * 4;
    // The top bit of byte 0 marks the device as present. Byte 3 carries a value to be kept: the
    // device's word becomes 0x5A000401, with channel, id and lun in the lower three bytes and the
    // 0x80 gone.
    r[dev] = 0x80;
    r[dev + 3] = 0x5A;
    for (size_t w = 1; w < 8; ++w) PutU32(r, dev + 4 * w, static_cast<uint32_t>(900 + w));
    return r;
}

TEST_F(ControllerStatisticsTest, OlderRecordWhenTheNewerRequestIsMissing) {
    ScriptedController script = BuildController();
    // This failure of the newer request doesn't end the read but leads on to the older request.
    script.answers[Firmware(kOp3E)] = Fail(0x0100FFFD);
    script.answers[Firmware(kOp30)] = [](const ScriptedRequest&, std::span<uint8_t> data, uint32_t&) {
        if (data.size() != 1584 + 256 * 2) return 0x0100FFFAu;
        const auto r = OlderRecord(2);
        std::copy(r.begin(), r.end(), data.begin());
        return 0u;
    };
    CController& c = Make(script);
    ASSERT_TRUE(c.RefreshStatus(true));
    // One older record brings controller, devices and drives together, so no device or drive
    // request follows.
    EXPECT_EQ(Keys(), (std::vector<RequestKey>{Firmware(kOp3E), Firmware(kOp30)}));
    EXPECT_EQ(RequestsOf(Firmware(kOp30))[0].address, 0xFFFFu);

    const auto& w = c.stats.words;
    EXPECT_EQ(w[0], 7000u);
    EXPECT_EQ(w[2], 300u);
    EXPECT_EQ(w[24], 322u);
    EXPECT_EQ(w[25], 500u) << "the controller part";
    EXPECT_EQ(w[46], 521u);
    EXPECT_EQ(w[47], 11u + 31u) << "host drive reads";
    EXPECT_EQ(w[48], 12u + 32u) << "host drive writes";

    // Not marked present in the record, so the device keeps its default block and doesn't even
    // take the stamp.
    EXPECT_EQ(c.devices[0].stats, DeviceStatistics{});
    EXPECT_EQ(c.devices[1].stats, (DeviceStatistics{7000, 0, 0x5A000401u, 901, 902, 903, 904, 905, 906, 907}));
    EXPECT_EQ(c.logicalDrives[1].stats, (DriveStatistics{7000, 0, 5, 61, 62, 63, 64}));
    EXPECT_EQ(c.logicalDrives[0].stats, DriveStatistics{});
    EXPECT_EQ(c.hostDrives[1].stats, (DriveStatistics{7000, 0, 2, 31, 32, 33, 34}));

    // The newer request still fails as before, so the refresh comes to the older one again, and
    // this time its failure is the result.
    script.answers[Firmware(kOp30)] = Fail(0x01000055);
    ScriptedTransport::Uninstall();
    InstallControllers({script});
    const StatisticsBlock before = c.stats;
    EXPECT_FALSE(c.RefreshStatus(false));
    EXPECT_EQ(c.status, 0x01000055u);
    EXPECT_EQ(c.stats, before);
}

TEST_F(ControllerStatisticsTest, SetStatisticsTakesABlockByTheSameRule) {
    CController& c = Make(Newer());
    ASSERT_TRUE(c.RefreshStatus(true));
    StatisticsBlock mine = c.stats;
    mine.words[12] = 4242;
    // An elapsed value from the caller is not taken over: the reset makes it 0, and the later call
    // works it out from the stamps.
    mine.words[1] = 77;
    c.SetStatistics(mine, true);
    EXPECT_EQ(c.stats.words[12], 4242u);
    EXPECT_EQ(c.stats.words[1], 0u);
    EXPECT_EQ(c.baseStats, c.stats);
    EXPECT_EQ(c.prevStats, c.stats);

    // 2000 ticks after the stamp just set, so the elapsed word becomes 2 although the block still
    // says 77.
    mine.words[0] += 2000;
    c.SetStatistics(mine, false);
    EXPECT_EQ(c.stats.words[1], 2u);
    EXPECT_EQ(c.baseStats.words[1], 0u);
}

TEST_F(ControllerStatisticsTest, SecondMonitorRefreshesTheStatistics) {
    CController& c = Make(Newer());
    ASSERT_TRUE(c.RefreshStatus(true));
    c.statusInterval = 0;
    const int32_t slot = c.Start(2, 0, 0);
    ASSERT_GE(slot, 0);
    // Keeps the test from hanging if the monitor never sends its requests.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    uint32_t stamp = 0;
    // The lock lives in an inner scope so that it is released before the sleep; held any longer,
    // it would keep the monitor from publishing. The script's stamp doesn't move, so each look
    // must find 1000 in the controller and in the device.
    do {
        {
            // What a reader on another thread sees while the monitor publishes.
            auto lock = c.ReadLock();
            stamp = c.stats.words[0];
            EXPECT_EQ(c.devices[0].stats[0], 1000u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (RequestsOf(Firmware(kOp3E)).size() < 3 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(stamp, 1000u);
    ASSERT_TRUE(c.Stop(slot, true));
    // The refresh at the start of the test accounts for one of these, so at least two came from
    // the monitor.
    EXPECT_GE(RequestsOf(Firmware(kOp3E)).size(), 3u);
    auto lock = c.ReadLock();
    EXPECT_EQ(c.baseStats.words[0], 1000u);
    EXPECT_EQ(c.status, 0u);
}

}  // namespace
}  // namespace model::testing
