// The trace of refused logins (which refusals become entries, which are summed up) and the
// pace of each address's logins, on a clock the tests drive.

#include "service/login_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/login_check_budget.h"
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
    // A new address finds the table full: its refusal is counted with those of any address,
    // and nothing is written at once, however many new addresses come.
    for (int n = 0; n < 1000; ++n) {
        const auto w = log.Refused("10.2." + std::to_string(n / 256) + "." + std::to_string(n % 256), "new",
                                   LoginOutcome::UnknownUser, kStart + seconds(1));
        ASSERT_TRUE(w.entries.empty() && w.summaries.empty()) << n;
    }
    EXPECT_EQ(log.Peers(), kLoginFailurePeers);
    // An interval on, every address owes its summary, and those beyond the table one together.
    const auto late = kStart + std::chrono::minutes(3);
    const auto summaries = log.Flush(late);
    EXPECT_EQ(summaries.size(), kLoginFailurePeers + 1);
    EXPECT_EQ(summaries.back(), (Summary{kAnyAddress, 1000}));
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

// 2,000 addresses guessing five times each: the server writes its bound of entries in full
// per interval, whatever the number of addresses, and sums up the rest as one count that,
// with the entries, accounts for every refusal.
TEST(LoginFailureLog, AStormFromManyAddressesIsBoundedForTheWholeServer) {
    LoginFailureLog log(5, seconds(60), 20);
    size_t entries = 0, records = 0, accounted = 0;
    const int addresses = 2000, guesses = 5;
    for (int g = 0; g < guesses; ++g) {
        for (int a = 0; a < addresses; ++a) {
            // All of it within one interval.
            const auto now = kStart + milliseconds(g * addresses + a) * 5;
            const auto w =
                log.Refused("10.3." + std::to_string(a / 256) + "." + std::to_string(a % 256), "admin", W, now);
            entries += w.entries.size();
            records += w.entries.size() + w.summaries.size();
            for (const auto& s : w.summaries) accounted += s.count;
            for (const auto& s : log.Flush(now)) ++records, accounted += s.count;
        }
    }
    accounted += entries;
    const auto left = log.Flush(kStart + seconds(55), true);
    EXPECT_EQ(entries, 20u);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], (Summary{kAnyAddress, uint32_t(addresses * guesses - 20)}));
    accounted += left[0].count;
    EXPECT_EQ(records, 20u) << "nothing else was written meanwhile";
    EXPECT_EQ(accounted, size_t(addresses * guesses));
    EXPECT_LE(log.Peers(), kLoginFailurePeers);
}

TEST(LoginFailureLog, TheServersEntriesInFullComeBackAfterAnInterval) {
    LoginFailureLog log(5, seconds(60), 3);
    const auto at = [](int s) { return kStart + seconds(s); };
    for (int a = 0; a < 3; ++a) EXPECT_EQ(log.Refused("10.4.0." + std::to_string(a), "u", W, at(a)).entries.size(), 1u);
    EXPECT_TRUE(log.Refused("10.4.0.9", "u", W, at(10)).entries.empty()) << "the server's bound is reached";
    EXPECT_TRUE(log.Refused("10.4.0.0", "u", W, at(20)).entries.empty()) << "also for an address already in it";
    EXPECT_TRUE(log.Flush(at(69)).empty()) << "the first refusal beyond the bound is not yet an interval old";
    EXPECT_EQ(log.Flush(at(70)), (std::vector<Summary>{{kAnyAddress, 2}}));
    // An interval after the first entry of the bound, entries in full are written again.
    EXPECT_EQ(log.Refused("10.4.0.9", "u", W, at(71)).entries.size(), 1u);
}

TEST(LoginCheckBudget, ABurstThenTheRateAndNeverMoreThanTheBurstSaved) {
    LoginCheckBudget budget(20, 20);
    const auto at = [](int ms) { return kStart + milliseconds(ms); };
    int taken = 0;
    for (int n = 0; n < 30; ++n) taken += budget.Take(at(0)) ? 1 : 0;
    EXPECT_EQ(taken, 20) << "twenty at once";
    EXPECT_FALSE(budget.Take(at(49)));
    EXPECT_TRUE(budget.Take(at(50))) << "one more each 50 ms";
    EXPECT_FALSE(budget.Take(at(50)));
    // A second at 20 checks a second, whatever the callers' pace.
    taken = 0;
    for (int ms = 51; ms <= 1050; ++ms)
        for (int c = 0; c < 5; ++c) taken += budget.Take(at(ms)) ? 1 : 0;
    EXPECT_EQ(taken, 20);
    // A long quiet time saves no more than the burst; a clock that goes back gives nothing.
    EXPECT_EQ(budget.Left(at(3600000)), 20u);
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(budget.Take(at(3600000)));
    EXPECT_FALSE(budget.Take(at(1000)));
    EXPECT_EQ(budget.Left(at(3600000)), 0u);
}

}  // namespace
}  // namespace dolvane
