#pragma once
// The firmware update of a controller: flash access, transfer blocks, and the three steps
// the consoles call in order, OpenFirmwareFile, DownloadFirmware and CloseFirmwareFile.
// CController's methods of the same names call these with the controller's fields and keep
// the result as the controller's status.
//
// Transfer block (a 43-byte head, the data, a spare byte):
//   u32 0 total length = data length + 44 | u32 4 = 1 | u32 8 = driverWord | u32 12 = 43
//   u32 16 section id (read-back blocks) | u32 24 area selector or flash handle
//   u32 28 flash offset | u32 32 data length | u32 36 byte sum of the data | byte 40 = 1
// A 44-byte flash access record is the same head with no data, the flash handle at 24.

#include <array>
#include <cstdint>
#include <span>

#include "access/result_code.h"
#include "model/controller/firmware_builds.h"
#include "model/firmware/firmware_file.h"
#include "model/firmware/firmware_target.h"

namespace model {

// The head of a transfer block and of a flash access record, as laid out above.
struct TransferBlock {
    static constexpr size_t kTotalLengthAt = 0;
    static constexpr size_t kOneAt = 4;
    static constexpr size_t kDriverWordAt = 8;
    static constexpr size_t kDataOffsetAt = 12;
    static constexpr size_t kSectionIdAt = 16;
    static constexpr size_t kSelectorAt = 24;  // the area selector or the flash handle
    static constexpr size_t kOffsetAt = 28;
    static constexpr size_t kLengthAt = 32;
    static constexpr size_t kSumAt = 36;
    static constexpr size_t kFlagAt = 40;
};

// The last bytes of the boot section, patched from the header written to the flash before
// the section goes: 2, 1, header bytes 23 and 20, u32 0x30000008, u32 header u16 0 | header
// u32 4 << 16, u16 the type code >> 4, u16 header u16 8, u32 at 20 the section's end less
// the start of the sections moved to the main area's end.
struct BootTrailer {
    static constexpr size_t kSize = 28;
    static constexpr size_t kTwoAt = 0;
    static constexpr size_t kOneAt = 1;
    static constexpr size_t kHeaderByte23At = 2;
    static constexpr size_t kHeaderByte20At = 3;
    static constexpr size_t kTagAt = 4;
    static constexpr uint32_t kTag = 0x30000008;
    static constexpr size_t kHeaderWordsAt = 8;
    static constexpr size_t kTypeCodeAt = 12;
    static constexpr size_t kHeaderWord8At = 14;
    static constexpr size_t kEndOffsetAt = 20;
};

inline constexpr size_t FLASH_RECORD_SIZE = 44;
using FlashRecord = std::array<uint8_t, FLASH_RECORD_SIZE>;

// Firmware status with which the controller asks for the flash state to be read again
// with parameter -1.
inline constexpr uint16_t FLASH_STATE_RETRY_STATUS = 0xFFF8;
// Marks the header copy in the second area.
inline constexpr uint32_t SECOND_AREA_MAGIC = 0xB6BCAFFF;

// Kinds of CController::SendFirmwareBlock.
enum class BlockKind : uint8_t {
    ReadFlash = 0,         // data read at a flash address, checked by its byte sum
    ReadSection = 1,       // data of a section the controller holds, by id; checked likewise
    Write = 2,             // write at an area offset
    OpenArea = 3,          // open an area for writing
    WriteSecondStore = 4,  // write to the second store
};

// The 44-byte record of the flash access requests.
FlashRecord MakeFlashRecord(uint32_t driverWord, int32_t handle);

// One transfer block. `selector` is the section id for ReadSection, the area (1 or 2) for
// Write and OpenArea, the flash handle for WriteSecondStore; for Write on builds up to
// 0x130000 the block carries the file's flash handle instead of the area. Reads fill `data`;
// at most FIRMWARE_BLOCK_SIZE bytes a block.
[[nodiscard]] ctrlaccess::ResultCode SendFirmwareBlock(const FirmwareTarget& target, FirmwareFile& file, BlockKind kind,
                                                       uint32_t offset, std::span<uint8_t> data, uint32_t selector);

[[nodiscard]] ctrlaccess::ResultCode OpenFlashAccess(const FirmwareTarget& target, int32_t& handle);
[[nodiscard]] ctrlaccess::ResultCode CloseFlashAccess(const FirmwareTarget& target, int32_t handle);
// Programs the flash from the image the controller holds; when that fails with a firmware
// status and a record is given, the record is sent instead.
[[nodiscard]] ctrlaccess::ResultCode ProgramFlash(const FirmwareTarget& target, int32_t handle,
                                                  const FlashRecord* record);

// Chooses the section flags, reads and checks the image, reads back the section the
// controller keeps, lays the sections out in the flash areas and opens flash access (local
// controllers); on builds up to 0x130000 the download runs here too. The file is read and
// its checksum and section chain checked before any request is sent, and every layout check
// (space, required sections, fitting parts) comes before anything is written to the flash.
[[nodiscard]] ctrlaccess::ResultCode OpenFirmwareFile(const FirmwareTarget& target, FirmwareFile& file);

// Writes the image laid out at open (or programs the flash from it on the older builds),
// then the second store when the controller has one. A failed write puts the flash header
// read at the start back and returns the first error.
[[nodiscard]] ctrlaccess::ResultCode DownloadFirmware(const FirmwareTarget& target, FirmwareFile& file);

// Releases flash access and the image. The image is let go and the handle forgotten
// whatever the controller answers; the result is that of the release of flash access.
[[nodiscard]] ctrlaccess::ResultCode CloseFirmwareFile(const FirmwareTarget& target, FirmwareFile& file);

// The flash header the download writes: the one read from the controller with the file's
// fields put in.
FirmwareHeader MakeFlashHeader(const FirmwareHeader& current, const FirmwareHeader& file, uint8_t infoFlag);

}  // namespace model
