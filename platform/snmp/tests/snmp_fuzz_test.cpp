// A seeded mutation fuzzer run as a normal test: well-formed requests are mutated the ways
// broken or hostile senders break them, and each result goes through the decoder and the
// engine with the test agent loaded as snmphost loads it. The run is bounded by a count.

#include "platform/snmp/agent_link.h"
#include "snmp_fuzz_harness.h"

#include <gtest/gtest.h>

#include <random>

namespace platform::snmp {
namespace {

// Draws every choice from one generator, so a fixed seed gives the same run again with the same
// build, and a failure can be repeated.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    // Applies one to four random edits, each to the result of the one before. An earlier edit may
    // leave the buffer empty, hence the size checks in the cases that index into it. all must hold
    // at least one seed, since splicing picks from it.
    Bytes Mutate(const Bytes& seed, const std::vector<Bytes>& all) {
        Bytes b = seed;
        int rounds = 1 + static_cast<int>(Pick(4));
        for (int r = 0; r < rounds; ++r) {
            switch (Pick(9)) {
                case 0:  // flip a bit
                    if (!b.empty()) b[Pick(b.size())] ^= static_cast<uint8_t>(1u << Pick(8));
                    break;
                case 1: {  // a byte that matters to BER
                    static const uint8_t special[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x85,
                                                      0xFF, 0x30, 0x02, 0x04, 0x06, 0xA0, 0xA5, 0x1F};
                    if (!b.empty()) b[Pick(b.size())] = special[Pick(sizeof special)];
                    break;
                }
                case 2:  // truncate
                    if (!b.empty()) b.resize(Pick(b.size()));
                    break;
                case 3:  // insert bytes
                    // Inserts one to four copies of a single random byte. Pick(size + 1) can also
                    // choose the end, so this works on an empty buffer.
                    b.insert(b.begin() + static_cast<long>(Pick(b.size() + 1)), 1 + Pick(4),
                             static_cast<uint8_t>(random_()));
                    break;
                case 4:  // delete bytes
                    if (!b.empty()) {
                        size_t at = Pick(b.size());
                        // The end is clamped to the buffer: with 10 bytes, at = 8 and a wish to
                        // delete 4, only the last 2 go.
                        b.erase(b.begin() + static_cast<long>(at),
                                b.begin() + static_cast<long>(std::min(b.size(), at + 1 + Pick(4))));
                    }
                    break;
                case 5: {  // repeat a chunk (deep nesting, long lists)
                    if (b.size() > 2) {
                        size_t at = Pick(b.size() - 1);
                        size_t len = 1 + Pick(std::min<size_t>(b.size() - at, 32));
                        // The chunk is copied out first because a vector must not insert a range
                        // of its own elements. At most 7 copies of 32 bytes are added, so a round
                        // grows the input by no more than 224 bytes.
                        Bytes chunk(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + len));
                        for (size_t k = Pick(8); k > 0; --k)
                            b.insert(b.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
                    }
                    break;
                }
                case 6: {  // splice with another seed
                    const Bytes& other = all[Pick(all.size())];
                    // Keeps the first cut bytes and appends the other seed's tail, so lengths in
                    // the kept head rarely match what now follows.
                    size_t cut = Pick(b.size() + 1);
                    size_t from = Pick(other.size());
                    b.resize(cut);
                    b.insert(b.end(), other.begin() + static_cast<long>(from), other.end());
                    break;
                }
                case 7:  // a long-form length
                    if (b.size() > 1) {
                        size_t at = 1 + Pick(b.size() - 1);
                        uint8_t form[] = {0x84, static_cast<uint8_t>(random_()), static_cast<uint8_t>(random_()),
                                          static_cast<uint8_t>(random_()), static_cast<uint8_t>(random_())};
                        b.erase(b.begin() + static_cast<long>(at));
                        // One byte is replaced by 1 to 5 bytes of form. 0x84 announces four length
                        // bytes, so a shorter piece makes the decoder take the following data as
                        // part of the length.
                        b.insert(b.begin() + static_cast<long>(at), form, form + 1 + Pick(5));
                    }
                    break;
                default:  // change a byte by a little
                    // The change runs from -2 to +2 and wraps in a byte, so 0x00 can become 0xFE.
                    // This makes lengths and counts slightly wrong.
                    if (!b.empty()) b[Pick(b.size())] += static_cast<uint8_t>(Pick(5)) - 2;
                    break;
            }
        }
        return b;
    }

private:
    // Gives a value below n, or 0 for n = 0, where the modulo would divide by zero.
    size_t Pick(size_t n) { return n == 0 ? 0 : static_cast<size_t>(random_() % n); }
    std::mt19937 random_;
};

// Drives one fresh engine with the seeds, then with their mutations. A fatal assertion leaves only
// this function, so the calling test still goes on to its own cleanup.
void FuzzAgainst(CAgentLink& agent, int iterations, uint32_t seed, CExtensionAgent* traps = nullptr) {
    SnmpHostSettings settings = fuzz::FuzzSettings();
    CSnmpEngine engine(settings, agent);
    std::vector<Bytes> seeds = fuzz::Seeds();
    // The unaltered seeds must pass first, and at least one must be answered. Otherwise the
    // mutation run could pass with an engine that stays silent.
    for (const Bytes& s : seeds) ASSERT_EQ(fuzz::CheckOneInput(engine, s), "");
    ASSERT_GT(engine.Counters().answered, 0u);
    Mutator mutator(seed);
    for (int i = 0; i < iterations; ++i) {
        Bytes input = mutator.Mutate(seeds[static_cast<size_t>(i) % seeds.size()], seeds);
        std::string broken = fuzz::CheckOneInput(engine, input);
        if (!broken.empty()) {
            std::string hex;
            // Writes the input as hex pairs, 0xA5 as "a5", so that the failing datagram can be
            // replayed.
            for (uint8_t b : input) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15], hex += ' ';
            FAIL() << broken << " for input " << hex;
        }
        // Mixes trap collection in with the requests, at i = 0, 256, 512 and so on. Only an
        // extension agent is passed for this.
        if (traps && i % 256 == 0) {
            size_t dropped = 0;
            traps->CollectTraps(1000, dropped);
        }
    }
    // Whatever came before, a good request is still answered.
    size_t before = engine.Counters().answered;
    // seeds[0] is the v1 Get with the read-only community, and it must add exactly one to the
    // answered count.
    ASSERT_EQ(fuzz::CheckOneInput(engine, seeds[0]), "");
    EXPECT_EQ(engine.Counters().answered, before + 1);
    // More than a quarter of the mutations must be refused as malformed, 25000 of 100000, or the
    // edits are too mild to test the decoder.
    EXPECT_GT(engine.Counters().malformed, static_cast<uint64_t>(iterations / 4));
}

TEST(SnmpFuzz, MutatedRequestsAgainstTheLoadedTestAgent) {
    std::string error;
    auto agent = CExtensionAgent::Load(TEST_AGENT_PATH, error);
    ASSERT_TRUE(agent) << error;
    ASSERT_TRUE(agent->Init(SnmpGetTickCount(), error)) << error;
    // The same agent serves as the engine's link and as the trap source. The engine is local to
    // FuzzAgainst, so it is gone before Close runs.
    FuzzAgainst(*agent, 100000, 1, agent.get());
    agent->Close();
}

TEST(SnmpFuzz, MutatedRequestsAgainstTheMemoryAgent) {
    fuzz::CMemoryAgent agent;
    FuzzAgainst(agent, 100000, 2);
}

}  // namespace
}  // namespace platform::snmp
