#pragma once
// Builds firmware image files for the tests, valid or deliberately broken: a 52-byte header
// with the version, checksum variant and correction terms, then a chain of sections. The
// checksum is computed here on its own, not by the code under test.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace model::testing {

struct SectionSpec {
    uint8_t id = 0;
    uint8_t flags = 0;
    uint32_t loadAddress = 0;
    uint8_t headerLength = 36;
    std::vector<uint8_t> data;
};

struct PartSpec {
    uint32_t key = 0;
    std::vector<uint8_t> data;
};

// `n` bytes that differ from section to section (by `seed`) and from offset to offset.
std::vector<uint8_t> PatternData(size_t n, uint8_t seed);

// Section 4 data: the parts table (offsets from the section start) and the parts behind it.
std::vector<uint8_t> PartsData(const std::vector<PartSpec>& parts, uint8_t headerLength = 36);

class FirmwareImageBuilder {
public:
    uint32_t version = 0x02120105;
    uint32_t variant = 3;
    uint32_t correctionA = 0;
    uint32_t correctionB = 0;
    bool useCorrection = false;  // seal with sum + A - B instead of the plain sum
    uint16_t flashWord = 0x0007;
    std::vector<SectionSpec> sections;
    std::vector<uint8_t> trailing;  // bytes after the last section

    FirmwareImageBuilder& Add(uint8_t id, std::vector<uint8_t> data, uint8_t flags = 0, uint32_t loadAddress = 0);
    std::vector<uint8_t> Build() const;

    // File offset of section `index`'s head in the built image.
    size_t SectionOffset(size_t index) const;
};

// The plain word sum of an image (file words from 52 and header words 28 to 51).
uint32_t WordSum(const std::vector<uint8_t>& image);
// Sets the header checksum to the plain sum (after a test changed the image).
void SealChecksum(std::vector<uint8_t>& image);

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at);
void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v);

void WriteImageFile(const std::filesystem::path& path, const std::vector<uint8_t>& image);

// A whole image of version `version` for the default simulated controller (subtype 0x6120,
// identity word 8, board row 0): every section that row requires, its part among them.
std::vector<uint8_t> DefaultControllerImage(uint32_t version);

}  // namespace model::testing
