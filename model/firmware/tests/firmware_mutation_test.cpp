// Image files are outside input: seeded random mutations of valid images must never crash
// or hang the parser, nor give it results outside the file (the whole download on mutated
// images runs against the simulated controller). The runs are fixed in number and seed, so
// every failure can be repeated.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "firmware_image_builder.h"
#include "firmware_mutations.h"
#include "model/abs_codes.h"
#include "model/firmware/firmware_update.h"

namespace model {
namespace {

using testing::BaseImage;
using testing::HeadOffsets;
using testing::Mutate;

class FirmwareMutationTest : public ::testing::Test {};

TEST_F(FirmwareMutationTest, ParserHoldsEveryResultInsideTheFile) {
    std::mt19937 rng(0x5EC7);
    const PartIdentity identity{254, 0x6123, 0x0042};
    int parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        auto image = BaseImage(round % 3);
        const auto heads = HeadOffsets(image);
        ASSERT_FALSE(heads.empty());
        Mutate(image, heads, rng);
        ImageChecksumValid(image);
        std::vector<FirmwareSection> sections;
        if (ParseSectionChain(image, sections) != 0) continue;
        ++parsed;
        // The whole file is in the chain: each id once, the last data reaching the end
        // (padded at most to a whole word).
        std::set<uint8_t> ids;
        for (const FirmwareSection& s : sections) ASSERT_TRUE(ids.insert(s.id).second) << "round " << round;
        const uint64_t end = static_cast<uint64_t>(sections.back().DataOffset()) + sections.back().dataLength;
        ASSERT_LT(image.size() - end, 4u) << "round " << round;
        uint64_t previous = 0;
        for (const FirmwareSection& s : sections) {
            ASSERT_GT(s.offset, previous) << "round " << round << ": the chain moves forward";
            previous = s.offset;
            ASSERT_GE(s.headerLength, SECTION_HEAD_SIZE) << "round " << round;
            ASSERT_LE(static_cast<uint64_t>(s.offset) + s.Extent(), image.size()) << "round " << round;
            ASSERT_LT(s.id, FIRMWARE_SECTION_IDS) << "round " << round;
            if (s.id != PARTS_SECTION_ID) continue;
            std::vector<uint8_t> out;
            if (CompactPartsSection(image, s, identity, out) == 0) {
                ASSERT_GE(out.size(), s.headerLength + 24u) << "round " << round;
            }
        }
    }
    EXPECT_GT(parsed, 100) << "the mutations leave enough images intact to reach the parts table";
}

}  // namespace
}  // namespace model
