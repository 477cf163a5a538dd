// The server's limits as the Parameters key gives them: values of the wrong type or out of
// their range keep the defaults; the per-address and drop bounds follow a small total.

#include "service/server_limits.h"

#include <gtest/gtest.h>

#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"

namespace dolvane {
namespace {

namespace reg = platform::registry;

// Checks how ReadServerLimits turns stored registry values into limits. Each test has a machine
// root of its own, stores values through Write under the Parameters key, then reads the limits and
// compares them field by field. A result holds the values as they were at the time of the call, so
// a test that writes again has to read again.
class ServerLimitsTest : public ::testing::Test {
protected:
    // The ASSERT macros return from Write alone, so after a failed write the failure is recorded
    // but the calling test still goes on.
    void Write(const std::string& name, const reg::RegValue& value) {
        reg::RegKey key;
        // Create runs for every value, so from the second call on it must open the existing key
        // and keep what is there; tests that write several values rely on this.
        ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, kParametersKey, reg::KEY_ALL_ACCESS, key),
                  reg::ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue(name, value), reg::ERROR_SUCCESS);
    }
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(ServerLimitsTest, NoKeyGivesTheDefaults) {
    const ServerLimits l = ReadServerLimits();
    EXPECT_EQ(l.maxUnauthenticated, 10u);
    EXPECT_EQ(l.maxUnauthenticatedPerAddress, 3u);
    EXPECT_EQ(l.loginTimeout, std::chrono::seconds(20));
    EXPECT_EQ(l.loginDelay, std::chrono::milliseconds(2000));
    EXPECT_EQ(l.refusalsBeforeDelay, 5u);
    EXPECT_EQ(l.refusalsLoggedInFull, 5u);
    EXPECT_EQ(l.serverRefusalsLoggedInFull, 20u);
    EXPECT_EQ(l.loginChecksPerSecond, 20u);
    EXPECT_EQ(l.refusalSummaryInterval, std::chrono::seconds(60));
    EXPECT_EQ(l.keepAliveTime, std::chrono::seconds(60));
    EXPECT_EQ(l.keepAliveInterval, std::chrono::seconds(10));
    EXPECT_EQ(l.keepAliveProbes, 6u);
}

TEST_F(ServerLimitsTest, ValuesInRangeAreTakenOthersKeepTheDefault) {
    Write("LoginTimeout", reg::RegValue::Dword(0));      // below its range
    Write("LoginDelay", reg::RegValue::Dword(0));        // 0 is in range: no delay
    Write("KeepAliveTime", reg::RegValue::Dword(7201));  // above its range
    Write("KeepAliveInterval", reg::RegValue::Sz("5"));  // not a DWORD
    Write("KeepAliveProbes", reg::RegValue::Dword(2));
    Write("RefusalSummaryInterval", reg::RegValue::Dword(0xFFFFFFFF));
    Write("RefusalsLoggedInFull", reg::RegValue::Dword(0));
    Write("MaxUnauthenticated", reg::RegValue::Dword(201));  // above its bound
    Write("LoginChecksPerSecond", reg::RegValue::Dword(0));  // below its range
    // Far above the default of 20 but still in range, so it must be taken unchanged.
    Write("ServerRefusalsLoggedInFull", reg::RegValue::Dword(10000));
    const ServerLimits l = ReadServerLimits();
    EXPECT_EQ(l.loginTimeout, std::chrono::seconds(20));
    EXPECT_EQ(l.loginDelay, std::chrono::milliseconds(0));
    EXPECT_EQ(l.keepAliveTime, std::chrono::seconds(60));
    EXPECT_EQ(l.keepAliveInterval, std::chrono::seconds(10));
    EXPECT_EQ(l.keepAliveProbes, 2u);
    EXPECT_EQ(l.refusalSummaryInterval, std::chrono::seconds(60));
    EXPECT_EQ(l.refusalsLoggedInFull, 0u);
    EXPECT_EQ(l.maxUnauthenticated, 10u);
    EXPECT_EQ(l.loginChecksPerSecond, 20u);
    EXPECT_EQ(l.serverRefusalsLoggedInFull, 10000u);
}

TEST_F(ServerLimitsTest, TheBoundOfOneAddressNeverExceedsTheTotal) {
    // The default for one address is 3, so a total of 2 has to pull it down to 2.
    Write("MaxUnauthenticated", reg::RegValue::Dword(2));
    ServerLimits l = ReadServerLimits();
    EXPECT_EQ(l.maxUnauthenticatedPerAddress, 2u) << "the default shrinks to the total";
    // 3 would fit the default total of 10 but not the total of 2 stored above, so the check must
    // use the total as read.
    Write("MaxUnauthenticatedPerAddress", reg::RegValue::Dword(3));
    l = ReadServerLimits();
    EXPECT_EQ(l.maxUnauthenticatedPerAddress, 2u) << "a value above the total is refused";
}

}  // namespace
}  // namespace dolvane
