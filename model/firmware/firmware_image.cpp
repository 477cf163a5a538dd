/*
 * Turns the raw bytes of a firmware image into checked sections and prepares the parts section for
 * one controller. The chain parser comes first: the parts functions rely on the offsets and
 * lengths it has verified, and must be given the same image it walked. Reading the parts table
 * then checks each entry against its section, and compaction copies the fitting parts into a new,
 * smaller section. The checksum functions stand apart and need no parsed chain. Nothing is kept
 * between calls; results go to the caller's vectors.
 */
#include "model/firmware/firmware_image.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <utility>

#include "access/byte_order.h"
#include "model/abs_codes.h"

namespace model {

using ctrlaccess::GetU16;
using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::ResultCode;

uint16_t FirmwareHeader::FlashWord() const { return GetU16(bytes, image_header::kFlashWord); }
uint32_t FirmwareHeader::CorrectionA() const { return GetU32(bytes, image_header::kCorrectionA); }
uint32_t FirmwareHeader::Checksum() const { return GetU32(bytes, image_header::kChecksum); }
uint32_t FirmwareHeader::Version() const { return GetU32(bytes, image_header::kVersion); }
uint32_t FirmwareHeader::Variant() const { return GetU32(bytes, image_header::kVariant); }
uint32_t FirmwareHeader::CorrectionB() const { return GetU32(bytes, image_header::kCorrectionB); }

// Takes a copy, so the header stays valid after the image is gone. A short image leaves the
// earlier bytes in place.
bool FirmwareHeader::Load(std::span<const uint8_t> image) {
    if (image.size() < FIRMWARE_HEADER_SIZE) return false;
    std::copy_n(image.begin(), FIRMWARE_HEADER_SIZE, bytes.begin());
    return true;
}

namespace {

std::string At(uint64_t offset) { return " (section at offset " + std::to_string(offset) + ")"; }

}  // namespace

ResultCode ParseSectionChain(std::span<const uint8_t> image, std::vector<FirmwareSection>& sections,
                             std::string& reason) {
    sections.clear();
    reason.clear();
    // Each refusal empties the list, so a caller never sees the sections parsed before the bad
    // one.
    auto refuse = [&](uint16_t code, std::string why) {
        sections.clear();
        reason = std::move(why);
        return AbsResult(code);
    };
    // 64-bit positions: no sum of file words can wrap around and point back into the file.
    const uint64_t size = image.size();
    uint64_t at = FIRMWARE_HEADER_SIZE;
    std::bitset<FIRMWARE_SECTION_IDS> seen;
    for (;;) {
        if (at + SECTION_HEAD_SIZE > size) return refuse(ABS_FILE_IO, "the file ends inside a section head" + At(at));
        const auto head = image.subspan(static_cast<size_t>(at), SECTION_HEAD_SIZE);
        FirmwareSection s;
        // The narrowing keeps the value for images within FIRMWARE_IMAGE_LIMIT, which lies far
        // below 4 GiB.
        s.offset = static_cast<uint32_t>(at);
        s.distance = GetU32(head, section_head::kDistance);
        // A single byte, so a section header is at most 255 bytes long.
        s.headerLength = head[section_head::kHeaderLength];
        s.loadAddress = GetU32(head, section_head::kLoadAddress);
        s.flags = head[section_head::kFlags];
        s.id = head[section_head::kId];
        const std::string id = "section " + std::to_string(s.id);
        // Must come before the bitset is asked, because test and set throw for a position out of
        // range.
        if (s.id >= FIRMWARE_SECTION_IDS) return refuse(ABS_COMPONENT_MISSING, id + " is no section id" + At(at));
        // A second section of one id would go to the flash beside the first, or over it.
        if (seen.test(s.id)) return refuse(ABS_FILE_IO, id + " comes twice" + At(at));
        seen.set(s.id);
        if (s.headerLength < SECTION_HEAD_SIZE)
            return refuse(ABS_FILE_IO, id + " has a header shorter than its head" + At(at));
        // The last section's distance word holds the end marker, so its data length has to come
        // from the length word instead.
        if (s.Last()) {
            s.dataLength = GetU32(head, section_head::kLength);
            const uint64_t dataAt = at + s.headerLength;
            if (dataAt + s.dataLength > size)
                return refuse(ABS_FILE_IO, id + " runs past the end of the file" + At(at));
            // The last section's data is the rest of the file, padded at most to a whole word:
            // bytes beyond its length would be summed and never downloaded.
            const uint64_t rest = size - dataAt;
            // The check above keeps this subtraction from going below zero. With 1001 bytes
            // claimed, a rest of 1004 passes as padding and 1005 is refused.
            if (rest - s.dataLength >= 4)
                return refuse(ABS_FILE_IO, id + " claims " + std::to_string(s.dataLength) +
                                               " bytes of data, the file holds " + std::to_string(rest) + At(at));
            sections.push_back(s);
            return ctrlaccess::RESULT_OK;
        }
        // The distance covers the head and the data; the next head must be in the file too.
        // A distance of at least the header length (itself at least a head) always moves on.
        if (s.distance < s.headerLength) return refuse(ABS_FILE_IO, id + " ends inside its own header" + At(at));
        // With a head at 52 and a distance of 100, the next head takes bytes 152 to 187, so the
        // file needs at least 188 bytes.
        if (at + s.distance + SECTION_HEAD_SIZE > size)
            return refuse(ABS_FILE_IO, id + " points past the end of the file" + At(at));
        // The length word of such a section is not read: distance 100 with a 36-byte header means
        // 64 bytes of data.
        s.dataLength = s.distance - s.headerLength;
        sections.push_back(s);
        at += s.distance;
    }
}

ResultCode ParseSectionChain(std::span<const uint8_t> image, std::vector<FirmwareSection>& sections) {
    std::string reason;
    return ParseSectionChain(image, sections, reason);
}

// Sums wrap modulo 2^32. The bytes 1, 2, 3, 4 give 10 as a byte sum, 0x04030201 as a word sum and
// 4 as an XOR. Empty data and an unknown kind both give 0.
uint32_t Checksum(std::span<const uint8_t> data, int kind) {
    uint32_t value = 0;
    switch (kind) {
        case CHECKSUM_BYTE_SUM:
            for (uint8_t b : data) value += b;
            break;
        case CHECKSUM_WORD_SUM:
            for (size_t i = 0; i + 4 <= data.size(); i += 4) value += GetU32(data, i);
            break;
        case CHECKSUM_BYTE_XOR:
            for (uint8_t b : data) value ^= b;
            break;
        default: break;
    }
    return value;
}

uint32_t ImageWordSum(std::span<const uint8_t> image) {
    // This 0 cannot be told from a real sum, so ImageChecksumValid tests the length itself first.
    if (image.size() < FIRMWARE_HEADER_SIZE) return 0;
    // The header words before offset 28 stay out, among them the stored checksum, which could not
    // otherwise be compared with the sum, and correction term A. Term B at 48 is counted.
    return Checksum(image.subspan(FIRMWARE_HEADER_SIZE), CHECKSUM_WORD_SUM) +
           Checksum(image.subspan(image_header::kSummedFrom, FIRMWARE_HEADER_SIZE - image_header::kSummedFrom),
                    CHECKSUM_WORD_SUM);
}

bool ImageChecksumValid(std::span<const uint8_t> image) {
    FirmwareHeader header;
    if (!header.Load(image)) return false;
    // The sum is taken over whole words; trailing bytes would be left out of it unseen.
    if ((image.size() - FIRMWARE_HEADER_SIZE) % 4 != 0) return false;
    const uint32_t sum = ImageWordSum(image);
    if (sum == header.Checksum()) return true;
    // Subtracting B takes its word back out of the sum and A goes in instead: sum 1000, A 5 and B
    // 20 must match a stored 985. Unsigned arithmetic lets the steps wrap without harm.
    return header.Variant() < 3 && sum + header.CorrectionA() - header.CorrectionB() == header.Checksum();
}

bool PartFits(uint32_t key, const PartIdentity& identity) {
    // The low half of the key must match for every type; the high half is read in one of two ways
    // below.
    if ((key & 0xFFFF) != identity.identityWord3) return false;
    if (identity.typeCode == 253 || identity.typeCode == 254) {
        // The two upper bytes are swapped: key 0x1234ABCD stands for subtype 0x3412.
        const uint16_t keySubtype = static_cast<uint16_t>(((key >> 16) & 0xFF) << 8 | (key >> 24));
        return keySubtype == identity.subtype;
    }
    // The top 12 bits hold the type code plus 16, and bits 16 to 19 are ignored: key 0x07601234
    // gives 0x076, which is 118, so type 102.
    return static_cast<uint8_t>((key >> 20) - 16) == identity.typeCode;
}

namespace {
// Three 32-bit words: key, offset and length.
constexpr size_t kPartEntrySize = 12;
}

// On an error the list may still hold the entries read before the bad one.
ResultCode ReadPartsTable(std::span<const uint8_t> image, const FirmwareSection& section,
                          std::vector<ControllerPart>& parts) {
    parts.clear();
    // Added in 64 bits, so a large data length cannot wrap past the check.
    const uint64_t dataEnd = static_cast<uint64_t>(section.DataOffset()) + section.dataLength;
    if (dataEnd > image.size()) return AbsResult(ABS_FILE_IO);
    const auto data = image.subspan(section.DataOffset(), section.dataLength);
    for (size_t at = 0;; at += kPartEntrySize) {
        // The end entry must come before the section's data runs out.
        if (at + kPartEntrySize > data.size()) return AbsResult(ABS_FILE_IO);
        ControllerPart p{GetU32(data, at), GetU32(data, at + 4), GetU32(data, at + 8)};
        // The end entry's offset and length are not looked at.
        if (p.key == 0) return ctrlaccess::RESULT_OK;
        const uint64_t end = static_cast<uint64_t>(p.offset) + p.length;
        // Offsets count from the section's head, not from its data. With a 36-byte header and 100
        // bytes of data a part may start at 36 at the earliest and must end by 136.
        if (p.offset < section.headerLength || end > section.Extent()) return AbsResult(ABS_FILE_IO);
        parts.push_back(p);
    }
}

// The output is first written after all checks have passed, so an error leaves it unchanged. When
// several parts fit, all are kept in table order.
ResultCode CompactPartsSection(std::span<const uint8_t> image, const FirmwareSection& section,
                               const PartIdentity& identity, std::vector<uint8_t>& out) {
    std::vector<ControllerPart> parts;
    if (const ResultCode rc = ReadPartsTable(image, section, parts); rc != ctrlaccess::RESULT_OK) return rc;
    std::vector<ControllerPart> fitting;
    for (const ControllerPart& p : parts)
        if (PartFits(p.key, identity)) fitting.push_back(p);
    if (fitting.empty()) return AbsResult(ABS_COMPONENT_MISSING);

    // One entry more than there are parts, for the end entry.
    const size_t tableSize = (fitting.size() + 1) * kPartEntrySize;
    size_t dataLength = tableSize;
    // Rounds up to whole words, so a part of 5 bytes takes 8.
    for (const ControllerPart& p : fitting) dataLength += (static_cast<size_t>(p.length) + 3) & ~size_t{3};

    // The zero fill supplies the end entry and the padding behind each part; neither is written
    // later.
    out.assign(section.headerLength + dataLength, 0);
    std::copy_n(image.begin() + section.offset, section.headerLength, out.begin());
    out[section_head::kFlags] = static_cast<uint8_t>(section.flags & ~0x02);
    PutU32(out, section_head::kLength, static_cast<uint32_t>(dataLength));
    // The last section keeps its end marker here; a real distance would make the chain seem to go
    // on.
    if (!section.Last()) PutU32(out, section_head::kDistance, static_cast<uint32_t>(section.headerLength + dataLength));

    size_t entry = section.headerLength;
    // The first part goes right behind the table. With a 36-byte header and parts of 5 and 8 bytes
    // the table takes 36 bytes, the parts land at 72 and 80, and the section ends at 88.
    size_t place = section.headerLength + tableSize;
    for (const ControllerPart& p : fitting) {
        PutU32(out, entry, p.key);
        PutU32(out, entry + 4, static_cast<uint32_t>(place));
        PutU32(out, entry + 8, p.length);
        // Reads from the part's old offset, while the new table entry holds its new place.
        std::copy_n(image.begin() + section.offset + p.offset, p.length, out.begin() + static_cast<long>(place));
        entry += kPartEntrySize;
        place += (static_cast<size_t>(p.length) + 3) & ~size_t{3};
    }
    return ctrlaccess::RESULT_OK;
}

}  // namespace model
