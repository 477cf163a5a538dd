// Where the statistics time stamps wrap: the period each controller series counts to (from
// its type, subtype and the board record's clock rate), and the machine file's override.
#include <string>

#include "simulator/sim_api.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

constexpr uint64_t kFullCount = uint64_t{1} << 32;

class StatisticsStamp : public DriverFixture {
protected:
    void UseText(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
    }
    // The time stamp of controller `n` at machine second `t`, from the combined record
    // (which every firmware answers) and, where the firmware has it, the controller record.
    uint32_t StampAt(int n, int64_t t) {
        EXPECT_TRUE(sim::SetVirtualClock(t));
        auto h = Open("\\\\.\\Scsi" + std::to_string(n) + ":");
        EXPECT_NE(h, platform::driver::INVALID_DEVICE_HANDLE) << n;
        auto combined = Firmware(static_cast<uint16_t>(n), 0x30, 0xFFFF, kCombinedLength);
        EXPECT_TRUE(Call(h, combined));
        EXPECT_EQ(FirmwareStatus(combined), sim::FW_SUCCESS) << n;
        const uint32_t stamp = Get32(combined, 28 + 76);
        auto record = Firmware(static_cast<uint16_t>(n), 0x3E, 0xFFFF, 184);
        EXPECT_TRUE(Call(h, record));
        if (FirmwareStatus(record) == sim::FW_SUCCESS) {
            EXPECT_EQ(Get32(record, 28 + 76), stamp) << n;
        }
        return stamp;
    }
    // Checks that the stamps of controller `n` run up to `period` microseconds and start
    // again at 0: the last whole second before the period, and the one after it.
    void ExpectWrapAt(int n, uint64_t period) {
        const int64_t before = static_cast<int64_t>((period - 1) / 1000000);
        EXPECT_EQ(StampAt(n, before), static_cast<uint64_t>(before) * 1000000) << "below the period";
        EXPECT_EQ(StampAt(n, before + 1), static_cast<uint64_t>(before + 1) * 1000000 - period) << "past it";
    }
};

TEST_F(StatisticsStamp, EachFamilyWrapsAtItsOwnPeriod) {
    Seed("families");
    struct Case {
        int controller;
        const char* what;
        uint64_t period;
    };
    const Case cases[] = {
        {0, "type 6, 25 MHz: the older series counts over 32 bits", kFullCount},
        {1, "type 102, 33 MHz: likewise", kFullCount},
        {2, "type 253, 66 MHz", 520602096},
        {3, "type 253, 100 MHz", 343597376},
        {4, "type 254 subtype 0x61, 100 MHz", 343597376},
        {5, "type 254 subtype 0x62, 133 MHz", 258343896},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectWrapAt(c.controller, c.period);
    }
}

TEST_F(StatisticsStamp, ClockRatesWithoutAPeriodAndTheMachineFileOverride) {
    const std::string base = *sim::SampleText("default");
    auto withRate = [&](const char* rate) {
        std::string t = base;
        t.replace(t.find("clock_rate = 100\n"), 17, std::string("clock_rate = ") + rate + "\n");
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
        uint64_t period;
    };
    const Case cases[] = {
        {"100 MHz", base, 343597376},
        {"8 MHz: the slowest period that fits 32 bits", withRate("8"), 4294967288},
        {"7 MHz: its period would not fit", withRate("7"), kFullCount},
        {"clock rate 0: unknown", withRate("0"), kFullCount},
        {"clock rate all ones: unfilled", withRate("0xFFFFFFFF"), kFullCount},
        {"stamp_period given", base + "\n[io 0]\nstamp_period = 5000000\n", 5000000},
        {"stamp_period 0: 2^32 on the newer series too", base + "\n[io 0]\nstamp_period = 0\n", kFullCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseText(c.text);
        ExpectWrapAt(0, c.period);
    }
}

TEST_F(StatisticsStamp, AGivenPeriodIsKeptAndTheSeriesOwnIsNotWritten) {
    const std::string base = *sim::SampleText("default");
    UseText(base);
    auto dump = sim::DumpMachine();
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->find("stamp_period"), std::string::npos);

    UseText(base + "\n[io 0]\nstamp_period = 0\n");
    dump = sim::DumpMachine();
    ASSERT_TRUE(dump.has_value());
    EXPECT_NE(dump->find("\n[io 0]\nstamp_period = 0\n"), std::string::npos) << "an explicit 2^32 survives a save";
    UseText(*dump);
    ExpectWrapAt(0, kFullCount);
}

}  // namespace
