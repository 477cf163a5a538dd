/*
 * Holds the type, access and range of every MIB column as constant tables, one per group, and
 * answers lookups in them. GroupTable picks the table, and FindMibAccess takes the entry by
 * position, so the order of the initialisers is the column numbering. MibValueWritable adds the
 * rules on written values that a minimum and maximum cannot express. Nothing here changes at run
 * time, so the returned pointers stay valid and need no lock.
 */
#include "snmpagent/mib_access.h"

#include "snmpagent/mib_value.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace snmpagent {

namespace {

constexpr uint8_t R = MIB_READABLE;
constexpr uint8_t RW = MIB_READABLE | MIB_WRITABLE;
constexpr int32_t NONE = MIB_NO_RANGE;
// Intervals in seconds: a negative one would run a monitor or the poll without pause.
constexpr int32_t SECONDS_MAX = 2147483647;

constexpr MibAccessEntry Int(uint8_t access, int32_t minimum = NONE, int32_t maximum = NONE) {
    return {CMibValue::Integer, access, {0, 0}, minimum, maximum};
}
// Unlike Int, this has no default bounds: every string column has to state its own.
constexpr MibAccessEntry Str(uint8_t access, int32_t minimum, int32_t maximum) {
    return {CMibValue::OctetString, access, {0, 0}, minimum, maximum};
}
constexpr MibAccessEntry Link() { return {CMibValue::ObjectIdentifier, R, {0, 0}, NONE, NONE}; }
constexpr MibAccessEntry Gauge(uint8_t access = R) { return {CMibValue::Gauge32, access, {0, 0}, NONE, NONE}; }
constexpr MibAccessEntry Counter(uint8_t access = R) { return {CMibValue::Counter32, access, {0, 0}, NONE, NONE}; }
// Zero is accepted; only negative values fall outside the range.
constexpr MibAccessEntry Seconds() { return Int(RW, 0, SECONDS_MAX); }
// The columns that index a table carry the range of their rows (they are never written):
// controller positions 1 to 16, channels 1 to 6, logical drive rows 1 to 33023.

constexpr std::array<MibAccessEntry, 23> kControllers = {
    Int(R, 1, 16), Str(R, 1, 16), Str(R, 1, 16), Str(R, 1, 16), Str(R, 1, 16), Str(R, 1, 16),
    Int(R),        Str(R, 8, 8),  Str(R, 1, 16), Int(R, 1, 6),  Int(R),        Int(R, 0, 6),
    Seconds(),     Seconds(),     Int(RW, 0, 2), Gauge(),       Gauge(),       Gauge(),
    Gauge(RW),     Gauge(RW),     Counter(RW),   Counter(RW),   Counter(RW)};

// Column 4 is the only writable one here, and it carries no range. The array size is written by
// hand: a size larger than the list would compile and leave zeroed entries at the end, which
// MibColumnCount would still count.
constexpr std::array<MibAccessEntry, 10> kChannels = {Int(R, 1, 6),  Int(R, 1, 16), Link(),       Int(RW),
                                                      Int(R, 0, 10), Int(R, 0, 7),  Int(R, 0, 3), Int(R, 0, 2),
                                                      Int(R, 0, 3),  Int(R, 0, 2)};

constexpr std::array<MibAccessEntry, 19> kHostDrives = {
    Int(R, 1, 255), Str(RW, 1, 16), Int(R, 0, 4),   Int(R, 0, 254), Int(R, 1, 16), Link(),    Int(R, 0, 255),
    Link(),         Int(R, 0, 3),   Int(R, 0, 255), Link(),         Int(R, 0, 1),  Seconds(), Int(R),
    Int(R, 0, 3),   Gauge(),        Gauge(),        Gauge(),        Gauge()};

// Inserting an entry renumbers every column after it. The Seconds() entry is column 13 here and in
// the host drive table, but 16 in the mirror and logical drive tables and 15 for devices, so a
// position cannot be carried from one table to another.
constexpr std::array<MibAccessEntry, 24> kArrayDrives = {
    Int(R, 1, 255), Str(RW, 1, 16), Int(R, 0, 5), Int(R, 0, 254), Int(R, 1, 16), Link(),
    Int(R, 0, 255), Link(),         Int(R, 0, 1), Int(R, 0, 255), Link(),        Int(R, 0, 2),
    Seconds(),      Int(R),         Int(R),       Int(R, 0, 11),  Int(R, 0, 5),  Int(R, 0, 100),
    Int(RW, 0, 3),  Int(RW, 0, 1),  Gauge(),      Gauge(),        Gauge(),       Gauge()};

constexpr std::array<MibAccessEntry, 23> kMirrorDrives = {
    Int(R, 1, 255), Str(RW, 1, 16), Int(R, 0, 1),  Int(R, 0, 254), Int(R, 1, 16),  Link(),  Int(R, 0, 255), Link(),
    Int(R, 0, 3),   Int(R, 0, 255), Link(),        Int(R, 0, 1),   Int(R, 0, 255), Link(),  Int(R, 0, 2),   Seconds(),
    Int(R),         Int(R, 0, 3),   Int(RW, 0, 1), Gauge(),        Gauge(),        Gauge(), Gauge()};

constexpr std::array<MibAccessEntry, 22> kLogicalDrives = {
    Int(R, 1, 33023), Str(RW, 1, 16), Int(R, 0, 3), Int(R),       Int(R, 1, 16), Link(), Int(R, 0, 255), Link(),
    Int(R, 0, 5),     Str(R, 3, 3),   Link(),       Int(R, 0, 2), Int(R),        Link(), Int(R, 0, 2),   Seconds(),
    Int(R),           Int(R, 0, 1),   Gauge(),      Gauge(),      Gauge(),       Gauge()};

constexpr std::array<MibAccessEntry, 28> kDevices = {
    Str(R, 3, 3), Str(R, 1, 25),  Int(R, 0, 10),  Int(R, 0, 5),  Int(R, 0, 126), Int(R, 0, 7),  Int(R, 1, 16),
    Link(),       Int(R, 0, 255), Link(),         Int(R, 0, 1),  Str(R, 3, 3),   Link(),        Int(R, 0, 1),
    Seconds(),    Int(R),         Int(RW, 0, 15), Int(RW, 0, 1), Int(RW, 0, 3),  Int(RW, 0, 2), Int(RW, 0, 2),
    Int(R),       Counter(),      Counter(),      Gauge(),       Gauge(),        Gauge(),       Gauge()};

// Must follow the position in kDevices: column 17 is element 16, Int(RW, 0, 15). That range admits
// 15, so refusing it for a write needs the separate test in MibValueWritable.
constexpr uint32_t kDeviceSyncRateColumn = 17;
constexpr int32_t kUnlistedSyncRate = 15;
constexpr uint32_t kDriveNameColumn = 2;  // host, array, RAID-1 and logical drives

constexpr std::array<MibAccessEntry, 1> kPollInterval = {Seconds()};

constexpr std::array<MibAccessEntry, 7> kHistory = {Int(R), Int(R),        Int(R, 0, 100), Int(R, 0, 3),
                                                    Int(R), Str(R, 0, 32), Str(R, 0, 255)};

// An unknown group gives an empty span, which becomes a column count of 0 and a null entry instead
// of an error.
std::span<const MibAccessEntry> GroupTable(uint32_t group) {
    switch (group) {
        case MIB_GROUP_CONTROLLERS: return kControllers;
        case MIB_GROUP_CHANNELS: return kChannels;
        case MIB_GROUP_HOST_DRIVES: return kHostDrives;
        case MIB_GROUP_ARRAY_DRIVES: return kArrayDrives;
        case MIB_GROUP_MIRROR_DRIVES: return kMirrorDrives;
        case MIB_GROUP_LOGICAL_DRIVES: return kLogicalDrives;
        case MIB_GROUP_DEVICES: return kDevices;
        case MIB_GROUP_POLL_INTERVAL: return kPollInterval;
        case MIB_GROUP_HISTORY: return kHistory;
        default: return {};
    }
}

}  // namespace

uint32_t MibColumnCount(uint32_t group) { return static_cast<uint32_t>(GroupTable(group).size()); }

const MibAccessEntry* FindMibAccess(uint32_t group, uint32_t column) {
    const std::span<const MibAccessEntry> table = GroupTable(group);
    if (table.empty()) return nullptr;
    // The scalar has a single entry, returned whatever the column is; this must come before the
    // bounds test, which would refuse column 0.
    if (group == MIB_GROUP_POLL_INTERVAL) return &table[0];
    // Columns count from 1. Without the lower test, column 0 would wrap to a huge unsigned index
    // below.
    if (column < 1 || column > table.size()) return nullptr;
    return &table[column - 1];
}

// Looks at the value only: it returns true for read-only columns and unknown groups too, and
// checks neither type nor range. The access entry has to be consulted separately, so a
// 17-character name passes here although the table's maximum is 16.
bool MibValueWritable(uint32_t group, uint32_t column, const CMibValue& value) {
    if (group == MIB_GROUP_DEVICES && column == kDeviceSyncRateColumn) return value.intValue != kUnlistedSyncRate;
    // The comparison needs the four drive groups to be numbered consecutively, with no other group
    // between them. Devices must stay outside: their column 2 is a different, read-only string.
    if (column == kDriveNameColumn && group >= MIB_GROUP_HOST_DRIVES && group <= MIB_GROUP_LOGICAL_DRIVES) {
        // As the consoles take names: none that begins with a blank, and only the printable
        // characters of a DisplayString. A zero byte would end the name the controller keeps
        // where it stands; a control byte (a new line, a tab, DEL) or one above 0x7E would
        // reach every console's screen as it stands.
        const std::string& name = value.string;
        // Holds whether char is signed or not: a byte such as 0xE9 is either negative and below
        // the blank, or 233 and above the tilde.
        auto printable = [](char ch) { return ch >= ' ' && ch <= '~'; };
        // The empty test comes first because front() needs at least one character. "Disk 1"
        // passes, since a blank is refused only at the start; " Disk" does not.
        return !name.empty() && name.front() != ' ' && std::all_of(name.begin(), name.end(), printable);
    }
    return true;
}

}  // namespace snmpagent
