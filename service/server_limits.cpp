/*
 * Loads the remote-access server's limits from the registry. ReadServerLimits starts with the
 * defaults of ServerLimits and passes each one to ReadBounded as the fallback, so one bad value
 * does not discard the others. If the key cannot be opened, the defaults are returned untouched.
 */
#include "service/server_limits.h"

#include <algorithm>
#include <string_view>

#include "platform/registry/registry.h"

namespace dolvane {

namespace reg = platform::registry;

namespace {

// The DWORD `name` when it lies in [low, high]; else `fallback`.
uint32_t ReadBounded(const reg::RegKey& key, std::string_view name, uint32_t low, uint32_t high, uint32_t fallback) {
    reg::RegValue v;
    if (key.QueryValue(name, v) != reg::ERROR_SUCCESS || v.type != reg::ValueType::Dword) return fallback;
    // A value out of range is dropped, not moved to the nearest bound: a LoginTimeout of 900 gives
    // the default 20, not 600.
    return v.dword >= low && v.dword <= high ? v.dword : fallback;
}

}  // namespace

ServerLimits ReadServerLimits() {
    ServerLimits l;
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kParametersKey, reg::KEY_READ, key) != reg::ERROR_SUCCESS)
        return l;
    // Must be read before the per-address limit, which it bounds. With a total of 2, the
    // per-address default of 3 shrinks to 2, and a stored 3 is out of range and also ends up as 2.
    l.maxUnauthenticated = ReadBounded(key, "MaxUnauthenticated", 1, kMaxUnauthenticatedBound, l.maxUnauthenticated);
    // The default below may exceed a small total: it shrinks to it.
    l.maxUnauthenticatedPerAddress = ReadBounded(key, "MaxUnauthenticatedPerAddress", 1, l.maxUnauthenticated,
                                                 std::min(l.maxUnauthenticatedPerAddress, l.maxUnauthenticated));
    l.loginTimeout = std::chrono::seconds(ReadBounded(key, "LoginTimeout", 1, 600, uint32_t(l.loginTimeout.count())));
    // Each fallback is counted in the member's own unit, here milliseconds. Zero is allowed and
    // means no delay.
    l.loginDelay = std::chrono::milliseconds(ReadBounded(key, "LoginDelay", 0, 60000, uint32_t(l.loginDelay.count())));
    l.refusalsBeforeDelay = ReadBounded(key, "RefusalsBeforeDelay", 1, 100, l.refusalsBeforeDelay);
    l.refusalsLoggedInFull = ReadBounded(key, "RefusalsLoggedInFull", 0, 100, l.refusalsLoggedInFull);
    l.serverRefusalsLoggedInFull =
        ReadBounded(key, "ServerRefusalsLoggedInFull", 0, 10000, l.serverRefusalsLoggedInFull);
    l.loginChecksPerSecond = ReadBounded(key, "LoginChecksPerSecond", 1, 1000, l.loginChecksPerSecond);
    l.refusalSummaryInterval = std::chrono::seconds(
        ReadBounded(key, "RefusalSummaryInterval", 1, 86400, uint32_t(l.refusalSummaryInterval.count())));
    l.keepAliveTime =
        std::chrono::seconds(ReadBounded(key, "KeepAliveTime", 1, 7200, uint32_t(l.keepAliveTime.count())));
    l.keepAliveInterval =
        std::chrono::seconds(ReadBounded(key, "KeepAliveInterval", 1, 600, uint32_t(l.keepAliveInterval.count())));
    l.keepAliveProbes = ReadBounded(key, "KeepAliveProbes", 1, 100, l.keepAliveProbes);
    return l;
}

}  // namespace dolvane
