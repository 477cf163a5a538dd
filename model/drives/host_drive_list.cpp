/*
 * Reads the controller's host drive list and decodes it into a HostDriveList. Requests and answers
 * share one buffer: ReadAtSize writes the request head into it, the firmware call fills it, and
 * DecodeHostDriveList takes the fields and entries out. The two public readers differ only in the
 * sizes they try.
 */
#include "model/drives/host_drive_list.h"

#include <algorithm>
#include <new>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"

namespace model {

namespace {

using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

ResultCode ReadAtSize(uint16_t controller, uint16_t drive, bool whole, uint32_t entries, HostDriveList& list) {
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * entries, 0);
    } catch (const std::bad_alloc&) {
        return AbsResult(ABS_NO_MEMORY);
    }
    // The count word goes out as the number of entries the buffer can hold, and the decoder reads
    // the answered count from the same place.
    PutU32(buffer, HOST_LIST_COUNT_AT, entries);
    PutU32(buffer, HOST_LIST_ENTRY_WORD_AT, HOST_LIST_ENTRY_WORD);
    const ResultCode rc =
        whole ? ctrlaccess::ReadHostDriveListEx(controller, drive, ctrlaccess::ADDRESS_CONTROLLER, buffer)
              : ctrlaccess::ReadHostDriveList(controller, drive, ctrlaccess::ADDRESS_CONTROLLER, buffer);
    if (rc != RESULT_OK) return rc;
    // `list` is written only after a successful read, so a refused size leaves it unchanged.
    list = DecodeHostDriveList(buffer);
    return RESULT_OK;
}

}  // namespace

void HostDriveEntry::setName(std::string_view text) {
    // The rest of the name is zeroed so that no letters of a longer earlier name remain: "AB" is
    // stored as two letters and six zeros.
    for (size_t i = 0; i < kNameSize; ++i) bytes[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

HostDriveList DecodeHostDriveList(std::span<const uint8_t> buffer) {
    HostDriveList list;
    list.bufferSize = buffer.size();
    // An answer too short for the head yields an empty list with only `bufferSize` set.
    if (buffer.size() < HOST_LIST_HEAD_SIZE) return list;
    list.heads = buffer[HOST_LIST_HEADS_AT];
    list.sectors = buffer[HOST_LIST_SECTORS_AT];
    list.clusterType = buffer[HOST_LIST_CLUSTER_TYPE_AT];
    list.ownerWord = GetU32(buffer, HOST_LIST_OWNER_WORD_AT);
    list.entryWord = GetU32(buffer, HOST_LIST_ENTRY_WORD_AT);
    const size_t room = (buffer.size() - HOST_LIST_HEAD_SIZE) / HOST_LIST_ENTRY_SIZE;
    // A buffer of 2016 bytes has room for (2016 - 16) / 20 = 100 entries, so an answered count of
    // 120 is cut to 100.
    const size_t count = std::min<size_t>(GetU32(buffer, HOST_LIST_COUNT_AT), room);
    list.entries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        std::copy_n(buffer.begin() + HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * i, HOST_LIST_ENTRY_SIZE,
                    list.entries[i].bytes.begin());
    }
    return list;
}

ResultCode ReadHostDriveListOf(uint16_t controller, uint16_t drive, bool whole, HostDriveList& list) {
    // Any failure at the large size leads to the small one, a failed allocation included.
    if (ReadAtSize(controller, drive, whole, HOST_LIST_LARGE_ENTRIES, list) == RESULT_OK) return RESULT_OK;
    return ReadAtSize(controller, drive, whole, HOST_LIST_SMALL_ENTRIES, list);
}

ResultCode ReadSmallHostDriveList(uint16_t controller, uint16_t drive, HostDriveList& list) {
    return ReadAtSize(controller, drive, false, HOST_LIST_SMALL_ENTRIES, list);
}

}  // namespace model
