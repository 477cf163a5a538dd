#pragma once
// Valid firmware images and seeded random mutations of them, for the tests that feed image
// files (outside input) to the parser and to a whole download.

#include <random>
#include <vector>

#include "firmware_image_builder.h"
#include "model/firmware/firmware_update.h"

namespace model::testing {

// The key of the part that fits the controller the images are built for.
inline constexpr uint32_t kMutationFittingKey = 0x23610042;

// One of three valid images (`variant` 0 to 2); its parts section holds a part of another
// controller and one under `fittingKey`.
inline std::vector<uint8_t> BaseImage(int variant, uint32_t fittingKey = kMutationFittingKey) {
    FirmwareImageBuilder b;
    b.version = 0x021C0000;
    b.Add(1, PatternData(64 + 16 * static_cast<size_t>(variant), 1));
    b.Add(4, PartsData({{fittingKey ^ 0x00030000, PatternData(12, 2)}, {fittingKey, PatternData(20, 3)}}), 0x03,
          0x2000000);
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
inline std::vector<size_t> HeadOffsets(const std::vector<uint8_t>& image) {
    std::vector<FirmwareSection> sections;
    std::vector<size_t> out;
    if (ParseSectionChain(image, sections) == 0)
        for (const FirmwareSection& s : sections) out.push_back(s.offset);
    return out;
}

inline void Mutate(std::vector<uint8_t>& image, const std::vector<size_t>& heads, std::mt19937& rng) {
    const int count = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int m = 0; m < count && !image.empty(); ++m) {
        switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
            case 0:  // any byte
                image[std::uniform_int_distribution<size_t>(0, image.size() - 1)(rng)] = static_cast<uint8_t>(rng());
                break;
            case 1:  // a head field: distance, length, load address, flags/id/header length
            case 2: {
                const size_t head = heads[std::uniform_int_distribution<size_t>(0, heads.size() - 1)(rng)];
                const size_t fields[] = {0, 24, 28, 32};
                const size_t at = head + fields[std::uniform_int_distribution<int>(0, 3)(rng)];
                const uint32_t values[] = {0,
                                           1,
                                           8,
                                           35,
                                           36,
                                           0xFFFFFFFF,
                                           0xFFFFFF00,
                                           0x7FFFFFFF,
                                           static_cast<uint32_t>(rng()),
                                           static_cast<uint32_t>(rng() % 4096)};
                if (at + 4 <= image.size()) WriteU32(image, at, values[std::uniform_int_distribution<int>(0, 9)(rng)]);
                break;
            }
            case 3:  // a word of the parts table
                if (heads.size() > 1) {
                    const size_t at = heads[1] + 36 + 4 * std::uniform_int_distribution<size_t>(0, 8)(rng);
                    if (at + 4 <= image.size()) WriteU32(image, at, static_cast<uint32_t>(rng()));
                }
                break;
            case 4:  // cut off
                image.resize(std::uniform_int_distribution<size_t>(0, image.size())(rng));
                break;
            case 5:  // grown
                image.resize(image.size() + std::uniform_int_distribution<size_t>(1, 64)(rng),
                             static_cast<uint8_t>(rng()));
                break;
            case 6: {  // a section id given to another section too
                const size_t from = heads[std::uniform_int_distribution<size_t>(0, heads.size() - 1)(rng)];
                const size_t to = heads[std::uniform_int_distribution<size_t>(0, heads.size() - 1)(rng)];
                if (from + 33 < image.size() && to + 33 < image.size()) image[to + 33] = image[from + 33];
                break;
            }
        }
    }
}

}  // namespace model::testing
