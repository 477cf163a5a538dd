/*
 * Edits a host drive list in the form the controller sent it, so that bytes no field accessor
 * covers go back as they came. A caller reads the raw list, finds and changes entries in the
 * buffer, and writes the same buffer back, which keeps its size equal to the one that was read.
 * Entry hands out a copy, so a change takes effect only through SetEntry.
 */
#include "model/drives/host_drive_list_edit.h"

#include <algorithm>
#include <new>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// The buffer is filled in place, so after a failure it no longer holds an earlier list; its
// content counts only with RESULT_OK.
ResultCode ReadAt(uint16_t controller, uint16_t drive, uint32_t entries, RawHostDriveList& list) {
    try {
        list.buffer.assign(HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * entries, 0);
    } catch (const std::bad_alloc&) {
        return AbsResult(ABS_NO_MEMORY);
    }
    ctrlaccess::PutU32(list.buffer, HOST_LIST_COUNT_AT, entries);
    ctrlaccess::PutU32(list.buffer, HOST_LIST_ENTRY_WORD_AT, HOST_LIST_ENTRY_WORD);
    return ctrlaccess::ReadHostDriveList(controller, drive, ctrlaccess::ADDRESS_CONTROLLER, list.buffer);
}

size_t EntryAt(size_t i) { return HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * i; }

}  // namespace

size_t RawHostDriveList::Room() const {
    return buffer.size() < HOST_LIST_HEAD_SIZE ? 0 : (buffer.size() - HOST_LIST_HEAD_SIZE) / HOST_LIST_ENTRY_SIZE;
}

// Count is the entries in use and Room the places in the buffer; an answered count above Room is
// cut so that loops over it stay inside the buffer.
size_t RawHostDriveList::Count() const {
    return buffer.size() < HOST_LIST_HEAD_SIZE
               ? 0
               : std::min<size_t>(ctrlaccess::GetU32(buffer, HOST_LIST_COUNT_AT), Room());
}

void RawHostDriveList::SetCount(size_t count) {
    if (buffer.size() >= HOST_LIST_HEAD_SIZE)
        ctrlaccess::PutU32(buffer, HOST_LIST_COUNT_AT, static_cast<uint32_t>(std::min(count, Room())));
}

HostDriveEntry RawHostDriveList::Entry(size_t i) const {
    HostDriveEntry e;
    if (i < Room())
        std::copy_n(buffer.begin() + static_cast<ptrdiff_t>(EntryAt(i)), HOST_LIST_ENTRY_SIZE, e.bytes.begin());
    return e;
}

void RawHostDriveList::SetEntry(size_t i, const HostDriveEntry& entry) {
    // The bound is Room, not Count, because InsertAfter writes to the first unused place before it
    // raises the count.
    if (i < Room())
        std::copy(entry.bytes.begin(), entry.bytes.end(), buffer.begin() + static_cast<ptrdiff_t>(EntryAt(i)));
}

bool RawHostDriveList::InsertAfter(size_t i, const HostDriveEntry& entry) {
    const size_t count = Count();
    // `i` must name an entry in use, so nothing can be inserted into an empty list.
    if (count >= Room() || i >= count) return false;
    // Moving from the end down copies each entry before its place is overwritten: with 3 entries
    // and `i` 0, entry 2 goes to 3, entry 1 to 2, and the new one lands at 1.
    for (size_t k = count; k > i + 1; --k) SetEntry(k, Entry(k - 1));
    SetEntry(i + 1, entry);
    SetCount(count + 1);
    return true;
}

void RawHostDriveList::Erase(size_t i) {
    const size_t count = Count();
    if (i >= count) return;
    for (size_t k = i; k + 1 < count; ++k) SetEntry(k, Entry(k + 1));
    // The whole buffer is sent on a write, so the vacated last place is blanked rather than left
    // holding a duplicate.
    SetEntry(count - 1, HostDriveEntry{});
    SetCount(count - 1);
}

int32_t RawHostDriveList::Find(uint8_t number) const {
    for (size_t i = 0; i < Count(); ++i)
        if (Entry(i).hostNumber() == number) return static_cast<int32_t>(i);
    return -1;
}

ResultCode ReadRawHostDriveList(uint16_t controller, uint16_t drive, RawHostDriveList& list) {
    if (ReadAt(controller, drive, HOST_LIST_LARGE_ENTRIES, list) == RESULT_OK) return RESULT_OK;
    // This read sizes the buffer anew, so Room drops from 255 to 100 entries.
    return ReadAt(controller, drive, HOST_LIST_SMALL_ENTRIES, list);
}

ResultCode WriteRawHostDriveList(uint16_t controller, uint16_t drive, RawHostDriveList& list) {
    if (list.buffer.size() < HOST_LIST_HEAD_SIZE) return AbsResult(ABS_INVALID_PARAMETER);
    // The controller may have answered another value in this word, so it is set again before the
    // list goes out.
    ctrlaccess::PutU32(list.buffer, HOST_LIST_ENTRY_WORD_AT, HOST_LIST_ENTRY_WORD);
    return ctrlaccess::WriteHostDriveList(controller, drive, ctrlaccess::ADDRESS_CONTROLLER, list.buffer);
}

}  // namespace model
