#pragma once
// The controller's host drive list: a 16-byte head (entry count in word 0, 16 in word 1,
// heads in byte 8, sectors in byte 9, cluster type in byte 11, owner word at byte 12), then
// 20-byte entries (8-byte name, size in sectors, a number word whose byte 0 is the host drive
// number, byte 1 the number of the drive it lies on and byte 3 its attributes, first sector).
// The list is read in the larger size first and, when the controller refuses it, in the
// smaller one.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/byte_record.h"

namespace model {

inline constexpr size_t HOST_LIST_HEAD_SIZE = 16;
inline constexpr size_t HOST_LIST_ENTRY_SIZE = 20;
inline constexpr uint32_t HOST_LIST_ENTRY_WORD = 16;  // head word 1 in every request
// Head fields.
inline constexpr size_t HOST_LIST_COUNT_AT = 0;       // u32, entries
inline constexpr size_t HOST_LIST_ENTRY_WORD_AT = 4;  // u32
inline constexpr size_t HOST_LIST_HEADS_AT = 8;
inline constexpr size_t HOST_LIST_SECTORS_AT = 9;
inline constexpr size_t HOST_LIST_CLUSTER_TYPE_AT = 11;
inline constexpr size_t HOST_LIST_OWNER_WORD_AT = 12;  // u32
inline constexpr uint32_t HOST_LIST_LARGE_ENTRIES = 255;
inline constexpr uint32_t HOST_LIST_SMALL_ENTRIES = 100;
inline constexpr size_t HOST_LIST_LARGE_SIZE = 5116;
inline constexpr size_t HOST_LIST_SMALL_SIZE = 2016;
static_assert(HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * HOST_LIST_LARGE_ENTRIES == HOST_LIST_LARGE_SIZE);
static_assert(HOST_LIST_HEAD_SIZE + HOST_LIST_ENTRY_SIZE * HOST_LIST_SMALL_ENTRIES == HOST_LIST_SMALL_SIZE);

// Attribute bits (entry byte 15).
inline constexpr uint8_t HOST_ATTR_WRITE_THROUGH = 0x01;
inline constexpr uint8_t HOST_ATTR_WRITE_PROTECTED = 0x02;
inline constexpr uint8_t HOST_ATTR_NO_TRANSACTION_TRACKING = 0x04;

// One list entry, kept whole.
struct HostDriveEntry : ByteRecord<HOST_LIST_ENTRY_SIZE> {
    static constexpr size_t kNameSize = 8;

    // Up to 8 characters; a name of 8 has no terminating zero.
    std::string_view name() const { return Text(0, kNameSize); }
    uint32_t size() const { return U32(8); }
    uint32_t numberWord() const { return U32(12); }
    uint8_t hostNumber() const { return U8(12); }
    uint8_t baseNumber() const { return U8(13); }
    uint8_t attributes() const { return U8(15); }
    uint32_t start() const { return U32(16); }

    void setName(std::string_view text);  // zero-padded, cut at 8
    void setSize(uint32_t v) { SetU32(8, v); }
    void setHostNumber(uint8_t v) { SetU8(12, v); }
    void setBaseNumber(uint8_t v) { SetU8(13, v); }
    void setAttributes(uint8_t v) { SetU8(15, v); }
    void setStart(uint32_t v) { SetU32(16, v); }
};

struct HostDriveList {
    uint8_t heads = 0;
    uint8_t sectors = 0;
    uint8_t clusterType = 0;
    uint32_t ownerWord = 0;
    // Head word 1 as the controller answered it: 16 for the entries of today's lists, 1 from
    // firmware that keeps no attributes or cluster type for its host drives.
    uint32_t entryWord = HOST_LIST_ENTRY_WORD;
    std::vector<HostDriveEntry> entries;
    size_t bufferSize = 0;  // the size the controller answered at
};

// Decodes an answer. The controller's count is trusted only as far as the buffer holds
// entries: a larger count is cut to the entries that fit.
HostDriveList DecodeHostDriveList(std::span<const uint8_t> buffer);

// Reads the list of the host drives on drive `drive` (`whole`: the list of every host drive
// of the controller, for which `drive` is 0), the large size first and then the small one.
// The result is the second failure when both sizes fail.
[[nodiscard]] ctrlaccess::ResultCode ReadHostDriveListOf(uint16_t controller, uint16_t drive, bool whole,
                                                         HostDriveList& list);

// Reads only in the small size (what a host drive reads to place itself among its
// neighbours).
[[nodiscard]] ctrlaccess::ResultCode ReadSmallHostDriveList(uint16_t controller, uint16_t drive, HostDriveList& list);

}  // namespace model
