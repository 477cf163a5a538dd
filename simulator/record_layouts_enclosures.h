#pragma once
// Where the simulated firmware puts the fields of the enclosure records: the enclosure
// processor's device record, configuration and service pages, the slot link record, and the
// records of the enclosures without processor.

#include <cstddef>
#include <cstdint>

namespace sim {

// Enclosure requests name the enclosure by its address word (0x30000 | number) in word 0.
namespace enclosure_request {
inline constexpr size_t EnclosureAt = 0;
}  // namespace enclosure_request

// Enclosure configuration removal: one byte, 1 the SAF-TE configuration, 2 that of the
// enclosures without a processor.
namespace enclosure_config_removal {
inline constexpr size_t KindAt = 0;
}  // namespace enclosure_config_removal

// Enclosure device record (51 bytes): bytes 0-2 channel, id, lun (in); byte 3 the
// enclosure's flag (1 SAF-TE processor, 2 enclosure-services device), u32 at 4 its enclosure
// address, identity words at 12 (the controller's serial number) and 16, u32 at 40 the slot
// count. Other devices answer with byte 3 = 0.
namespace enclosure_device {
inline constexpr size_t ChannelIndexAt = 0, IdAt = 1, LunAt = 2, FlagAt = 3;
inline constexpr size_t AddressAt = 4, SerialNumberAt = 12, IdentityAt = 16, SlotsAt = 40;
}  // namespace enclosure_device

// Enclosure configuration (10 bytes): enclosure address (in); slots, power supplies, fans,
// temperature sensors, door lock fitted, alarm fitted.
namespace enclosure_config {
inline constexpr size_t SlotsAt = 4, PowerSuppliesAt = 5, FansAt = 6, SensorsAt = 7, DoorLockAt = 8, AlarmAt = 9;
}  // namespace enclosure_config

// Enclosure services page request: word 0 the enclosure, byte 8 the page, byte 9 the offset
// of the answer (12), and from there the answer or the value a set page takes. Slot states
// are 4 bytes a slot (bit 0 of the fourth in use); sensors an i16 Celsius and a state byte
// each, then the overall state byte.
namespace enclosure_page {
inline constexpr size_t PageAt = 8, AnswerOffsetAt = 9;
inline constexpr uint8_t AnswerAt = 12;
inline constexpr size_t SwitchStateAt = 0;  // of the alarm and door lock pages' answer
inline constexpr size_t SlotStateBytes = 4, SlotStatusAt = 3;
inline constexpr size_t SensorBytes = 3, SensorStateAt = 2;
}  // namespace enclosure_page

// Slot link record (56 bytes): u32 0 the time stamp (0: the firmware keeps none), u32 at 4
// the disk's address, from 8 the enclosure record's words from its byte 12 (the identity
// words at 8 and 12), u32 at 36 the enclosure's slot count, byte 40 the slot, bytes 41-43 the
// enclosure processor's channel, id and lun, byte 44 the high word of the enclosure address,
// bytes 45 and 46 1 and 48 (the record's kind and length, in).
namespace slot_link {
inline constexpr size_t DiskAddressAt = 4, SerialNumberAt = 8, IdentityAt = 12, SlotsAt = 36;
inline constexpr size_t SlotAt = 40, ChannelIndexAt = 41, IdAt = 42, LunAt = 43, EnclosureHighAt = 44;
inline constexpr size_t KindAt = 45, LengthAt = 46;
inline constexpr uint8_t Kind = 1, Length = 48;
}  // namespace slot_link

// A record of an enclosure without processor: the selector, vendor (bytes 4-15) and name
// (bytes 16-27), u32 at 28 the entry count (in a read: the room), then from byte 32 an entry
// of 8 bytes per configured slot: u32 the enclosure number, 3, the disk's channel index, its
// target id, the slot; 8 x entries + 40 bytes in all. The head read carries the entry count
// at 4.
namespace plain_enclosure_record {
inline constexpr size_t SelectorAt = 0, VendorAt = 4, NameAt = 16;
inline constexpr size_t HeadCountAt = 4;
inline constexpr size_t kRecordHead = 40;
inline constexpr size_t kEntryAt = 32;
inline constexpr size_t kEntry = 8;
inline constexpr size_t kEntryCountAt = 28;
inline constexpr size_t EntryEnclosureAt = 0, EntryKindAt = 4, EntryChannelAt = 5, EntryIdAt = 6, EntrySlotAt = 7;
inline constexpr uint8_t kEntryKind = 3;
}  // namespace plain_enclosure_record

}  // namespace sim
