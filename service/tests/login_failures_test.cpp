// The log of refused logins: which refusals become entries, what they fold in, and which
// are held back.

#include "service/login_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dolvane {
namespace {

using Clock = LoginFailureLog::Clock;
using std::chrono::milliseconds;
using Entry = LoginFailureLog::Entry;

const Clock::time_point kStart = Clock::time_point{} + std::chrono::hours(1);

TEST(LoginFailureLog, EntriesFoldAndDelaysFollowTheClockOfEachPeer) {
    struct Step {
        const char* what;
        const char* peer;
        int atMs;
        std::vector<Entry> written;  // on this refusal
        bool delay;
    };
    const LoginOutcome W = LoginOutcome::WrongPassword;
    const std::vector<Step> steps = {
        {"a peer's first refusal is written", "10.0.0.1", 0, {{"10.0.0.1", "u0", W, 0}}, false},
        {"within its second: folded", "10.0.0.1", 300, {}, false},
        {"still folded", "10.0.0.1", 999, {}, false},
        {"another peer is written at once", "10.0.0.2", 999, {{"10.0.0.2", "u3", W, 0}}, false},
        {"a second later: written with the two folded", "10.0.0.1", 1000, {{"10.0.0.1", "u4", W, 2}}, false},
        {"the fifth refusal is not yet held back", "10.0.0.1", 2500, {{"10.0.0.1", "u5", W, 0}}, false},
        {"the sixth within a minute is", "10.0.0.1", 3000, {}, true},
        {"the other peer is not", "10.0.0.2", 3000, {{"10.0.0.2", "u7", W, 0}}, false},
        // The oldest of the last five refusals of 10.0.0.1 (at 300 ms) is now a minute old;
        // the held-back one (at 3000 ms) was folded into no entry yet.
        {"a minute later the peer is not held back", "10.0.0.1", 60300, {{"10.0.0.1", "u8", W, 1}}, false},
    };
    LoginFailureLog log;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const auto v = log.Refused(s.peer, "u" + std::to_string(i), W, kStart + milliseconds(s.atMs));
        EXPECT_EQ(v.write, s.written) << s.what;
        EXPECT_EQ(v.delay, s.delay) << s.what;
    }
}

TEST(LoginFailureLog, FoldedRefusalsAreWrittenOnceTheirSecondHasPassed) {
    LoginFailureLog log;
    log.Refused("10.0.0.1", "first", LoginOutcome::UnknownUser, kStart);
    log.Refused("10.0.0.1", "second", LoginOutcome::WrongPassword, kStart + milliseconds(100));
    log.Refused("10.0.0.1", "third", LoginOutcome::Malformed, kStart + milliseconds(200));
    EXPECT_TRUE(log.Flush(kStart + milliseconds(999)).empty()) << "not before the second is over";
    const std::vector<Entry> expected = {{"10.0.0.1", "third", LoginOutcome::Malformed, 1}};
    EXPECT_EQ(log.Flush(kStart + milliseconds(1000)), expected) << "the last refusal, the one before it folded in";
    EXPECT_TRUE(log.Flush(kStart + milliseconds(5000)).empty()) << "nothing is written twice";
    // The next refusal waits for the second after the flushed entry.
    EXPECT_TRUE(log.Refused("10.0.0.1", "fourth", LoginOutcome::WrongPassword, kStart + milliseconds(1500)).write.empty());
}

TEST(LoginFailureLog, ThePeerTableStaysBoundedAndLosesNoFoldedRefusal) {
    LoginFailureLog log;
    // Every peer refused twice within its second: each owes one folded refusal.
    for (size_t n = 0; n < kLoginFailurePeers; ++n) {
        const std::string peer = "10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256);
        log.Refused(peer, "u", LoginOutcome::WrongPassword, kStart + milliseconds(n));
        log.Refused(peer, "u", LoginOutcome::WrongPassword, kStart + milliseconds(n) + milliseconds(500));
    }
    EXPECT_EQ(log.Peers(), kLoginFailurePeers);
    const auto v = log.Refused("10.2.0.0", "new", LoginOutcome::UnknownUser, kStart + milliseconds(600));
    EXPECT_EQ(log.Peers(), kLoginFailurePeers);
    const std::vector<Entry> expected = {{"10.1.0.0", "u", LoginOutcome::WrongPassword, 0},
                                         {"10.2.0.0", "new", LoginOutcome::UnknownUser, 0}};
    EXPECT_EQ(v.write, expected) << "the peer refused longest ago gives way, its folded refusal written";
    // Peers quiet for a minute make room without an entry.
    auto late = kStart + std::chrono::minutes(2);
    log.Flush(late);
    const auto w = log.Refused("10.3.0.0", "later", LoginOutcome::UnknownUser, late);
    EXPECT_EQ(w.write.size(), 1u);
    EXPECT_EQ(log.Peers(), 1u);
}

}  // namespace
}  // namespace dolvane
