/*
 * Checks two random number generators and the password scrambling built on them. A RanmarState has
 * to be seeded by rmarin before ranmar can fill a vector from it, and each later call carries on
 * from where the last one stopped. ApplyScramble recovers the seed from the key, XORs the bytes in
 * place with the chosen generator's stream, and so undoes itself when called again. The second
 * seed's upper limit, 30081, ties the parts together: the time-based seed stays within it, and
 * ApplyScramble refuses a key whose seed exceeds it.
 */
#include "access/ranmar.h"

#include <gtest/gtest.h>

#include <vector>

#include "access/login_scramble.h"
#include "access/remote_packet.h"

namespace ctrlaccess {
namespace {

TEST(Ranmar, PublishedTestVector) {
    // Seeds 1802 and 9373, 20000 draws, then six more times 4096 x 4096.
    RanmarState s;
    rmarin(s, 1802, 9373);
    std::vector<double> skip(20000);
    // These draws are thrown away; they only advance the state, so the next call returns draws
    // 20001 to 20006.
    ranmar(s, skip);
    std::vector<double> next(6);
    ranmar(s, next);
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    // Multiplying by 4096 twice scales by a power of two, which adds no rounding and turns the
    // fractions into the whole numbers listed.
    for (size_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(next[i] * 4096.0 * 4096.0, expected[i]) << i;
}

TEST(Ranmar, DrawsAreInTheUnitIntervalAndRepeatForTheSameSeed) {
    RanmarState a, b;
    rmarin(a, 0, 30081);
    rmarin(b, 0, 30081);
    std::vector<double> x(1000), y(1000);
    ranmar(a, x);
    ranmar(b, y);
    EXPECT_EQ(x, y);
    for (double v : x) {
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
}

// EXPECT_EXIT runs its statement in a child process, so the rmarin calls leave this s untouched
// and it is still unseeded for the last check. Bad seeds exit with 1, drawing unseeded with 2.
// Both seeds tried are one past their limit.
TEST(RanmarDeathTest, OutOfRangeSeedsAndDrawingUnseededEndTheProcess) {
    RanmarState s;
    EXPECT_EXIT(rmarin(s, 0, 30082), ::testing::ExitedWithCode(1),
                "The first random number seed must have a value between 0 and 31328.\n"
                "The second seed must have a value between 0 and 30081.");
    EXPECT_EXIT(rmarin(s, 31329, 0), ::testing::ExitedWithCode(1), "between 0 and 31328");
    std::vector<double> out(1);
    EXPECT_EXIT(ranmar(s, out), ::testing::ExitedWithCode(2),
                "Call the init routine rmarin\\(\\) before calling ranmar\\(\\).");
}

TEST(LoginScramble, TheLinearGeneratorIsTheRunTimeLibrarysRand) {
    LinearCongruential lcg(1);
    EXPECT_EQ(lcg.Next(), 41);
    EXPECT_EQ(lcg.Next(), 18467);
    EXPECT_EQ(lcg.Next(), 6334);
}

TEST(LoginScramble, EachKindRoundTripsAndTheStreamsAreWhatTheGeneratorsGive) {
    const uint16_t seed = 12345;
    // The key is the seed with a fixed mask XORed in: 12345 is 0x3039, which gives 0x6A05.
    const uint16_t key = ScrambleKeyOfSeed(seed);
    EXPECT_EQ(key, seed ^ 0x5A3C);
    const std::vector<uint8_t> password = {'S', 'e', 'c', 'r', 'e', 't', '!', 0xE9};

    // The streams, from the generators directly.
    std::vector<uint8_t> lcgStream, ranmarStream;
    LinearCongruential lcg(seed);
    RanmarState r;
    rmarin(r, 0, seed);
    std::vector<double> u(password.size());
    ranmar(r, u);
    for (size_t i = 0; i < password.size(); ++i) {
        lcgStream.push_back(static_cast<uint8_t>(lcg.Next()));
        // The draw is scaled, cut to an integer and reduced to its low byte: 0.5 gives 16383.5,
        // then 16383 (0x3FFF), then 0xFF.
        ranmarStream.push_back(static_cast<uint8_t>(static_cast<int>(u[i] * 32767.0)));
    }
    struct Case {
        uint8_t kind;
        std::vector<uint8_t> stream;
    } cases[] = {{SCRAMBLE_PLAIN, std::vector<uint8_t>(password.size(), 0)},
                 {SCRAMBLE_LCG, lcgStream},
                 {SCRAMBLE_RANMAR, ranmarStream}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = password;
        ASSERT_TRUE(ApplyScramble(c.kind, key, bytes)) << int(c.kind);
        for (size_t i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], password[i] ^ c.stream[i]) << int(c.kind) << " " << i;
        ASSERT_TRUE(ApplyScramble(c.kind, key, bytes));
        EXPECT_EQ(bytes, password) << int(c.kind);
    }
    // Equal streams would let the cases above pass even if both kinds used the same generator.
    EXPECT_NE(lcgStream, ranmarStream);
}

// Kinds 3 and 255 are unknown. The other two keys hide seeds above 30081, which would make rmarin
// end the process. The key for 30082 is itself only 12222, so the limit must be applied to the
// recovered seed and not to the key.
TEST(LoginScramble, RefusalsLeaveTheBytesAlone) {
    std::vector<uint8_t> bytes = {1, 2, 3};
    struct Case {
        uint8_t kind;
        uint16_t key;
    } cases[] = {
        {3, 0}, {255, 0}, {SCRAMBLE_RANMAR, ScrambleKeyOfSeed(30082)}, {SCRAMBLE_RANMAR, ScrambleKeyOfSeed(0xFFFF)}};
    for (const auto& c : cases) {
        EXPECT_FALSE(ApplyScramble(c.kind, c.key, bytes)) << int(c.kind) << " " << c.key;
        EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    }
    std::vector<uint8_t> empty;
    EXPECT_TRUE(ApplyScramble(SCRAMBLE_RANMAR, ScrambleKeyOfSeed(30081), empty));
}

TEST(LoginScramble, TheSeedIsTheTimeModulo30082) {
    EXPECT_EQ(ScrambleSeedFromTime(0), 0);
    EXPECT_EQ(ScrambleSeedFromTime(30081), 30081);
    EXPECT_EQ(ScrambleSeedFromTime(30082), 0);
    // The remainder here is 28896, inside the range rmarin accepts as second seed.
    EXPECT_EQ(ScrambleSeedFromTime(1765000000ull), 1765000000ull % 30082);
}

}  // namespace
}  // namespace ctrlaccess
