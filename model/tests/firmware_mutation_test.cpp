// Image files are outside input: seeded random mutations of valid images must never crash
// or hang the parser, and never make the download write outside the flash areas. The runs
// are fixed in number and seed, so every failure can be repeated.

#include <gtest/gtest.h>

#include <random>

#include "access/transport_table.h"
#include "firmware_image_builder.h"
#include "flash_transport.h"
#include "model/abs_codes.h"
#include "model/firmware_update.h"
#include "platform/machine/test_root.h"

namespace model {
namespace {

using testing::FirmwareImageBuilder;
using testing::PartsData;
using testing::PatternData;
using testing::WriteU32;

// The upper half is the subtype 0x6123 with its two bytes swapped, 0x2361, and the lower half is
// the identity word 0x0042. The other part in the image has 0x2362 there and does not fit.
constexpr uint32_t kFittingKey = 0x23610042;

// Writes the lowest byte first: 0x8000 becomes 00 80 00 00. There is no bounds check, so at + 3
// must lie inside the span.
void WriteU32Span(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Variants 0, 1 and 2 give section 1 a length of 64, 80 or 96 bytes. Variant 0 also makes section
// 20 2100 bytes long instead of 40, so that both long and short sections get mutated. Section 13
// is left out, and the download test supplies it from the controller's side.
std::vector<uint8_t> BaseImage(int variant) {
    FirmwareImageBuilder b;
    b.version = 0x021C0000;
    b.Add(1, PatternData(64 + 16 * static_cast<size_t>(variant), 1));
    b.Add(4, PartsData({{0x23620042, PatternData(12, 2)}, {kFittingKey, PatternData(20, 3)}}), 0x03, 0x2000000);
    b.Add(14, PatternData(8, 5));
    b.Add(15, PatternData(12, 6));
    b.Add(17, PatternData(4, 8));
    b.Add(19, PatternData(4, 9));
    b.Add(20, PatternData(variant == 0 ? 2100 : 40, 10));
    b.Add(21, PatternData(32, 11));
    b.Add(9, PatternData(128, 12));
    return b.Build();
}

// Offsets of the section heads of an unmutated image, where mutations do most harm.
std::vector<size_t> HeadOffsets(const std::vector<uint8_t>& image) {
    std::vector<FirmwareSection> sections;
    std::vector<size_t> out;
    // A failed parse leaves the list empty. Mutate's head case draws an index up to heads.size() -
    // 1 and so needs at least one entry.
    if (ParseSectionChain(image, sections) == 0)
        for (const FirmwareSection& s : sections) out.push_back(s.offset);
    return out;
}

// Applies one to six changes in place, all drawn from the caller's generator, so a seed and a
// round number repeat the same damage. The head offsets belong to the unmutated image. After a cut
// they may lie past the end, which is why each word write checks the size first.
void Mutate(std::vector<uint8_t>& image, const std::vector<size_t>& heads, std::mt19937& rng) {
    const int count = std::uniform_int_distribution<int>(1, 6)(rng);
    // The empty check is needed after a cut to zero bytes, because the next step would compute
    // image.size() - 1.
    for (int m = 0; m < count && !image.empty(); ++m) {
        switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
            case 0:  // any byte
                image[std::uniform_int_distribution<size_t>(0, image.size() - 1)(rng)] =
                    static_cast<uint8_t>(rng());
                break;
            case 1:    // a head field: distance, length, load address, flags/id/header length
            case 2: {
                const size_t head = heads[std::uniform_int_distribution<size_t>(0, heads.size() - 1)(rng)];
                // Offsets of four words within a section head. The last one holds several byte
                // fields, among them the id at 33 and the header length at 34, so one write can
                // change them together.
                const size_t fields[] = {0, 24, 28, 32};
                const size_t at = head + fields[std::uniform_int_distribution<int>(0, 3)(rng)];
                // The fixed values are zero, small lengths, the two lengths around a 36-byte head,
                // and large ones that would wrap a 32-bit sum. Both random entries are drawn on
                // every pass, whichever is picked, so changing this list shifts the random
                // sequence of all later rounds.
                const uint32_t values[] = {0, 1, 8, 35, 36, 0xFFFFFFFF, 0xFFFFFF00, 0x7FFFFFFF,
                                           static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng() % 4096)};
                if (at + 4 <= image.size()) WriteU32(image, at, values[std::uniform_int_distribution<int>(0, 9)(rng)]);
                break;
            }
            case 3:  // a word of the parts table
                if (heads.size() > 1) {
                    // heads[1] is the parts section, the second one added in BaseImage. Skipping
                    // its 36-byte head, the index 0 to 8 reaches the first 36 bytes of its data.
                    const size_t at = heads[1] + 36 + 4 * std::uniform_int_distribution<size_t>(0, 8)(rng);
                    if (at + 4 <= image.size()) WriteU32(image, at, static_cast<uint32_t>(rng()));
                }
                break;
            case 4:  // cut off
                image.resize(std::uniform_int_distribution<size_t>(0, image.size())(rng));
                break;
            case 5:  // grown
                image.resize(image.size() + std::uniform_int_distribution<size_t>(1, 64)(rng), static_cast<uint8_t>(rng()));
                break;
        }
    }
}

class FirmwareMutationTest : public ::testing::Test {
protected:
    void TearDown() override { ctrlaccess::ResetTransportTable(); }
    platform::machine::ScopedMachineRoot root_;
};

TEST_F(FirmwareMutationTest, ParserHoldsEveryResultInsideTheFile) {
    // One generator runs through all rounds, so a failing round can be repeated only by running
    // the rounds before it as well.
    std::mt19937 rng(0x5EC7);
    const PartIdentity identity{254, 0x6123, 0x0042};
    int parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        auto image = BaseImage(round % 3);
        const auto heads = HeadOffsets(image);
        ASSERT_FALSE(heads.empty());
        Mutate(image, heads, rng);
        // The result is ignored on purpose: most mutations break the checksum, and the call just
        // has to get through any input.
        ImageChecksumValid(image);
        std::vector<FirmwareSection> sections;
        // Refusing a damaged image is a correct outcome. The checks below apply to images that the
        // parser accepts.
        if (ParseSectionChain(image, sections) != 0) continue;
        ++parsed;
        uint64_t previous = 0;
        for (const FirmwareSection& s : sections) {
            // Strictly growing offsets prove that the chain cannot loop back on itself. Starting
            // from 0 also requires the first section to lie after the start of the file.
            ASSERT_GT(s.offset, previous) << "round " << round << ": the chain moves forward";
            previous = s.offset;
            ASSERT_GE(s.headerLength, SECTION_HEAD_SIZE) << "round " << round;
            // The sum is taken in 64 bits so that a mutated offset or length cannot wrap round and
            // pass the comparison.
            ASSERT_LE(static_cast<uint64_t>(s.offset) + s.Extent(), image.size()) << "round " << round;
            ASSERT_LT(s.id, FIRMWARE_SECTION_IDS) << "round " << round;
            if (s.id != PARTS_SECTION_ID) continue;
            std::vector<uint8_t> out;
            if (CompactPartsSection(image, s, identity, out) == 0) {
                ASSERT_GE(out.size(), s.headerLength + 24u) << "round " << round;
            }
        }
    }
    // Without this the test could pass with every image refused, and the checks in the loop would
    // never have run.
    EXPECT_GT(parsed, 100) << "the mutations leave enough images intact to reach the parts table";
}

// The whole update on mutated images with their checksum made valid again.
TEST_F(FirmwareMutationTest, DownloadStaysInsideTheFlashAreas) {
    std::mt19937 rng(0xF1A5);
    FirmwareTarget t;
    t.typeCode = 254;
    t.subtype = 0x6123;
    t.identityWord3 = 0x42;
    t.family = 36;
    t.firmwareFamily = 0;
    t.firmwareBuild = 0x021C0000;
    t.board[BOARD_RECORD_SIZE - 1] = 6;
    // Word 4 of the record is the size of the main area and word 8 its base. Both must agree with
    // the SetMain call below, or good downloads would be answered with a bad address.
    WriteU32Span(t.sel1Record, 4, 0x8000);
    WriteU32Span(t.sel1Record, 8, 0x100000);
    int downloaded = 0;
    for (int round = 0; round < 300; ++round) {
        // Installing again replaces the store, so flash contents, opened areas and the request log
        // of one round do not reach the next.
        ASSERT_EQ(testing::FlashTransport::Install(), 0u);
        auto& store = testing::FlashTransport::Store();
        store.SetMain(0x100000, 0x8000);
        // The controller's own section 13: a 36-byte head and 40 bytes of data, 76 in all. The
        // length goes in word 0, the id in byte 33 and the header length in byte 34.
        std::vector<uint8_t> held = PatternData(76, 0xC0);
        WriteU32(held, 0, 76);
        held[33] = 13;
        held[34] = 36;
        store.held[13] = held;

        auto image = BaseImage(round % 3);
        Mutate(image, HeadOffsets(image), rng);
        if (image.size() >= FIRMWARE_HEADER_SIZE) {
            // Rounds the part after the file header down to whole words before sealing: 103 bytes
            // become 100. With the checksum made valid, the damage gets past that check and
            // reaches the code behind it. Images shorter than the header stay as they are.
            image.resize(FIRMWARE_HEADER_SIZE + (image.size() - FIRMWARE_HEADER_SIZE) / 4 * 4);
            testing::SealChecksum(image);
        }
        testing::WriteImageFile(root_.Path() / "m.bin", image);
        FirmwareFile f;
        ASSERT_TRUE(f.SetPath((root_.Path() / "m.bin").string()));
        ctrlaccess::ResultCode rc = OpenFirmwareFile(t, f);
        if (rc == 0) {
            rc = DownloadFirmware(t, f);
            if (rc == 0) ++downloaded;
        }
        CloseFirmwareFile(t, f);
        // The store gives these three answers when a request leaves the flash areas, carries a
        // block that contradicts itself, or writes to an area not yet opened. Any other refusal is
        // acceptable for a mutated image.
        EXPECT_NE(rc, ctrlaccess::ControllerResult(testing::FLASH_BAD_ADDRESS)) << "round " << round;
        EXPECT_NE(rc, ctrlaccess::ControllerResult(testing::FLASH_BAD_BLOCK)) << "round " << round;
        EXPECT_NE(rc, ctrlaccess::ControllerResult(testing::FLASH_NOT_OPENED)) << "round " << round;
        for (const auto& r : store.requests) ASSERT_LE(r.data.size(), TRANSFER_BUFFER_SIZE) << "round " << round;
    }
    EXPECT_GT(downloaded, 10) << "some mutated images still download";
}

}  // namespace
}  // namespace model
