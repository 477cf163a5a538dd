#pragma once
// Firmware image files: the 52-byte file header, the chain of sections behind it, the image
// checksum and the table of controller-specific parts of section 4.
//
// An image file is outside input. Nothing here trusts it: every distance, length and offset
// is checked against the bytes actually present before it is used, so a corrupt or hostile
// file ends with an error and never reads out of range or loops.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "access/result_code.h"

namespace model {

inline constexpr size_t FIRMWARE_HEADER_SIZE = 52;
inline constexpr size_t SECTION_HEAD_SIZE = 36;
inline constexpr size_t FIRMWARE_SECTION_IDS = 31;  // ids 0 to 30
inline constexpr uint32_t LAST_SECTION_DISTANCE = 0xFFFFFFFF;
inline constexpr size_t FIRMWARE_BLOCK_SIZE = 2048;  // largest data block of one transfer
// Flash addresses end at 0x2FFFFFF; an image larger than this cannot be a firmware image.
inline constexpr size_t FIRMWARE_IMAGE_LIMIT = 32u * 1024 * 1024;

// The section that carries the controller-specific parts, and the addresses it may load to.
inline constexpr uint8_t PARTS_SECTION_ID = 4;
inline constexpr uint32_t PARTS_LOAD_FIRST = 0x2000000;
inline constexpr uint32_t PARTS_LOAD_LAST = 0x2FFFFFF;

// Offsets of the file header fields the library uses; every other byte is the firmware's
// and passes unchanged wherever the header is copied. Bytes 20 to 23, correction term A in a
// file, are taken one by one in the header written to the flash.
namespace image_header {
inline constexpr size_t kWord0 = 0;  // u16, into the boot section's trailer
inline constexpr size_t kWord4 = 4;  // u32, into the trailer; bit 22 the info flag in the flash
inline constexpr uint32_t kInfoFlagBit = 1u << 22;
inline constexpr size_t kWord8 = 8;       // u16, into the trailer
inline constexpr size_t kFlashWord = 12;  // u16, bit 0 cleared when written to the flash
inline constexpr size_t kFlashByte18 = 18;
inline constexpr size_t kCorrectionA = 20;  // u32
inline constexpr size_t kFlashByte20 = 20;  // into the trailer
inline constexpr size_t kFlashByte21 = 21;  // 255 in a header the download writes
inline constexpr size_t kFlashByte22 = 22;
inline constexpr size_t kFlashByte23 = 23;      // into the trailer
inline constexpr size_t kChecksum = 24;         // u32
inline constexpr size_t kVersion = 28;          // u32: byte 3 major, 2 minor, 1 sub-version, 0 build
inline constexpr size_t kSecondAreaSize = 36;   // u32, in the header copy of the second area
inline constexpr size_t kVariant = 40;          // u32: below 3 the corrected checksum is allowed
inline constexpr size_t kSecondAreaMagic = 44;  // u32 SECOND_AREA_MAGIC, in the header copy of the second area
inline constexpr size_t kCorrectionB = 48;      // u32
inline constexpr size_t kSummedFrom = 28;       // header words 28 to 51 count in the checksum
// The build number the update question shows; from variant 3 on kFlashByte18 is its high byte.
inline constexpr size_t kBuildNumber = 7;
}  // namespace image_header

// Offsets in a section head.
namespace section_head {
inline constexpr size_t kDistance = 0;  // to the next head; LAST_SECTION_DISTANCE ends the chain
inline constexpr size_t kLength = 24;   // data length of the last section
inline constexpr size_t kLoadAddress = 28;
inline constexpr size_t kFlags = 32;  // bit 1 cleared on the downloaded parts section
inline constexpr size_t kId = 33;
inline constexpr size_t kHeaderLength = 34;  // offset of the data from the section start
}  // namespace section_head

struct FirmwareHeader {
    std::array<uint8_t, FIRMWARE_HEADER_SIZE> bytes{};

    uint16_t FlashWord() const;
    uint32_t CorrectionA() const;
    uint32_t Checksum() const;
    uint32_t Version() const;
    uint32_t Variant() const;
    uint32_t CorrectionB() const;

    // The version word in its parts, and the low 24 bits the version rules compare.
    uint8_t Major() const { return static_cast<uint8_t>(Version() >> 24); }
    uint8_t Minor() const { return static_cast<uint8_t>(Version() >> 16); }
    uint8_t SubVersion() const { return static_cast<uint8_t>(Version() >> 8); }
    uint8_t BuildNumber() const { return static_cast<uint8_t>(Version()); }
    uint32_t Version24() const { return Version() & 0xFFFFFF; }

    // The first 52 bytes of an image; false when it is shorter.
    [[nodiscard]] bool Load(std::span<const uint8_t> image);
};

// One section of the chain, with every number already checked against the file.
struct FirmwareSection {
    uint32_t offset = 0;        // file offset of its head
    uint32_t distance = 0;      // as in the file
    uint32_t headerLength = 0;  // at least SECTION_HEAD_SIZE
    uint32_t dataLength = 0;
    uint32_t loadAddress = 0;
    uint8_t flags = 0;
    uint8_t id = 0;

    bool Last() const { return distance == LAST_SECTION_DISTANCE; }
    // Bytes the section takes in the flash: head and data.
    uint32_t Extent() const { return headerLength + dataLength; }
    uint32_t DataOffset() const { return offset + headerLength; }
};

// Walks the chain from offset 52. ABS_FILE_IO when a head or its data does not lie inside
// the image, when a distance does not move past the section's own head, when a header
// length is shorter than the head or longer than the distance, when a section id comes
// twice, or when the last section's length leaves data behind it (more than the padding to a
// whole word); ABS_COMPONENT_MISSING for a section id above 30. `reason` says which, in
// words a user can act on (empty on success).
[[nodiscard]] ctrlaccess::ResultCode ParseSectionChain(std::span<const uint8_t> image,
                                                       std::vector<FirmwareSection>& sections, std::string& reason);
[[nodiscard]] ctrlaccess::ResultCode ParseSectionChain(std::span<const uint8_t> image,
                                                       std::vector<FirmwareSection>& sections);

// CController::Checksum's kinds.
inline constexpr int CHECKSUM_BYTE_SUM = 1;
inline constexpr int CHECKSUM_WORD_SUM = 2;  // little-endian u32 words; a partial last word is left out
inline constexpr int CHECKSUM_BYTE_XOR = 3;
uint32_t Checksum(std::span<const uint8_t> data, int kind);

// The 32-bit sum the header's checksum is compared with: the words of the file from offset
// 52 to its end plus the header words from 28 to 51.
uint32_t ImageWordSum(std::span<const uint8_t> image);

// True when the image's checksum holds: the file length after the header is a multiple of 4
// and the word sum equals the header checksum, or, with a variant below 3, the sum plus
// correction term A minus term B does.
bool ImageChecksumValid(std::span<const uint8_t> image);

// An entry of the parts table at the start of section 4's data.
struct ControllerPart {
    uint32_t key = 0;
    uint32_t offset = 0;  // from the section start
    uint32_t length = 0;
};

// What decides whether a part fits a controller.
struct PartIdentity {
    uint8_t typeCode = 0;
    uint16_t subtype = 0;
    uint16_t identityWord3 = 0;
};

bool PartFits(uint32_t key, const PartIdentity& identity);

// Reads the parts table of a section up to its end entry (key 0). The table must end inside
// the section's data, and every part must lie inside the section's data; else ABS_FILE_IO.
[[nodiscard]] ctrlaccess::ResultCode ReadPartsTable(std::span<const uint8_t> image, const FirmwareSection& section,
                                                    std::vector<ControllerPart>& parts);

// The parts section as it goes to a controller: its head with flag bit 1 cleared and its
// length words set to the new size, then a table of only the fitting parts (offsets from the
// section start, an end entry last) and their data, each part padded to a multiple of 4.
// ABS_COMPONENT_MISSING when no part fits; the table errors of ReadPartsTable.
[[nodiscard]] ctrlaccess::ResultCode CompactPartsSection(std::span<const uint8_t> image, const FirmwareSection& section,
                                                         const PartIdentity& identity, std::vector<uint8_t>& out);

}  // namespace model
