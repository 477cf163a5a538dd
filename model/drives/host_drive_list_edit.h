#pragma once
// A host drive list as the firmware answered it, kept whole for writing back: the head,
// the entries and the size it was read at. Entries beyond the room of the buffer are never
// taken from the count.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "access/result_code.h"
#include "model/drives/host_drive_list.h"

namespace model {

struct RawHostDriveList {
    std::vector<uint8_t> buffer;  // at the size it was read at

    size_t Room() const;
    size_t Count() const;  // the count, bounded by the room
    void SetCount(size_t count);
    HostDriveEntry Entry(size_t i) const;
    void SetEntry(size_t i, const HostDriveEntry& entry);
    // Inserts after position `i` (later entries move down); false when the list is full.
    [[nodiscard]] bool InsertAfter(size_t i, const HostDriveEntry& entry);
    void Erase(size_t i);
    // The position of the entry of host drive `number`, or -1.
    int32_t Find(uint8_t number) const;
};

// Reads the list of base drive `drive` at the large size, and at the small one when the
// controller refuses that; the second failure is the result.
[[nodiscard]] ctrlaccess::ResultCode ReadRawHostDriveList(uint16_t controller, uint16_t drive, RawHostDriveList& list);

// Writes the list back for `drive` at its size, word 1 of the head set to 16.
[[nodiscard]] ctrlaccess::ResultCode WriteRawHostDriveList(uint16_t controller, uint16_t drive, RawHostDriveList& list);

}  // namespace model
