#pragma once
// A simulated controller seeded from a sample and scanned, with the lookups the round-trip
// tests of the drive operations use.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/testing/config_sim_fixture.h"

namespace model::testing {

class SimRoundTripTest : public ConfigSimFixture {
protected:
    void OpenScanned(std::string_view sample) {
        Open(sample);
        ASSERT_TRUE(controller_->Rescan()) << std::hex << controller_->status;
    }
    int32_t Device(int32_t channel, int32_t position) const {
        for (size_t i = 0; i < controller_->devices.size(); ++i)
            if (controller_->devices[i].channel == channel && controller_->devices[i].index == position)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Builds a single-disk drive on the disk at (channel, position) and names it.
    uint16_t NewDisk(int32_t channel, int32_t position) {
        EXPECT_FALSE(controller_->builders.empty());
        if (controller_->builders.empty()) return 0;
        CDriveBuilder& builder = controller_->builders.front();
        const auto number = static_cast<uint16_t>(builder.number);
        builder.AddDevice(Device(channel, position));
        EXPECT_TRUE(builder.CreateAndName(0, true))
            << std::hex << builder.status << " " << controller_->status << Trail();
        return number;
    }
    // The last firmware requests and their statuses, for failure messages.
    static std::string Trail() {
        std::string out;
        for (const auto& e : Controls())
            if (e.controlCode == sim::DRV_FIRMWARE_COMMAND)
                out += " " + std::to_string(e.subOpcode) + ":" + std::to_string(e.firmwareStatus);
        return out.size() > 400 ? out.substr(out.size() - 400) : out;
    }
    CLogicalDrive* Logical(uint16_t number) {
        const int32_t i = controller_->FindLogicalDrive(number);
        return i < 0 ? nullptr : &controller_->logicalDrives[static_cast<size_t>(i)];
    }
    CHostDrive* Host(uint16_t number) {
        const int32_t i = controller_->FindHostDrive(number);
        return i < 0 ? nullptr : &controller_->hostDrives[static_cast<size_t>(i)];
    }
};

}  // namespace model::testing
