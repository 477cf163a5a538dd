#pragma once
// Where the simulated firmware puts the fields of the drive configuration records: drive
// numbers and the drive table, the logical drive, array drive and host drive records, and
// the words of the cluster and hot fix access requests.

#include <cstddef>
#include <cstdint>

namespace sim {

// Drive count and drive number list: u32 each.
namespace drive_numbers {
inline constexpr size_t CountAt = 0;
inline constexpr size_t EntryBytes = 4;
}  // namespace drive_numbers

// Drive table entry (12 bytes), and the head of a part of the table: u32 count, a reserved
// word, u32 first drive number, u32 head length (16).
namespace drive_table {
inline constexpr size_t EntryBytes = 12;
inline constexpr size_t NumberAt = 0;
inline constexpr size_t PresentAt = 4;
inline constexpr size_t ComponentAt = 5;  // an array component
inline constexpr size_t MasterAt = 6;     // the array's master: host drives lie on it
inline constexpr size_t ParityAt = 7;     // the parity component
inline constexpr size_t PrivateHotFixAt = 8;
inline constexpr size_t PartCountAt = 0;
inline constexpr size_t PartFirstAt = 8;
inline constexpr size_t PartHeadLengthAt = 12;
inline constexpr size_t PartHeadBytes = 16;
}  // namespace drive_table

// Logical drive record (57 bytes).
namespace logical_record {
inline constexpr size_t ChainNameAt = 0;
inline constexpr size_t NameBytes = 8;
inline constexpr size_t ChainCountAt = 12;
inline constexpr size_t LastStatusAt = 16;
inline constexpr size_t RemovableAt = 21;
inline constexpr size_t ReadOnlyAt = 22;
inline constexpr size_t FlagsAt = 23;  // bit 0: pool hot fix
inline constexpr size_t CapacityAt = 24;
inline constexpr size_t BlockSizeAt = 28;
inline constexpr size_t DisksAt = 32;
inline constexpr size_t NextAt = 36;
inline constexpr size_t KindAt = 40;  // the kind in bits 12 on
inline constexpr size_t ComponentStatusAt = 44;
inline constexpr size_t NameAt = 48;
inline constexpr size_t StateAt = 56;
inline constexpr uint32_t BlockSize = 512;
}  // namespace logical_record

// The logical drive record as the oldest firmware packs it.
namespace logical_record_oldest {
inline constexpr size_t ChainNameAt = 0;
inline constexpr size_t ChainCountAt = 8;
inline constexpr size_t RemovableAt = 12;
inline constexpr size_t ReadOnlyAt = 13;
inline constexpr size_t CapacityAt = 16;
inline constexpr size_t DisksAt = 20;
inline constexpr size_t NextAt = 24;
inline constexpr size_t KindAt = 28;
inline constexpr size_t NameAt = 32;
inline constexpr size_t StateAt = 40;
}  // namespace logical_record_oldest

// Members of a logical drive: 8 bytes a disk, a zero word, then the disk's address word.
namespace drive_members {
inline constexpr size_t EntryBytes = 8;
inline constexpr size_t AddressAt = 4;
}  // namespace drive_members

// Changes of an array drive beside its record: the host drive to create over the room a
// migration adds (u16 at 36 of the record, 0xFFFF none) and the drive number word of each
// entry of the drives added; the hot fix lists, 8-byte entries, private {u32 array word, u8
// drive number, u8 state} up to the end entry (0xFF, 0xFF), pool {u32 0, u32 drive number}
// up to {0, 0xFFFF}; a replacement {u32 array word, u8 component, u8 its state, 2 bytes}
// then {u32 array word, u8 the new drive, 3 bytes}; a growth one u32, the capacity.
namespace array_change {
inline constexpr size_t NewHostDriveAt = 36;
inline constexpr size_t AddedDriveAt = 4;
inline constexpr size_t HotFixEntryBytes = 8, PrivateDriveAt = 4, PrivateStateAt = 5, PoolDriveAt = 4;
inline constexpr size_t ReplacedAt = 4, ReplacementAt = 12;
inline constexpr size_t CapacityAt = 0;
}  // namespace array_change

// Array drive record (324 bytes).
namespace array_record {
inline constexpr size_t LevelAt = 0;
inline constexpr size_t DataComponentsAt = 1;
inline constexpr size_t StateAt = 2;
inline constexpr size_t MasterAt = 3;
inline constexpr size_t ArrayWordAt = 4;
inline constexpr size_t CapacityAt = 8;
inline constexpr size_t StripeAt = 12;       // sectors of a stripe
inline constexpr size_t FirstFailedAt = 20;  // position of the first failed or missing component, 0xFFFFFFFF none
inline constexpr size_t NameAt = 24;
inline constexpr size_t NameBytes = 8;
inline constexpr size_t EntriesAt = 40;  // 8 bytes an entry, up to the count
inline constexpr size_t EntryBytes = 8;
inline constexpr size_t EntryDriveAt = 0;
inline constexpr size_t EntryStateAt = 1;  // bit 0 failed, bit 1 missing, bit 2 invalid
inline constexpr size_t EntryArrayWordAt = 4;
inline constexpr size_t EntryCountAt = 316;
inline constexpr size_t VerifyStateAt = 318, BackgroundFlagsAt = 319, ExpandPhaseAt = 320;
inline constexpr uint8_t EntryFailed = 0x01, EntryMissing = 0x02;
}  // namespace array_record

// Host drive list: head in u32 room, u32 head length (16); out u32 entry count, u32 16,
// heads, sectors, cluster type, u32 owner; then 20 bytes an entry: name, size, number word
// (number, base, -, attributes), start.
namespace host_drive_list {
inline constexpr size_t RoomAt = 0;
inline constexpr size_t CountAt = 0;
inline constexpr size_t HeadLengthAt = 4;
inline constexpr size_t HeadBytes = 16;
inline constexpr size_t HeadsAt = 8;
inline constexpr size_t SectorsAt = 9;
inline constexpr size_t ClusterTypeAt = 11;
inline constexpr size_t OwnerAt = 12;
inline constexpr size_t EntryBytes = 20;
inline constexpr size_t EntryNameAt = 0;
inline constexpr size_t EntryNameBytes = 8;
inline constexpr size_t EntrySizeAt = 8;
inline constexpr size_t EntryNumberWordAt = 12;
inline constexpr size_t EntryStartAt = 16;
}  // namespace host_drive_list

// Host drive cluster bits (bit 1 mounted here, bit 0 mounted by its owner) and owner word.
namespace host_drive_cluster {
inline constexpr size_t BitsAt = 0;
inline constexpr size_t OwnerAt = 4;
}  // namespace host_drive_cluster

// Requests whose data is one drive number word: the maintenance drive (all ones for the
// whole controller), the RAID-1 master to add to, the number a removed member takes, the
// number to swap with.
namespace drive_number_word {
inline constexpr size_t NumberAt = 0;
}  // namespace drive_number_word

// Capacity of a logical drive held smaller: one u32, the sectors it uses.
namespace drive_capacity {
inline constexpr size_t SectorsAt = 0;
}  // namespace drive_capacity

// Progress answers: one u32, the percent (or, for a growable capacity, the sectors); the
// capacity of a drive number one u32; a drive's state one byte.
namespace drive_progress {
inline constexpr size_t PercentAt = 0, CapacityAt = 0, StateAt = 0;
}  // namespace drive_progress

// Parity verify: u32 the command word (in); out u16 the parity errors found, byte 2 the
// percent, byte 3 the verify state.
namespace parity_verify {
inline constexpr size_t CommandAt = 0, ErrorsAt = 0, PercentAt = 2, StateAt = 3;
}  // namespace parity_verify

// Error information of a RAID-1 or an array drive: a 24-byte head whose byte 22 counts the
// 12-byte entries. A RAID-1 entry: u32 the member's drive number, u32 1 (it failed on a read
// or write), bytes 8 to 10 the channel index, target id and lun of its failed disk; an array
// entry: u32 the stripe, then zeros.
namespace error_info {
inline constexpr size_t HeadBytes = 24, CountAt = 22, EntryBytes = 12;
inline constexpr size_t EntryDriveAt = 0, EntryFailedAt = 4, EntryChannelIndexAt = 8, EntryIdAt = 9, EntryLunAt = 10;
inline constexpr size_t EntryStripeAt = 0;
}  // namespace error_info

// Logical drive build: head {u32 drive number, u32 device count, u32 kind word << 12}, then
// {parameter, address word} a device.
namespace logical_build {
inline constexpr size_t NumberAt = 0, CountAt = 4, KindAt = 8;
inline constexpr size_t HeadBytes = 12, EntryBytes = 8, EntryAddressAt = 4;
}  // namespace logical_build

// Host drive cluster channel: one byte, 1 when the host drive's channels are in the cluster.
namespace host_drive_cluster_channel {
inline constexpr size_t InClusterAt = 0;
}  // namespace host_drive_cluster_channel

// Hot fix pool access: one u32, 1 on, 0 off, any other value asks.
namespace hot_fix_access {
inline constexpr size_t ValueAt = 0;
}  // namespace hot_fix_access

}  // namespace sim
