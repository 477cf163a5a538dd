#pragma once
// The array work tests' fixture: one controller seeded from a machine text on a virtual
// clock, requests sent through the driver stand-in, and the events raised since the last
// look.
#include "simulator/event_api.h"
#include "simulator/firmware/config_holds.h"
#include "simulator/io_command.h"
#include "simulator/tests/driver_calls.h"

namespace arraywork {

using namespace drvtest;
using Words = std::vector<std::pair<size_t, uint32_t>>;

class ArrayWork : public DriverFixture {
protected:
    void Use(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        ASSERT_TRUE(sim::SetVirtualClock(1000000));
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    std::vector<uint8_t> Ask(uint32_t sub, uint32_t length, const Words& words = {}, uint32_t parameter = 1,
                             uint32_t address = 0xFFFF) {
        auto buf = Firmware(0, sub, address, length, parameter);
        for (auto [off, v] : words) Put32(buf, 28 + 76 + off, v);
        EXPECT_TRUE(Call(h_, buf));
        return buf;
    }
    static uint32_t D32(const std::vector<uint8_t>& b, size_t off) { return Get32(b, 28 + 76 + off); }
    static uint8_t D8(const std::vector<uint8_t>& b, size_t off) { return b.at(28 + 76 + off); }
    uint8_t State() { return D8(Ask(0x10000012, 324, {}, array_), 2); }
    // Status indexes of the events raised since the last call.
    std::vector<uint16_t> NewEvents() {
        auto all = sim::ListEvents(0);
        std::vector<uint16_t> out;
        for (size_t i = seen_; all && i < all->size(); ++i) {
            const auto& r = (*all)[i].record;
            out.push_back(static_cast<uint16_t>(r[sim::EventDataOffset + 4] | r[sim::EventDataOffset + 5] << 8));
        }
        seen_ = all ? all->size() : 0;
        return out;
    }
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
    size_t seen_ = 0;
    uint32_t array_ = 1;
};

inline std::string Default() { return *sim::SampleText("default"); }

// The empty sample's disks with three free single-disk drives.
inline std::string ThreeFreeDrives() {
    std::string t = *sim::SampleText("empty");
    const char* disks[] = {"0:0", "1:0", "0:1"};
    for (int n = 1; n <= 3; ++n)
        t += "\n[logical 0 " + std::to_string(n) + "]\nkind = disk\ndisks = " + disks[n - 1] + "\nname = \"LD\"\n";
    return t;
}

}  // namespace arraywork
