// The trace of refused logins (which refusals become entries, which are summed up) and the
// pace of each address's logins, on a clock the tests drive.

#include "service/login_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/login_throttle.h"

namespace dolvane {
namespace {

using Clock = LoginFailureLog::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Entry = LoginFailureLog::Entry;
using Summary = LoginFailureLog::Summary;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);
const LoginOutcome W = LoginOutcome::WrongPassword;

TEST(LoginFailureLog, TheFirstRefusalsInFullThenOneSummaryPerAddressAndInterval) {
    LoginFailureLog log(3, seconds(60));
    const auto at = [](int s) { return kStart + seconds(s); };
    for (int n = 0; n < 3; ++n) {
        const auto w = log.Refused("10.0.0.1", "u" + std::to_string(n), W, at(n));
        EXPECT_EQ(w.entries, (std::vector<Entry>{{"10.0.0.1", "u" + std::to_string(n), W}})) << n;
    }
    // From the fourth on nothing is written at once, whatever the pace.
    for (int n = 3; n < 10; ++n) EXPECT_TRUE(log.Refused("10.0.0.1", "u", W, at(n)).entries.empty()) << n;
    EXPECT_EQ(log.Refused("10.0.0.2", "other", LoginOutcome::UnknownUser, at(5)).entries.size(), 1u)
        << "another address has its own first refusals";
    EXPECT_TRUE(log.Flush(at(62)).empty()) << "the first summed-up refusal (at 3 s) is not yet an interval old";
    EXPECT_EQ(log.Flush(at(63)), (std::vector<Summary>{{"10.0.0.1", 7}}));
    EXPECT_TRUE(log.Flush(at(64)).empty()) << "nothing is summed up twice";
    // The next summary comes an interval after the first refusal it holds.
    log.Refused("10.0.0.1", "u", W, at(100));
    log.Refused("10.0.0.1", "u", W, at(110));
    EXPECT_TRUE(log.Flush(at(159)).empty());
    EXPECT_EQ(log.Flush(at(160)), (std::vector<Summary>{{"10.0.0.1", 2}}));
    // Quiet for an interval, an address is forgotten: its next refusal is written in full.
    EXPECT_TRUE(log.Flush(at(171)).empty());
    EXPECT_EQ(log.Refused("10.0.0.1", "back", W, at(172)).entries.size(), 1u);
    // Stopping writes what is left.
    log.Refused("10.0.0.1", "a", W, at(173));
    log.Refused("10.0.0.1", "b", W, at(174));
    log.Refused("10.0.0.1", "c", W, at(175));
    EXPECT_EQ(log.Flush(at(175), true), (std::vector<Summary>{{"10.0.0.1", 1}}));
}

// A guesser slowed to one refusal every 2 s for a day: one address's entries stay a handful
// an hour, and together they account for every refusal.
TEST(LoginFailureLog, ADayOfSlowedGuessesLeavesABoundedTraceThatHidesNothing) {
    LoginFailureLog log(5, seconds(60));
    size_t entries = 0, summaries = 0, accounted = 0;
    const int refusals = 43200;
    for (int n = 0; n < refusals; ++n) {
        const auto now = kStart + seconds(2 * n);
        const auto w = log.Refused("10.0.0.9", "admin", W, now);
        entries += w.entries.size();
        accounted += w.entries.size();
        for (const auto& s : log.Flush(now)) ++summaries, accounted += s.count;
    }
    for (const auto& s : log.Flush(kStart + seconds(2 * refusals), true)) ++summaries, accounted += s.count;
    EXPECT_EQ(entries, 5u);
    EXPECT_LE(summaries, 24u * 60u + 1u);
    EXPECT_EQ(accounted, size_t(refusals));
}

TEST(LoginFailureLog, TheAddressTableStaysBoundedAndLosesNoRefusal) {
    LoginFailureLog log(0, seconds(60));
    // Every address owes one summed-up refusal.
    for (size_t n = 0; n < kLoginFailurePeers; ++n)
        log.Refused("10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256), "u", W,
                    kStart + milliseconds(n));
    EXPECT_EQ(log.Peers(), kLoginFailurePeers);
    const auto w = log.Refused("10.2.0.0", "new", LoginOutcome::UnknownUser, kStart + seconds(1));
    EXPECT_EQ(log.Peers(), kLoginFailurePeers);
    EXPECT_EQ(w.summaries, (std::vector<Summary>{{"10.1.0.0", 1}})) << "the address refused longest ago gives way";
    // Addresses quiet for an interval make room without a summary of their own.
    const auto late = kStart + std::chrono::minutes(3);
    EXPECT_EQ(log.Flush(late).size(), kLoginFailurePeers);
    EXPECT_EQ(log.Peers(), 0u);
}

TEST(LoginThrottle, AnAddressRefusedOftenGetsOneCheckedLoginPerDelay) {
    LoginThrottle throttle(5, milliseconds(2000));
    Clock::time_point until;
    const auto at = [](int ms) { return kStart + milliseconds(ms); };
    for (int n = 0; n < 5; ++n) {
        EXPECT_TRUE(throttle.TakeTurn("10.0.0.1", at(n * 100), until)) << "refusal " << n << " is not slowed";
        throttle.Refused("10.0.0.1", at(n * 100));
    }
    // Five refusals within a minute: the next login waits 2 s after the fifth.
    EXPECT_FALSE(throttle.TakeTurn("10.0.0.1", at(500), until));
    EXPECT_EQ(until, at(2400));
    EXPECT_TRUE(throttle.TakeTurn("10.0.0.2", at(500), until)) << "another address is not slowed";
    EXPECT_TRUE(throttle.TakeTurn("10.0.0.1", at(2400), until));
    // The turn is taken: the address's other connections wait for the next one.
    EXPECT_FALSE(throttle.TakeTurn("10.0.0.1", at(2401), until));
    EXPECT_EQ(until, at(4400));
    // The delay runs from the refusal, however long the check took.
    throttle.Refused("10.0.0.1", at(2450));
    EXPECT_FALSE(throttle.TakeTurn("10.0.0.1", at(4400), until));
    EXPECT_EQ(until, at(4450));
    EXPECT_TRUE(throttle.TakeTurn("10.0.0.1", at(4450), until));
    // A minute after the oldest of its last five refusals, the address is not slowed any more.
    EXPECT_TRUE(throttle.TakeTurn("10.0.0.1", at(60300), until));
    EXPECT_TRUE(throttle.TakeTurn("10.0.0.1", at(60301), until));
}

TEST(LoginThrottle, ManyConnectionsOfOneAddressShareItsTurns) {
    LoginThrottle throttle(5, milliseconds(2000));
    Clock::time_point until;
    int checked = 0;
    // Twenty connections asking every 10 ms for a minute: 5 free refusals, then one every 2 s.
    for (int ms = 0; ms < 60000; ms += 10)
        for (int c = 0; c < 20; ++c)
            if (throttle.TakeTurn("10.0.0.1", kStart + milliseconds(ms), until)) {
                ++checked;
                throttle.Refused("10.0.0.1", kStart + milliseconds(ms));
            }
    EXPECT_LE(checked, 5 + 30);
    EXPECT_GE(checked, 5 + 29);
}

}  // namespace
}  // namespace dolvane
