// The controller description read and the host's controller list against the simulated
// controllers: what the object library makes of the firmware's own answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/transport_table.h"
#include "model/controller/controller.h"
#include "model/controller/controller_class.h"
#include "model/fixed_text.h"
#include "model/host.h"
#include "model/session.h"
#include "platform/machine/test_root.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

class ControllerSimTest : public ::testing::Test {
protected:
    void TearDown() override {
        controller_.reset();
        ctrlaccess::ResetTransportTable();
    }

    void Seed(std::string_view sample) {
        std::string error;
        ASSERT_TRUE(sim::SeedSample(sample, &error)) << error;
        ASSERT_EQ(ctrlaccess::AccessInit(0), 0);
    }

    CController& Read(int32_t number) {
        controller_ = std::make_unique<CController>(number, 0, HostInfoBlock{});
        return *controller_;
    }

    platform::machine::ScopedMachineRoot root_;
    std::unique_ptr<CController> controller_;
};

// One controller of each family of the "families" sample, as the machine file gives it.
struct FamilyCase {
    int32_t number;
    const char* name;
    uint16_t firmware;
    int32_t bus, family, firmwareFamily;
    int32_t channels;
    uint8_t firstKind;
    const char* firstLabel;  // 'A' + the port the channel description gives
    uint32_t firstAddress;   // the fixed default when the firmware has no channel description
    uint8_t cacheSet;
    int32_t enclosureWord;  // 0 when the firmware lacks the enclosure count
    const char* pciText;
    const char* firmwareText;  // build bytes 3, 2 and 0, 'R' for RAID-4/5, the suffix
};

TEST_F(ControllerSimTest, EveryFamilyPassesTheDescriptionReadWithItsClassAndChannels) {
    Seed("families");
    const FamilyCase cases[] = {
        {0, "RS1000", 0x0112, CLASS_BUS_PCI, CLASS_FAMILY_OLDER_A, CLASS_UNKNOWN, 1, 2, "SCSI-A", 0x20000, 50, 0,
         "[PCI 0/8]", "1.18.03-R00A"},
        {1, "RS2000", 0x0118, CLASS_BUS_PCI, CLASS_FAMILY_OLDER_B, CLASS_UNKNOWN, 2, 2, "SCSI-B", 0x00110000, 50, 0,
         "[PCI 0/11]", "1.24.07-R00C"},
        {2, "RS3037", 0x0119, CLASS_BUS_PCI, CLASS_FAMILY_NEWER, 6, 2, 2, "SCSI-B", 0x00110000, 50, 0, "[PCI 1/12]",
         "1.25.02-R010"},
        {3, "RS3040", 0x021E, CLASS_BUS_PCI, CLASS_FAMILY_NEWER, 7, 2, 2, "SCSI-B", 0x00110000, 50, 0, "[PCI 2/1]",
         "2.30.05-R01A"},
        {4, "RS6120", 0x0121, CLASS_BUS_PCI, CLASS_FAMILY_NEWER, 2, 2, 2, "SCSI-B", 0x00110000, 50, 0, "[PCI 2/4]",
         "1.33.08-R01A"},
        {5, "RS6200FC", 0x0215, CLASS_BUS_PCI, CLASS_FAMILY_FIBRE, 3, 1, 3, "FCAL-A", 0x00210000, 50, 0, "[PCI 3/3]",
         "2.21.04-R020"},
    };
    for (const FamilyCase& f : cases) {
        SCOPED_TRACE(f.name);
        const CController& c = Read(f.number);
        ASSERT_EQ(c.status, 0u) << std::hex << c.status;
        EXPECT_EQ(c.number, f.number);
        EXPECT_EQ(c.firmwareVersion, f.firmware);
        EXPECT_EQ(c.GetClass(CLASS_MODE_BUS), f.bus);
        EXPECT_EQ(c.GetClass(CLASS_MODE_FAMILY), f.family);
        EXPECT_EQ(c.GetClass(CLASS_MODE_FIRMWARE), f.firmwareFamily);
        EXPECT_EQ(FixedTextView(c.name), f.name);
        EXPECT_EQ(FixedTextView(c.pciText), f.pciText);
        EXPECT_EQ(FixedTextView(c.firmwareText), f.firmwareText);
        EXPECT_EQ(FixedTextView(c.driverText), "2.03");
        ASSERT_EQ(c.channelCount, f.channels);
        EXPECT_EQ(c.channels[0].kind, f.firstKind);
        EXPECT_EQ(FixedTextView(c.channels[0].label), f.firstLabel);
        EXPECT_EQ(c.channels[0].address, f.firstAddress);
        // Fibre Channel channels carry their loop records (all 0xFF when unread); SCSI
        // channels never ask for them.
        const auto& fc = c.channels[0].fcInfo;
        const bool allFF = std::all_of(fc.begin(), fc.end(), [](uint8_t b) { return b == 0xFF; });
        const bool allZero = std::all_of(fc.begin(), fc.end(), [](uint8_t b) { return b == 0; });
        EXPECT_TRUE(f.firstKind == CHANNEL_KIND_FIBRE ? !allFF && !allZero : allZero);
        EXPECT_EQ(c.cacheSettings.parameterSet(), f.cacheSet);
        EXPECT_EQ(c.enclosureWord, f.enclosureWord);
    }
}

TEST_F(ControllerSimTest, FamiliesWithoutTheOptionRecordHaveNoOptionWord) {
    Seed("families");
    // Controllers 0 and 1 lack the option request; the others answer it.
    for (int32_t n : {0, 1}) {
        const CController& c = Read(n);
        ASSERT_EQ(c.status, 0u);
        EXPECT_EQ(c.optionWord, 0u) << n;
    }
    const CController& answered = Read(4);
    ASSERT_EQ(answered.status, 0u);
    EXPECT_EQ(answered.optionFlags & 1u, 0u);
}

// Cache mode and non-build mode written through the model and read back by its description
// read: both sides must place the bytes where the other looks for them.
TEST_F(ControllerSimTest, CacheModeAndNonBuildModeReadBackAsWritten) {
    Seed("default");
    CController& c = Read(0);
    ASSERT_EQ(c.status, 0u);
    const struct { bool cacheOn, delayedWrite; } modes[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& m : modes) {
        ASSERT_TRUE(c.SetCacheMode(m.cacheOn, m.delayedWrite)) << std::hex << c.status;
        EXPECT_EQ(c.cacheOn, m.cacheOn ? 1u : 0u);
        EXPECT_EQ(c.delayedWrite, m.delayedWrite ? 1u : 0u);
        EXPECT_EQ(c.firmwareVersion, 0x0221) << "the version word is not overwritten by the write";
    }
    for (bool on : {true, false, true}) {
        ASSERT_TRUE(c.SetNonBuildMode(on)) << std::hex << c.status;
        EXPECT_EQ(c.optionFlags & 1u, on ? 1u : 0u);
    }
    // A fresh read sees what the controller kept.
    const CController& again = Read(0);
    EXPECT_EQ(again.optionFlags & 1u, 1u);
    EXPECT_EQ(again.cacheOn, 0u);
    EXPECT_EQ(again.delayedWrite, 0u);
}

TEST_F(ControllerSimTest, HostKeepsTheControllersWhoseDescriptionReadSucceeds) {
    std::string error;
    ASSERT_TRUE(sim::SeedSample("faildesc", &error)) << error;
    CSession session;
    ASSERT_TRUE(session.Open(0));
    ASSERT_TRUE(session.ListTransports());
    ASSERT_FALSE(session.transports.empty());
    ASSERT_TRUE(session.transports[0].ListHosts());
    ASSERT_EQ(session.transports[0].hosts.size(), 1u);
    CHost& host = session.transports[0].hosts[0];
    ASSERT_TRUE(host.ConnectNoLogin()) << std::hex << host.status;
    EXPECT_EQ(host.status, 0u);
    ASSERT_EQ(host.controllers.size(), 2u);
    EXPECT_EQ(host.controllers[0].number, 0);
    EXPECT_EQ(host.controllers[1].number, 2);
    for (const CController& c : host.controllers) {
        EXPECT_EQ(c.status, 0u);
        EXPECT_EQ(c.channelCount, 2);
    }
}

TEST_F(ControllerSimTest, UnansweredSelectorRecordFailsTheDescriptionRead) {
    Seed("faildesc");
    const CController& c = Read(1);
    EXPECT_EQ(c.number, -1);
    EXPECT_NE(c.status, 0u);
    // What was read before the failing step stays.
    EXPECT_EQ(c.firmwareVersion, 0x0221);
    EXPECT_EQ(FixedTextView(c.name), "RS6120");
}

}  // namespace
}  // namespace model::testing
