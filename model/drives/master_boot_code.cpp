// The host drive's master boot code: a small boot program of our own that tells the user
// the drive is not bootable, written over sector 0 with the partition table kept.
#include <algorithm>
#include <array>
#include <string_view>

#include "access/byte_order.h"
#include "access/direct_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/host_drive.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

constexpr uint32_t kMarkerWord = 0x10000000;
constexpr uint32_t kFallbackWord = 0x1A3E4B57;

// Real-mode code loaded at 0x7C00: set up the stack, print the text through the video
// BIOS, halt.
constexpr std::array<uint8_t, 28> kProgram = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 0x7C00
    0xFB,              // sti
    0x8E, 0xD8,        // mov ds, ax
    0xBE, 0x1C, 0x7C,  // mov si, text
    0xAC,              // next: lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x06,        // jz halt
    0xB4, 0x0E,        // mov ah, 0x0E
    0xCD, 0x10,        // int 0x10
    0xEB, 0xF5,        // jmp next
    0xF4,              // halt: hlt
    0xEB, 0xFE,        // jmp halt
};
constexpr std::string_view kText = "This host drive is not bootable.\r\n";

constexpr std::array<uint8_t, BOOT_CODE_SIZE> MakeBootCode() {
    std::array<uint8_t, BOOT_CODE_SIZE> code{};
    size_t at = 0;
    for (const uint8_t b : kProgram) code[at++] = b;
    for (const char ch : kText) code[at++] = static_cast<uint8_t>(ch);
    return code;
}
constexpr std::array<uint8_t, BOOT_CODE_SIZE> kBootCode = MakeBootCode();
static_assert(kProgram.size() + kText.size() + 1 < BOOT_MARKER_LOWEST_AT, "the marker words must stay free");

}  // namespace

std::span<const uint8_t, BOOT_CODE_SIZE> MasterBootCode() { return kBootCode; }

void ApplyBootChecksumRule(std::span<uint8_t, SECTOR_SIZE> sector) {
    uint32_t sum = 0;
    for (size_t at = 0; at < SECTOR_SIZE; at += sizeof(uint32_t)) sum += ctrlaccess::GetU32(sector, at);
    if (static_cast<uint32_t>(0u - sum) >= kMarkerWord) return;
    for (size_t at = BOOT_MARKER_HIGHEST_AT + sizeof(uint32_t); at > BOOT_MARKER_LOWEST_AT;) {
        at -= sizeof(uint32_t);
        if (ctrlaccess::GetU32(sector, at) == 0) {
            ctrlaccess::PutU32(sector, at, kMarkerWord);
            return;
        }
    }
    ctrlaccess::PutU32(sector, BOOT_FALLBACK_AT, kFallbackWord);
}

bool CHostDrive::WriteMasterBootCode() {
    HostDriveSector block;
    status = ReadHostDriveSector(WireNumber(controllerNumber), static_cast<uint16_t>(number), 0, block);
    if (status != RESULT_OK) return false;
    const std::span<uint8_t, SECTOR_SIZE> sector = block.Sector();
    std::copy(kBootCode.begin(), kBootCode.end(), sector.begin());
    ctrlaccess::PutU16(sector, BOOT_WORD_AT, MASTER_BOOT_WORD);
    ApplyBootChecksumRule(sector);
    status = ctrlaccess::WriteHostDriveBlocks(block.record);
    return status == RESULT_OK;
}

}  // namespace model
