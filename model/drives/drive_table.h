#pragma once
// DriveTable: the controller's table of drive numbers, a 16-byte head and 256 entries of 12
// bytes indexed by drive number. The scan reads it to tell which logical drives head an
// array drive and which carry host drives. Entry 255 is never filled by the controller: the
// scan uses it for the second and later members of a RAID-1 chain.

#include <array>
#include <cstddef>
#include <cstdint>

#include "access/result_code.h"
#include "model/byte_record.h"
#include "model/controller/firmware_builds.h"

namespace model {

inline constexpr size_t DRIVE_TABLE_HEAD_SIZE = 16;
inline constexpr size_t DRIVE_TABLE_ENTRY_SIZE = 12;
inline constexpr size_t DRIVE_TABLE_ENTRIES = 256;
inline constexpr size_t DRIVE_TABLE_SIZE = DRIVE_TABLE_HEAD_SIZE + DRIVE_TABLE_ENTRY_SIZE * DRIVE_TABLE_ENTRIES;
static_assert(DRIVE_TABLE_SIZE == 3088);

// The entry every RAID-1 member after the first is built with.
inline constexpr uint16_t DRIVE_TABLE_CHAIN_ENTRY = 255;

// Entry bytes the library reads; the others are the firmware's and are passed on unchanged.
inline constexpr size_t DRIVE_ENTRY_ARRAY_COMPONENT = 5;  // a component of an array drive
inline constexpr size_t DRIVE_ENTRY_MASTER = 6;           // host drives lie on it (the array's master)
inline constexpr size_t DRIVE_ENTRY_PARITY = 7;           // the parity component
inline constexpr size_t DRIVE_ENTRY_PRIVATE_HOT_FIX = 8;  // a private hot fix drive of an array

using DriveTableEntry = std::array<uint8_t, DRIVE_TABLE_ENTRY_SIZE>;

// The head of a drive table part (firmware x.25 on): u32 the entries, u32 0, u32 the first
// drive number, u32 where the entries start; the entries follow it.
struct DriveTablePartHead {
    static constexpr size_t kSize = 16;
    static constexpr size_t kCountAt = 0;
    static constexpr size_t kFirstAt = 8;
    static constexpr size_t kEntriesAt = 12;
};

// The drive count block: one u32, the number of drives the controller has.
inline constexpr size_t DRIVE_COUNT_BLOCK_SIZE = 4;
inline constexpr size_t DRIVE_COUNT_AT = 0;

struct DriveTable : ByteRecord<DRIVE_TABLE_SIZE> {
    static constexpr size_t EntryAt(size_t number) { return DRIVE_TABLE_HEAD_SIZE + DRIVE_TABLE_ENTRY_SIZE * number; }

    // A number outside the table reads as an empty entry.
    DriveTableEntry Entry(size_t number) const;
    void SetEntryByte(size_t number, size_t byte, uint8_t value);
    uint8_t EntryByte(size_t number, size_t byte) const;
};

// Reads the table in the layout the firmware has: below x.25 one read of entries 0 to 34;
// from x.25 two parts, entries 128 to 254 and then entries 0 to 127. Entry 255 stays zero.
[[nodiscard]] ctrlaccess::ResultCode ReadDriveTableOf(uint16_t controller, uint8_t firmwareMinor, DriveTable& table);

}  // namespace model
