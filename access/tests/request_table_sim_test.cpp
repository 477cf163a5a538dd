// Every row of the firmware request table reaches a simulated controller whose firmware has
// the request, and is answered: never "unknown operation", "lacks the request" or "not
// simulated". The rows no firmware version of the samples carries are listed with why.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "access/firmware_requests.h"
#include "sim_fixture.h"
#include "simulator/firmware/firmware.h"

namespace ctrlaccess {
namespace {

constexpr ResultCode kUnknownOperation = 0x01000000u | sim::FW_UNKNOWN_OPERATION;
constexpr ResultCode kNotInstalled = 0x01000000u | sim::FW_NOT_INSTALLED;

class RequestTableSimTest : public testing::SimFixture {};

TEST_F(RequestTableSimTest, EveryRowIsAnsweredByAFirmwareThatHasIt) {
    // The default sample runs firmware x.33; these rows belong to older firmware, so they go
    // to a sample whose firmware has them.
    const std::map<uint32_t, std::string> olderFirmware = {
        {0x20000014, "scan_fw19"},  // the one-position rescan, below x.23
        {0xC, "scan_fw19"},         // the older maintenance mode, below x.23
        {0xD, "scan_fw19"},
    };
    // Rows no sample's firmware answers, each with its reason.
    const std::map<uint32_t, std::string> noSample = {};

    std::set<uint32_t> seen;
    std::string lastSample;
    for (size_t i = 0; i < FirmwareRequestSpecs().size(); ++i) {
        const FirmwareRequestSpec& spec = FirmwareRequestSpecs()[i];
        SCOPED_TRACE(spec.name);
        if (!seen.insert(spec.subOpcode).second) continue;  // several functions, one request
        if (noSample.count(spec.subOpcode)) continue;
        const sim::FirmwareHandler* h =
            sim::FindFirmwareHandler(sim::CLASS_FIRMWARE, sim::SVC_FIRMWARE_REQUEST, spec.subOpcode);
        ASSERT_NE(h, nullptr) << "no handler for 0x" << std::hex << spec.subOpcode;
        EXPECT_NE(h->run, nullptr) << "not simulated: 0x" << std::hex << spec.subOpcode;

        const auto older = olderFirmware.find(spec.subOpcode);
        const std::string sample = older == olderFirmware.end() ? "default" : older->second;
        if (sample != lastSample) {
            TearDown();
            Seed(sample);
            ASSERT_EQ(AccessInit(0), 0);
            lastSample = sample;
        }
        // A block as large as the row may send; the answer may refuse its contents, but the
        // request itself must be one the firmware knows and has.
        std::vector<uint8_t> data(spec.size == DataSize::Fixed ? spec.length : 64, 0);
        const ResultCode rc = RunFirmwareRequest(static_cast<FirmwareRequestId>(i), 0, 0, 0xFFFF, data);
        EXPECT_NE(rc, kUnknownOperation) << std::hex << spec.subOpcode;
        EXPECT_NE(rc, kNotInstalled) << std::hex << spec.subOpcode;
        // Exactly one firmware request reached the controller for it.
        const auto journal = Controls();
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back().subOpcode, spec.subOpcode);
    }
    EXPECT_GT(seen.size(), 100u) << "the table was walked";
}

// A firmware version that lacks a request refuses it as such.
TEST_F(RequestTableSimTest, OlderFirmwareRefusesTheRequestsItLacks) {
    struct Case {
        const char* sample;
        FirmwareRequestId id;
    } cases[] = {
        {"scan_fw19", FirmwareRequestId::RescanChannelIds},       // from x.23
        {"scan_fw19", FirmwareRequestId::ReadStatisticsOp3E},     // from x.25
        {"default", FirmwareRequestId::RescanDeviceIdByAddress},  // below x.23
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SpecOf(c.id).name);
        TearDown();
        Seed(c.sample);
        ASSERT_EQ(AccessInit(0), 0);
        std::vector<uint8_t> data(SpecOf(c.id).size == DataSize::Fixed ? SpecOf(c.id).length : 184, 0);
        EXPECT_EQ(RunFirmwareRequest(c.id, 0, 0, 0xFFFF, data), kNotInstalled);
    }
}

}  // namespace
}  // namespace ctrlaccess
