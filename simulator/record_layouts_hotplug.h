#pragma once
// Where the simulated firmware puts the fields of the hot plug records: the announcement of
// a new disk, the hot plug disk record, the create and replace requests, and the Fibre
// Channel port request.

#include <cstddef>
#include <cstdint>

namespace sim {

// Announcement: {channel index, target id, 0, n, n host drive numbers (low bytes), 0}.
namespace hot_plug_announce {
inline constexpr size_t ChannelIndexAt = 0, IdAt = 1, HostCountAt = 3, HostsAt = 4;
inline constexpr size_t FixedBytes = 5;  // the bytes beside the host drive numbers
}  // namespace hot_plug_announce

// Hot plug disk record: {channel index, target id} in; out from byte 2: bytes 4-6 set, 7 the
// disk is free, u32 at 8 capacity, u16 at 12 block size, vendor 16, product 24, revision 40,
// serial number 44.
namespace hot_plug_disk {
inline constexpr size_t ChannelIndexAt = 0, IdAt = 1, AnswerAt = 2;
inline constexpr size_t SetFrom = 4, SetTo = 7;
inline constexpr size_t FreeAt = 7, CapacityAt = 8, BlockSizeAt = 12;
inline constexpr size_t VendorAt = 16, VendorBytes = 8;
inline constexpr size_t ProductAt = 24, ProductBytes = 16;
inline constexpr size_t RevisionAt = 40, RevisionBytes = 4;
inline constexpr size_t SerialAt = 44, SerialBytes = 16;
}  // namespace hot_plug_disk

// Create and replace: (n+3) x 4 bytes, n the u16 at 4. A create carries {1, 0, channel
// index, target id, drive number}; a replace {free drive number, channel index, target id, 1,
// 0, 0, disk format}.
namespace hot_plug_change {
inline constexpr size_t WordsAt = 4;
inline constexpr size_t HeadWords = 3;
inline constexpr size_t CreateOpAt = 0, CreateChannelIndexAt = 2, CreateIdAt = 3, CreateNumberAt = 4;
inline constexpr size_t ReplaceFreeAt = 0, ReplaceChannelIndexAt = 1, ReplaceIdAt = 2, ReplaceOneAt = 3;
inline constexpr size_t ReplaceFormatAt = 6;
}  // namespace hot_plug_change

// Fibre Channel port request (32 bytes): mode, 32, the channel's port, then a 16-byte
// bitmap of target ids from byte 3.
namespace fc_port_request {
inline constexpr size_t ModeAt = 0, LengthAt = 1, MapAt = 3;
inline constexpr uint8_t Length = 32;
}  // namespace fc_port_request

}  // namespace sim
