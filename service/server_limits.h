#pragma once
// The remote-access server's bounds, DWORD values of the service's Parameters key (each
// optional; a value of another type or out of its range keeps the default):
//
//   MaxUnauthenticated            connections whose login has not come yet, in all; at the
//                                 bound the one waiting longest gives way (10; 1 to 200)
//   MaxUnauthenticatedPerAddress  of them from one address; beyond it a new one is closed
//                                 (3; 1 to MaxUnauthenticated)
//   LoginTimeout                  seconds a connection has to log in (20; 1 to 600)
//   LoginDelay                    milliseconds an address waits between logins once it was
//                                 refused RefusalsBeforeDelay times within a minute (2000; to 60000)
//   RefusalsBeforeDelay           (5; 1 to 100)
//   RefusalsLoggedInFull          refused logins of an address logged one entry each before
//                                 they are summed up (5; 0 to 100)
//   ServerRefusalsLoggedInFull    refused logins logged one entry each per summary interval
//                                 for the whole server (20; 0 to 10000)
//   LoginChecksPerSecond          passwords checked a second for the whole server, with as
//                                 many, and at least 20, at once; a login beyond them is
//                                 refused unchecked after LoginDelay (20; 1 to 1000)
//   RefusalSummaryInterval        seconds between an address's summaries (60; 1 to 86400)
//   KeepAliveTime                 seconds a session is idle before its peer is probed (60; 1 to 7200)
//   KeepAliveInterval             seconds between probes (10; 1 to 600)
//   KeepAliveProbes               probes unanswered before the session ends (6; 1 to 100)
//
// Connections whose login has not come are held apart from the 20 sessions: silent or
// guessing clients cannot keep a login from another address out. A login being checked
// counts as a session.

#include <chrono>
#include <cstdint>

namespace dolvane {

inline constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\Ombrix\\Parameters";

struct ServerLimits {
    uint32_t maxUnauthenticated = 10;
    uint32_t maxUnauthenticatedPerAddress = 3;
    std::chrono::seconds loginTimeout{20};
    std::chrono::milliseconds loginDelay{2000};
    uint32_t refusalsBeforeDelay = 5;
    uint32_t refusalsLoggedInFull = 5;
    uint32_t serverRefusalsLoggedInFull = 20;
    uint32_t loginChecksPerSecond = 20;
    std::chrono::seconds refusalSummaryInterval{60};
    std::chrono::seconds keepAliveTime{60};
    std::chrono::seconds keepAliveInterval{10};
    uint32_t keepAliveProbes = 6;
};

inline constexpr uint32_t kMaxUnauthenticatedBound = 200;

// The limits the Parameters key gives; the defaults where it has none.
ServerLimits ReadServerLimits();

}  // namespace dolvane
