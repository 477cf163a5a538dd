#pragma once
// The access tables of the private MIB: per group, one entry a column with the column's
// value type, whether it can be read and written, and the range a SET must keep.

#include <cstdint>

namespace snmpagent {

// One column (12 bytes, as the tables are laid out).
struct MibAccessEntry {
    uint8_t type;    // CMibValue::Type of the column
    uint8_t access;  // MIB_READABLE | MIB_WRITABLE
    uint8_t spare[2];
    int32_t minimum;  // MIB_NO_RANGE: any value
    int32_t maximum;
};
static_assert(sizeof(MibAccessEntry) == 12);

inline constexpr uint8_t MIB_READABLE = 0x01;
inline constexpr uint8_t MIB_WRITABLE = 0x02;
inline constexpr int32_t MIB_NO_RANGE = -1;

inline constexpr uint32_t MIB_FIRST_GROUP = 1;
inline constexpr uint32_t MIB_LAST_GROUP = 9;
inline constexpr uint32_t MIB_GROUP_CONTROLLERS = 1;
inline constexpr uint32_t MIB_GROUP_CHANNELS = 2;
inline constexpr uint32_t MIB_GROUP_HOST_DRIVES = 3;
inline constexpr uint32_t MIB_GROUP_ARRAY_DRIVES = 4;
inline constexpr uint32_t MIB_GROUP_MIRROR_DRIVES = 5;
inline constexpr uint32_t MIB_GROUP_LOGICAL_DRIVES = 6;
inline constexpr uint32_t MIB_GROUP_DEVICES = 7;
inline constexpr uint32_t MIB_GROUP_POLL_INTERVAL = 8;
inline constexpr uint32_t MIB_GROUP_HISTORY = 9;

// Columns the agent serves in a group (1 for the scalar of group 8, 0 for no group).
uint32_t MibColumnCount(uint32_t group);

// The entry of a column (group 8: its single entry, whatever the column); null when the
// group or column does not exist.
const MibAccessEntry* FindMibAccess(uint32_t group, uint32_t column);

class CMibValue;
// False for a value inside the column's range that its setter can never write (the rate
// index that reads as "not in the list"): refused in the check, before any binding is written.
bool MibValueWritable(uint32_t group, uint32_t column, const CMibValue& value);

}  // namespace snmpagent
