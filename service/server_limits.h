#pragma once
// The remote-access server's bounds, DWORD values of the service's Parameters key (each
// optional; a value of another type or out of its range keeps the default):
//
//   MaxUnauthenticated            connections not yet logged in, in all (10; 1 to 200)
//   MaxUnauthenticatedPerAddress  of them from one address (3; 1 to MaxUnauthenticated)
//   UnauthenticatedDropStart      from this many on, new ones are dropped at random, the more
//                                 often the nearer the bound (5; 1 to MaxUnauthenticated)
//   LoginTimeout                  seconds a connection has to log in (20; 1 to 600)
//   LoginDelay                    milliseconds an address waits between logins once it was
//                                 refused RefusalsBeforeDelay times within a minute (2000; to 60000)
//   RefusalsBeforeDelay           (5; 1 to 100)
//   RefusalsLoggedInFull          refused logins of an address logged one entry each before
//                                 they are summed up (5; 0 to 100)
//   RefusalSummaryInterval        seconds between an address's summaries (60; 1 to 86400)
//   KeepAliveTime                 seconds a session is idle before its peer is probed (60; 1 to 7200)
//   KeepAliveInterval             seconds between probes (10; 1 to 600)
//   KeepAliveProbes               probes unanswered before the session ends (6; 1 to 100)
//
// Connections that have not logged in are held apart from the 20 sessions: silent or
// guessing clients cannot keep a login from another address out.

#include <chrono>
#include <cstdint>

namespace dolvane {

inline constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Ombrix\\Parameters";

struct ServerLimits {
    uint32_t maxUnauthenticated = 10;
    uint32_t maxUnauthenticatedPerAddress = 3;
    uint32_t unauthenticatedDropStart = 5;
    std::chrono::seconds loginTimeout{20};
    std::chrono::milliseconds loginDelay{2000};
    uint32_t refusalsBeforeDelay = 5;
    uint32_t refusalsLoggedInFull = 5;
    std::chrono::seconds refusalSummaryInterval{60};
    std::chrono::seconds keepAliveTime{60};
    std::chrono::seconds keepAliveInterval{10};
    uint32_t keepAliveProbes = 6;
};

inline constexpr uint32_t kMaxUnauthenticatedBound = 200;

// The limits the Parameters key gives; the defaults where it has none.
ServerLimits ReadServerLimits();

}  // namespace dolvane
