/*
 * Reads the controller's drive table into one fixed 256-entry image, whatever layout the firmware
 * answers in. ReadDriveTableOf clears the image, then fetches one block without a head or two
 * parts with one, and CopyEntries puts each at the offset of its first drive number. The accessors
 * can therefore index by drive number without knowing the layout.
 */
#include "model/drives/drive_table.h"

#include <algorithm>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_requests.h"

namespace model {

namespace {

using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

constexpr uint32_t kTableAddress = 0xFFFFFFFF;

// The table of older firmware: entries 0 to 34, without a head.
constexpr size_t kSmallEntries = 35;
// The parts of newer firmware: entries 128 to 254, then entries 0 to 127.
constexpr uint32_t kUpperFirst = 128;
constexpr uint32_t kUpperEntries = 127;  // 128 to 254
constexpr uint32_t kLowerFirst = 0;
constexpr uint32_t kLowerEntries = 128;

// `from` must start at the first entry, past any head, and hold at least `count` entries. Entry
// 128 lands at 16 + 12 * 128 = 1552.
void CopyEntries(DriveTable& table, std::span<const uint8_t> from, size_t first, size_t count) {
    std::copy_n(from.begin(), count * DRIVE_TABLE_ENTRY_SIZE, table.bytes.begin() + DriveTable::EntryAt(first));
}

ResultCode ReadPart(uint16_t controller, uint32_t first, uint32_t count, DriveTable& table) {
    using Head = DriveTablePartHead;
    // One buffer carries the request head out and the answer back, so it has room for both: 16 +
    // 12 * 127 = 1540 bytes for the upper part.
    std::vector<uint8_t> part(Head::kSize + DRIVE_TABLE_ENTRY_SIZE * count, 0);
    PutU32(part, Head::kCountAt, count);
    PutU32(part, Head::kFirstAt, first);
    PutU32(part, Head::kEntriesAt, static_cast<uint32_t>(Head::kSize));
    const ResultCode rc = ctrlaccess::ReadDriveTablePart(controller, kTableAddress, part);
    if (rc != RESULT_OK) return rc;
    CopyEntries(table, std::span<const uint8_t>(part).subspan(Head::kSize), first, count);
    return RESULT_OK;
}

}  // namespace

DriveTableEntry DriveTable::Entry(size_t number) const {
    DriveTableEntry e{};
    if (number < DRIVE_TABLE_ENTRIES) std::copy_n(bytes.begin() + EntryAt(number), e.size(), e.begin());
    return e;
}

uint8_t DriveTable::EntryByte(size_t number, size_t byte) const {
    if (number >= DRIVE_TABLE_ENTRIES || byte >= DRIVE_TABLE_ENTRY_SIZE) return 0;
    return bytes[EntryAt(number) + byte];
}

void DriveTable::SetEntryByte(size_t number, size_t byte, uint8_t value) {
    if (number >= DRIVE_TABLE_ENTRIES || byte >= DRIVE_TABLE_ENTRY_SIZE) return;
    bytes[EntryAt(number) + byte] = value;
}

ResultCode ReadDriveTableOf(uint16_t controller, uint8_t firmwareMinor, DriveTable& table) {
    // Entries the reads do not cover must not keep values of an earlier read: 35 to 255 on older
    // firmware, 255 on newer.
    table.Clear();
    if (firmwareMinor < FIRMWARE_MINOR_TABLE_PARTS) {
        std::vector<uint8_t> small(kSmallEntries * DRIVE_TABLE_ENTRY_SIZE, 0);
        const ResultCode rc = ctrlaccess::ReadDriveTable(controller, kTableAddress, small);
        if (rc != RESULT_OK) return rc;
        CopyEntries(table, small, 0, kSmallEntries);
        return RESULT_OK;
    }
    ResultCode rc = ReadPart(controller, kUpperFirst, kUpperEntries, table);
    if (rc != RESULT_OK) return rc;
    // A failure here leaves the upper entries already filled in, so the table counts only when the
    // result is RESULT_OK.
    return ReadPart(controller, kLowerFirst, kLowerEntries, table);
}

}  // namespace model
