#pragma once
// A controller's flash as its firmware sees it during an update: a sparse byte store by
// flash address (erased bytes read 0xFF), the areas opened for writing, the sections the
// controller holds for read-back by id, the image an older build loads through the flash
// handle before it programs it, the second store written through the flash handle, and the
// flash access handle while access is open.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// Firmware statuses of the flash requests (info = the offending word).
inline constexpr uint16_t FW_FLASH_BAD_BLOCK = 0x0F03;    // block length words, flag or byte sum wrong
inline constexpr uint16_t FW_FLASH_NOT_OPENED = 0x0F04;   // write to an area not opened
inline constexpr uint16_t FW_FLASH_BAD_HANDLE = 0x0F05;   // no flash access open, or another handle
inline constexpr uint16_t FW_FLASH_NO_SECTION = 0x0F02;   // read-back of a section not held
inline constexpr uint16_t FW_FLASH_BAD_ADDRESS = 0x0F01;  // outside the flash
inline constexpr uint16_t FW_FLASH_NOT_LOADED = 0x0F06;   // program with no image loaded

// Builds up to this one take the image through the flash handle (0x46) and program the main
// area from it (0x47, 0x4F); later builds write the areas themselves (0x41).
inline constexpr uint32_t FLASH_LOAD_THROUGH_HANDLE_BUILD = 0x130000;
bool LoadsThroughHandle(uint32_t firmwareBuild);

struct FlashStore {
    // Largest flash address + 1 the store accepts; keeps a bad offset from growing it.
    static constexpr uint64_t kFlashLimit = 64ull << 20;
    // Bytes written to the flash, and the second store's length, at most: the store is kept
    // in the machine file, which must stay within what its reader takes (both full take
    // about 3 MB of text).
    static constexpr size_t kStoredLimit = 1u << 20;
    static constexpr size_t kSecondStoreLimit = 256u << 10;

    std::map<uint32_t, uint8_t> bytes;              // written bytes by flash address
    std::map<uint32_t, std::vector<uint8_t>> held;  // section id -> head and data
    std::vector<uint8_t> secondStore;               // written through the flash handle
    // Image loaded through the flash handle by an older build, by offset in the main area;
    // a program copies it there. Dropped when access closes.
    std::map<uint32_t, uint8_t> loaded;
    // The open access has programmed its image: further handle writes go to the second store.
    bool accessProgrammed = false;
    bool areaOpen[3] = {false, false, false};  // areas 1 and 2
    std::optional<int32_t> handle;             // open flash access
    int32_t nextHandle = 1;
    uint32_t programmed = 0;  // successful program requests
    // Row of the section flag tables the board record names (its last byte); 0 is the row
    // of a board that keeps no section of its own.
    uint8_t boardRow = 0;
    // The flash layout the update reads from the selector records (0x4E) and the board
    // record: the main area's size and base (selector 1, bytes 4 and 8), a nonzero word when
    // there is a second store (selector 1, byte 12), the second area's base (selector 2,
    // byte 8) and its size in KB (board record, byte 108).
    uint32_t mainSize = 0x80000;
    uint32_t mainBase = 0;
    uint32_t secondStoreWord = 0;
    uint32_t secondBase = 0x100000;
    uint32_t extensionKb = 0;
    // A write fault for tests: the write (0x41, 0x46) that brings the countdown to 0 is
    // refused with `failStatus` and not carried out.
    uint32_t failWriteIn = 0;
    uint16_t failStatus = FW_FLASH_BAD_ADDRESS;
    // A read fault for tests: the read (0x40, 0x42) that brings the countdown to 0 answers
    // its data with a byte sum one too high, as a controller whose transfer went wrong.
    uint32_t badSumReadIn = 0;

    // True when nothing differs from a controller's flash as it comes (nothing to keep).
    bool Fresh() const;
    bool operator==(const FlashStore&) const = default;

    uint8_t At(uint32_t address) const;
    void Write(uint32_t address, std::span<const uint8_t> data);
    std::vector<uint8_t> Read(uint32_t address, size_t n) const;

    // Whether `n` more bytes still fit the written flash and the loaded image together
    // (both go into the machine file, and a program moves one into the other).
    bool RoomFor(size_t n) const { return bytes.size() + loaded.size() + n <= kStoredLimit; }
    // Copies the loaded image into the main area; false (nothing written) when a loaded
    // byte lies outside the area.
    bool ProgramLoaded();
    // Ends flash access: the handle, the opened areas and the loaded image go.
    void EndAccess();
};

uint32_t FlashByteSum(std::span<const uint8_t> data);

}  // namespace sim
