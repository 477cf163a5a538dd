#pragma once
// The machine and driver calls the configuration change tests share: the "empty" sample at
// a firmware version on a virtual clock, firmware commands through the driver stand-in, and
// `ctrlsim advance`.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "simulator/sim_api.h"
#include "simulator/tests/ctrlsim_program.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace drvtest {

inline constexpr int64_t kStart = 1000000;
// The room the new disk format keeps at a disk's end (firmware build 0x210000 on).
inline constexpr uint32_t kNewFormatReserve = 66736;
// Disk sizes on channels 0 and 1: a drive of 17783240 or 35566480 sectors and that room.
inline constexpr uint32_t kSmall = 17783240 + kNewFormatReserve, kBig = 35566480 + kNewFormatReserve;

// The "empty" sample (disks only) at a firmware version, on a virtual clock, plus `extra`.
inline std::string EmptySample(uint16_t firmware, const std::string& extra = {}) {
    std::string t = sim::SampleText("empty").value();
    auto swap = [&](const std::string& from, const std::string& to) {
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
    };
    char version[16];
    std::snprintf(version, sizeof version, "0x%04X", firmware);
    swap("firmware_version = 0x0221", std::string("firmware_version = ") + version);
    swap("clock = real", "clock = virtual\ntime = " + std::to_string(kStart));
    return t + extra;
}

class ConfigChangeFixture : public DriverFixture {
protected:
    // Seeds the machine; the controller is opened once and kept over reseeds.
    void Use(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        if (h_ == platform::driver::INVALID_DEVICE_HANDLE) h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    Answer Fw(uint32_t sub, uint32_t parameter, const std::vector<uint8_t>& data = {}, uint32_t address = 0xFFFF) {
        auto buf = Firmware(0, sub, address, static_cast<uint32_t>(data.size()), parameter);
        std::copy(data.begin(), data.end(), buf.begin() + 28 + 76);
        EXPECT_TRUE(Call(h_, buf));
        EXPECT_EQ(ReturnCode(buf), 1u);
        return {FirmwareStatus(buf), FirmwareInfo(buf), std::vector<uint8_t>(buf.begin() + 28 + 76, buf.end())};
    }
    void Advance(int seconds) {
        auto r = simtest::RunCtrlsim({"advance", std::to_string(seconds)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

}  // namespace drvtest
