/*
 * Assembles firmware images byte by byte, with numbers stored low byte first. Build lays down a
 * pattern-filled header of 52 bytes, appends each section's head and data in list order, then the
 * trailing bytes, and writes the checksum last because it covers what was appended. SectionOffset
 * follows the same layout, so a test can find a head in the built image, change it with WriteU32
 * and call SealChecksum to make the plain sum match again.
 */
#include "firmware_image_builder.h"

#include <fstream>
#include <stdexcept>

namespace model::testing {

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> PatternData(size_t n, uint8_t seed) {
    std::vector<uint8_t> d(n);
    // The low byte of i * 7 repeats every 256 bytes; i >> 8 shifts each further block by one, so
    // byte 256 differs from byte 0.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    return d;
}

std::vector<uint8_t> PartsData(const std::vector<PartSpec>& parts, uint8_t headerLength) {
    // One entry more than there are parts; the last stays zero. Two parts give a table of 36
    // bytes, so behind a 36-byte head the first part is placed at 72.
    const size_t table = (parts.size() + 1) * 12;
    std::vector<uint8_t> out(table, 0);
    size_t place = headerLength + table;
    for (size_t i = 0; i < parts.size(); ++i) {
        WriteU32(out, i * 12, parts[i].key);
        WriteU32(out, i * 12 + 4, static_cast<uint32_t>(place));
        WriteU32(out, i * 12 + 8, static_cast<uint32_t>(parts[i].data.size()));
        out.insert(out.end(), parts[i].data.begin(), parts[i].data.end());
        place += parts[i].data.size();
    }
    while (out.size() % 4 != 0) out.push_back(0);
    return out;
}

FirmwareImageBuilder& FirmwareImageBuilder::Add(uint8_t id, std::vector<uint8_t> data, uint8_t flags,
                                                uint32_t loadAddress) {
    SectionSpec s;
    s.id = id;
    s.flags = flags;
    s.loadAddress = loadAddress;
    s.data = std::move(data);
    sections.push_back(std::move(s));
    return *this;
}

size_t FirmwareImageBuilder::SectionOffset(size_t index) const {
    size_t at = 52;
    for (size_t i = 0; i < index; ++i) at += sections[i].headerLength + sections[i].data.size();
    return at;
}

// Bytes 0 to 27 stay out of the sum, so storing the checksum at 24 does not change it. One to
// three bytes at the end that fill no word are not counted.
uint32_t WordSum(const std::vector<uint8_t>& image) {
    uint32_t sum = 0;
    for (size_t at = 52; at + 4 <= image.size(); at += 4) sum += ReadU32(image, at);
    for (size_t at = 28; at < 52; at += 4) sum += ReadU32(image, at);
    return sum;
}

void SealChecksum(std::vector<uint8_t>& image) { WriteU32(image, 24, WordSum(image)); }

std::vector<uint8_t> FirmwareImageBuilder::Build() const {
    std::vector<uint8_t> image = PatternData(52, 0xA5);
    image[12] = static_cast<uint8_t>(flashWord);
    image[13] = static_cast<uint8_t>(flashWord >> 8);
    WriteU32(image, 20, correctionA);
    WriteU32(image, 28, version);
    WriteU32(image, 40, variant);
    WriteU32(image, 48, correctionB);
    for (size_t i = 0; i < sections.size(); ++i) {
        const SectionSpec& s = sections[i];
        std::vector<uint8_t> head = PatternData(s.headerLength, static_cast<uint8_t>(0x40 + i));
        const bool last = i + 1 == sections.size();
        // The distance from this head to the next, 136 for a 36-byte head with 100 data bytes; the
        // last section carries the end mark instead.
        WriteU32(head, 0, last ? 0xFFFFFFFF : static_cast<uint32_t>(s.headerLength + s.data.size()));
        WriteU32(head, 24, static_cast<uint32_t>(s.data.size()));
        WriteU32(head, 28, s.loadAddress);
        head[32] = s.flags;
        head[33] = s.id;
        head[34] = s.headerLength;
        image.insert(image.end(), head.begin(), head.end());
        image.insert(image.end(), s.data.begin(), s.data.end());
    }
    image.insert(image.end(), trailing.begin(), trailing.end());
    const uint32_t sum = WordSum(image);
    // Word 48 is part of the sum, so subtracting correctionB takes it out again; correctionA,
    // which lies outside the sum at 20, is added in its place.
    WriteU32(image, 24, useCorrection ? sum + correctionA - correctionB : sum);
    return image;
}

void WriteImageFile(const std::filesystem::path& path, const std::vector<uint8_t>& image) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> DefaultControllerImage(uint32_t version) {
    constexpr uint32_t kFittingKey = 0x20610008;  // subtype 0x6120, identity word 8
    FirmwareImageBuilder b;
    b.version = version;
    b.Add(1, PatternData(100, 1));
    b.Add(3, PatternData(16, 3));
    // The first key is 0x20600008 and does not fit, so a reader must go on to the second entry to
    // find its part.
    b.Add(4, PartsData({{kFittingKey ^ 0x00010000, PatternData(20, 4)}, {kFittingKey, PatternData(12, 5)}}), 0x03,
          0x2000000);
    b.Add(5, PatternData(24, 6));
    b.Add(8, PatternData(32, 7));
    b.Add(9, PatternData(128, 8));  // the boot section: at least 64 bytes
    b.Add(17, PatternData(8, 9));
    b.Add(21, PatternData(32, 10));
    return b.Build();
}

}  // namespace model::testing
