// The image file layer: checksum, section chain and parts table, against images built by
// the tests, valid and broken.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "firmware_image_builder.h"
#include "model/abs_codes.h"
#include "model/firmware/firmware_image.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

using testing::FirmwareImageBuilder;
using testing::PartsData;
using testing::PartSpec;
using testing::PatternData;
using testing::ReadU32;
using testing::SealChecksum;
using testing::WriteU32;

// Tests the layer that reads firmware image files, using images a builder assembles in memory and
// most rows then damage in one place. The checks follow a file's path: checksum over the whole
// image, then ParseSectionChain turning the section heads into FirmwareSection records, then
// CompactPartsSection taking such a record to pick the one part that fits a controller. Each step
// therefore needs the one before it to succeed, which the parts tests assert first. Most tests are
// tables whose rows name the broken field and the expected result.
class FirmwareImageTest : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so this is constructed before the
    // test body and destroyed after it; nothing it holds carries over from one test to the next.
    platform::machine::ScopedMachineRoot root_;
};

// With a 52-byte file header and 36-byte section heads, the sections start at 52, 188 (52 + 36 +
// 100) and 264 (188 + 36 + 40), and the file ends at 312. The builder is returned unbuilt so that
// callers can still set trailing bytes, variant or corrections before Build.
FirmwareImageBuilder ThreeSections() {
    FirmwareImageBuilder b;
    b.Add(1, PatternData(100, 1)).Add(4, PatternData(40, 2)).Add(23, PatternData(12, 3));
    return b;
}

TEST_F(FirmwareImageTest, ChecksumKinds) {
    // Nine bytes make two little-endian words and one byte over. Byte sum: 10 + 255 + 128 + 16 =
    // 409. Word sum: 0x84030300, without the final 0x10. XOR: 0x04 ^ 0xFF ^ 0x80 ^ 0x10 = 0x6B =
    // 107.
    const std::vector<uint8_t> data = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x00, 0x00, 0x80, 0x10};
    struct Case {
        int kind;
        uint32_t expected;
    };
    // Byte sum, word sum (the partial last word left out), byte XOR, and an unknown kind.
    const Case cases[] = {
        {CHECKSUM_BYTE_SUM, 409}, {CHECKSUM_WORD_SUM, 0x04030201u + 0x800000FFu}, {CHECKSUM_BYTE_XOR, 107}, {4, 0}};
    for (const Case& c : cases) EXPECT_EQ(Checksum(data, c.kind), c.expected) << "kind " << c.kind;
}

TEST_F(FirmwareImageTest, ImageChecksum) {
    struct Case {
        const char* name;
        // A function rather than a finished image, so each row builds its own copy and a changed
        // byte cannot leak into another row.
        std::function<std::vector<uint8_t>()> image;
        bool valid;
    };
    const Case cases[] = {
        {"plain sum", [] { return ThreeSections().Build(); }, true},
        {"data byte changed",
         [] {
             auto i = ThreeSections().Build();
             // Offset 200 lies past the 52-byte file header, where the sum covers the contents.
             i[200] ^= 0x10;
             return i;
         },
         false},
        {"summed header byte changed",
         [] {
             auto i = ThreeSections().Build();
             i[30] ^= 0x01;
             return i;
         },
         false},
        {"header byte outside the sum changed",
         [] {
             auto i = ThreeSections().Build();
             i[5] ^= 0x01;
             return i;
         },
         true},
        // Two zero bytes leave a word sum unchanged: only the length rule catches them.
        {"length after the header not a multiple of 4",
         [] {
             auto b = ThreeSections();
             b.trailing = {0, 0};
             return b.Build();
         },
         false},
        {"four trailing zero bytes",
         [] {
             auto b = ThreeSections();
             // The length stays a multiple of 4, so the checksum accepts the file.
             // ParseSectionChain refuses the same four bytes as data no section claims, so neither
             // check replaces the other.
             b.trailing = {0, 0, 0, 0};
             return b.Build();
         },
         true},
        {"corrected sum, variant 2",
         [] {
             auto b = ThreeSections();
             b.variant = 2;
             b.correctionA = 0x1234;
             b.correctionB = 0x99;
             b.useCorrection = true;
             return b.Build();
         },
         true},
        {"corrected sum, variant 0",
         [] {
             auto b = ThreeSections();
             b.variant = 0;
             b.correctionA = 7;
             b.useCorrection = true;
             return b.Build();
         },
         true},
        {"corrected sum, variant 3",
         [] {
             auto b = ThreeSections();
             // Same corrections as the variant 2 row; the variant alone turns the result to
             // invalid.
             b.variant = 3;
             b.correctionA = 0x1234;
             b.correctionB = 0x99;
             b.useCorrection = true;
             return b.Build();
         },
         false},
        {"variant 2 with a correction that does not match",
         [] {
             auto b = ThreeSections();
             b.variant = 2;
             b.correctionA = 0x1234;
             b.useCorrection = true;
             auto i = b.Build();
             // Written after Build, so the word at offset 20 is one higher than the 0x1234 the
             // image was built with.
             WriteU32(i, 20, 0x1235);
             return i;
         },
         false},
        {"shorter than the header", [] { return std::vector<uint8_t>(40, 0); }, false},
    };
    // The short row fails on size alone: 40 zero bytes are a multiple of 4 long, so the length
    // rule that stops two trailing bytes would not stop them.
    for (const Case& c : cases) EXPECT_EQ(ImageChecksumValid(c.image()), c.valid) << c.name;
}

TEST_F(FirmwareImageTest, SectionChainOfAValidImage) {
    FirmwareImageBuilder b;
    b.Add(1, PatternData(100, 1), 0x11, 0x100).Add(4, PatternData(40, 2), 0x02, 0x2000000);
    // Pushed directly to give a head of 48 bytes instead of 36. A parser that assumed a fixed head
    // size would misplace this section's data and get its length wrong.
    b.sections.push_back({23, 0, 0, 48, PatternData(12, 3)});  // a longer header
    const auto image = b.Build();
    std::vector<FirmwareSection> sections;
    ASSERT_EQ(ParseSectionChain(image, sections), 0u);
    ASSERT_EQ(sections.size(), 3u);
    // Each offset is the previous one plus its head and data: 36 + 100 = 136, then 36 + 40 = 76.
    const uint32_t offsets[] = {52, 52 + 136, 52 + 136 + 76};
    const uint32_t headers[] = {36, 36, 48};
    const uint32_t lengths[] = {100, 40, 12};
    const uint8_t ids[] = {1, 4, 23};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sections[i].offset, offsets[i]) << i;
        EXPECT_EQ(sections[i].headerLength, headers[i]) << i;
        EXPECT_EQ(sections[i].dataLength, lengths[i]) << i;
        EXPECT_EQ(sections[i].id, ids[i]) << i;
    }
    EXPECT_EQ(sections[0].flags, 0x11);
    EXPECT_EQ(sections[1].loadAddress, 0x2000000u);
    EXPECT_TRUE(sections[2].Last());
    EXPECT_FALSE(sections[0].Last());
}

// Every number of a section head is checked against the file; each broken chain ends with
// an error (and so does not loop).
TEST_F(FirmwareImageTest, CorruptSectionChains) {
    const auto base = ThreeSections();
    // These are 52, 188 and 264. Within a head, the rows below patch the distance to the next head
    // at 0, the data length at 24, the id at 33 and the header length at 34.
    const size_t s0 = base.SectionOffset(0), s1 = base.SectionOffset(1), s2 = base.SectionOffset(2);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
        uint16_t error;
        const char* reason = nullptr;  // part of the reason given, where the row checks it
    };
    // The wrapping row writes 2^32 - 136, and 188 plus that is 52 in 32 bits, an endless loop if
    // followed. The cut-off row leads to 302, leaving 10 bytes for a 36-byte head. The row without
    // a last section leads to 312, exactly the end of the file.
    const Case cases[] = {
        {"distance 0", [&](auto& i) { WriteU32(i, s0, 0); }, ABS_FILE_IO},
        {"distance shorter than the header", [&](auto& i) { WriteU32(i, s0, 8); }, ABS_FILE_IO},
        // In 32-bit arithmetic this distance leads from the second section back to the first.
        {"distance wrapping back to the first section",
         [&](auto& i) { WriteU32(i, s1, static_cast<uint32_t>(0x100000000ull - (s1 - s0))); }, ABS_FILE_IO},
        {"distance past the end of the file", [&](auto& i) { WriteU32(i, s0, 0x7FFFFFF0); }, ABS_FILE_IO},
        {"next head cut off by the end of the file",
         [&](auto& i) { WriteU32(i, s1, static_cast<uint32_t>(i.size() - s1 - 10)); }, ABS_FILE_IO},
        {"header length below the head size", [&](auto& i) { i[s0 + 34] = 20; }, ABS_FILE_IO},
        {"header length beyond the distance", [&](auto& i) { i[s1 + 34] = 200; }, ABS_FILE_IO},
        {"last section's length beyond the file", [&](auto& i) { WriteU32(i, s2 + 24, 13); }, ABS_FILE_IO,
         "runs past the end of the file"},
        {"last section's length far beyond the file", [&](auto& i) { WriteU32(i, s2 + 24, 0xFFFFFFF0); }, ABS_FILE_IO},
        {"no last section", [&](auto& i) { WriteU32(i, s2, 48); }, ABS_FILE_IO},
        {"section id above 30", [&](auto& i) { i[s1 + 33] = 31; }, ABS_COMPONENT_MISSING},
        {"no section at all", [&](auto& i) { i.resize(52); }, ABS_FILE_IO},
        {"head cut off", [&](auto& i) { i.resize(52 + 20); }, ABS_FILE_IO},
        // The data of every section reaches the flash: none may be taken twice or dropped.
        {"a section id twice", [&](auto& i) { i[s2 + 33] = i[s0 + 33]; }, ABS_FILE_IO, "section 1 comes twice"},
        {"last section's length 0", [&](auto& i) { WriteU32(i, s2 + 24, 0); }, ABS_FILE_IO,
         "claims 0 bytes of data, the file holds 12"},
        {"last section's length a word short", [&](auto& i) { WriteU32(i, s2 + 24, 8); }, ABS_FILE_IO,
         "claims 8 bytes"},
    };
    for (const Case& c : cases) {
        auto image = base.Build();
        c.corrupt(image);
        std::vector<FirmwareSection> sections;
        std::string reason;
        EXPECT_EQ(ParseSectionChain(image, sections, reason), AbsResult(c.error)) << c.name;
        // Heads read before the broken one must not be handed out either, so a caller cannot go on
        // with half a chain.
        EXPECT_TRUE(sections.empty()) << c.name;
        EXPECT_FALSE(reason.empty()) << c.name;
        if (c.reason) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        }
    }
    // Padding to a whole word after the last section's data is no data left behind.
    auto padded = base;
    // Up to three bytes may follow the last section's data. The mutation test holds parsed files
    // to the same limit.
    padded.trailing = {0, 0, 0};
    std::vector<FirmwareSection> sections;
    std::string reason;
    EXPECT_EQ(ParseSectionChain(padded.Build(), sections, reason), 0u) << reason;
    // A fourth byte makes a whole word that no section claims, so it counts as data left behind
    // even though it is zero.
    padded.trailing = {0, 0, 0, 0};
    EXPECT_EQ(ParseSectionChain(padded.Build(), sections, reason), AbsResult(ABS_FILE_IO));
}

TEST_F(FirmwareImageTest, PartFitsByTypeAndSubtype) {
    struct Case {
        // The low 16 bits must equal the identity's third value. For 0x23610042 that is 0x0042,
        // and bytes 0x61 and 0x23 give subtype 0x6123.
        uint32_t key;
        PartIdentity identity;
        bool fits;
    };
    // Outside types 253 and 254 the subtype plays no part: the type 6 row fits with 0x1234. Key
    // (102 + 16) << 20 shifts back to 118, and taking off 16 gives 102, so an identity of type 118
    // is refused.
    const Case cases[] = {
        // Types 253 and 254: key bytes 2 and 3 are the subtype's high and low byte.
        {0x23610042, {254, 0x6123, 0x0042}, true},
        {0x61230042, {254, 0x6123, 0x0042}, false},
        {0x23610042, {253, 0x6123, 0x0042}, true},
        {0x23610043, {254, 0x6123, 0x0042}, false},
        // Other types: (key >> 20) - 16 is the type code.
        {(102u + 16) << 20 | 0x0042, {102, 0x0000, 0x0042}, true},
        {(102u + 16) << 20 | 0x0042, {118, 0x0000, 0x0042}, false},
        {(6u + 16) << 20 | 0x0007, {6, 0x1234, 0x0007}, true},
        {(6u + 16) << 20 | 0x0007, {6, 0x1234, 0x0008}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PartFits(c.key, c.identity), c.fits) << std::hex << c.key << " type " << int(c.identity.typeCode);
}

TEST_F(FirmwareImageTest, CompactedPartsSectionKeepsOnlyTheFittingParts) {
    const PartIdentity id{254, 0x6123, 0x0042};
    const std::vector<uint8_t> mine = PatternData(10, 9);  // padded to 12 in the compacted form
    FirmwareImageBuilder b;
    // The fitting part sits between one with another subtype and one with another low half, so
    // taking simply the first or last entry would fail.
    b.Add(4, PartsData({{0x23620042, PatternData(20, 7)}, {0x23610042, mine}, {0x23610099, PatternData(8, 8)}}), 0x03,
          0x2000000);
    b.Add(23, PatternData(8, 1));
    const auto image = b.Build();
    std::vector<FirmwareSection> sections;
    ASSERT_EQ(ParseSectionChain(image, sections), 0u);
    std::vector<uint8_t> out;
    ASSERT_EQ(CompactPartsSection(image, sections[0], id, out), 0u);

    // Two table entries of 12 bytes, the part and the end entry, plus 10 data bytes padded to 12:
    // 36 in all, or 72 with the head.
    const uint32_t dataLength = 2 * 12 + 12;
    ASSERT_EQ(out.size(), 36u + dataLength);
    EXPECT_EQ(out[32], 0x01) << "flag bit 1 cleared, the others kept";
    EXPECT_EQ(out[33], 4);
    EXPECT_EQ(ReadU32(out, 24), dataLength);
    EXPECT_EQ(ReadU32(out, 0), 36u + dataLength);
    EXPECT_EQ(ReadU32(out, 28), 0x2000000u);
    EXPECT_EQ(ReadU32(out, 36), 0x23610042u);
    // Part offsets count from the start of the section, head included: 36 + 24 = 60, where the
    // data is compared below.
    EXPECT_EQ(ReadU32(out, 40), 36u + 24);
    // The table keeps the true length of 10; only the space taken is padded.
    EXPECT_EQ(ReadU32(out, 44), 10u);
    EXPECT_EQ(ReadU32(out, 48), 0u) << "end entry";
    EXPECT_TRUE(std::equal(mine.begin(), mine.end(), out.begin() + 60));
    EXPECT_EQ(out[70], 0);
    EXPECT_EQ(out[71], 0);
}

TEST_F(FirmwareImageTest, CorruptPartsTables) {
    const PartIdentity id{254, 0x6123, 0x0042};
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> data;
        uint16_t error;
    };
    const Case cases[] = {
        {"no end entry",
         [] {
             // Both entries are sound in themselves, with 4 bytes at offset 36, just after the
             // head. What is missing is an entry with key 0, so a reader must stop where the
             // section's data ends.
             std::vector<uint8_t> d(24, 0);
             WriteU32(d, 0, 0x23610042);
             WriteU32(d, 4, 36);
             WriteU32(d, 8, 4);
             WriteU32(d, 12, 0x23610042);
             WriteU32(d, 16, 36);
             WriteU32(d, 20, 4);
             return d;
         },
         ABS_FILE_IO},
        {"part beyond the section",
         [] {
             auto d = PartsData({{0x23610042, PatternData(8, 1)}});
             // The part starts at 60 in a section of 36 + 24 + 8 = 68 bytes, so a length of 400
             // runs far past it.
             WriteU32(d, 8, 400);
             return d;
         },
         ABS_FILE_IO},
        {"part offset and length wrapping around",
         [] {
             auto d = PartsData({{0x23610042, PatternData(8, 1)}});
             // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, which looks as if it were inside the section;
             // the sum has to be checked without wrapping.
             WriteU32(d, 4, 0xFFFFFFF0);
             WriteU32(d, 8, 0x20);
             return d;
         },
         ABS_FILE_IO},
        {"part inside the section head",
         [] {
             auto d = PartsData({{0x23610042, PatternData(8, 1)}});
             // The part would cover bytes 4 to 11, inside the section's size but within its
             // 36-byte head.
             WriteU32(d, 4, 4);
             return d;
         },
         ABS_FILE_IO},
        {"no fitting part",
         [] {
             // The table is sound and only the subtype differs (0x6223), so the error is a missing
             // component, not a file error.
             return PartsData({{0x23620042, PatternData(8, 1)}});
         },
         ABS_COMPONENT_MISSING},
        {"empty section", [] { return std::vector<uint8_t>{}; }, ABS_FILE_IO},
    };
    for (const Case& c : cases) {
        FirmwareImageBuilder b;
        b.Add(4, c.data(), 0, 0x2000000);
        const auto image = b.Build();
        std::vector<FirmwareSection> sections;
        // The chain parser does not look into the parts table, so every row must pass here,
        // leaving the error to CompactPartsSection. Even the empty section passes: a length of 0
        // is right when nothing follows the last head.
        ASSERT_EQ(ParseSectionChain(image, sections), 0u) << c.name;
        std::vector<uint8_t> out;
        EXPECT_EQ(CompactPartsSection(image, sections[0], id, out), AbsResult(c.error)) << c.name;
    }
}

}  // namespace
}  // namespace model
