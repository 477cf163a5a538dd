#pragma once
// The driver's event buffer as the machine keeps it: one ring of events per controller,
// each event numbered by a machine-wide sequence number that is also its event handle.
//
// The records are the 294-byte event records the driver hands out. Their two time words
// are not stored in the record: the ring keeps the machine-clock times instead and the read
// turns them into ages, as the driver reports them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace sim {

inline constexpr size_t EventRecordBytes = 294;
inline constexpr size_t EventDataOffset = 18;  // event data within the record
inline constexpr size_t EventTextOffset = 38;  // own text within the record
inline constexpr size_t EventReadBytes = 302;  // DRV_READ_EVENT block: mode, handle, record

// The fields of an event record: u32 the first time and u32 the time (ages once read), u16
// count, u16 type, u16 service, u16 flag (1 a status event, 0 one with its own text); from
// EventDataOffset the event data: u16 adapter, u16 service, u16 status index, two u16
// numbers the event names, and for an own text event u32 its severity.
namespace event_record {
inline constexpr size_t FirstTimeAt = 0, TimeAt = 4, CountAt = 8, TypeAt = 10, ServiceAt = 12, FlagAt = 16;
inline constexpr size_t DataAdapterAt = 0, DataServiceAt = 2, DataIndexAt = 4, DataFirstAt = 6, DataSecondAt = 8;
inline constexpr size_t DataSeverityAt = 16;
}  // namespace event_record

// The DRV_READ_EVENT block: u32 mode, u32 handle (in; out the next one), the record.
namespace event_read {
inline constexpr size_t ModeAt = 0, HandleAt = 4, RecordAt = 8;
}  // namespace event_read

// Event types of the record's type word.
inline constexpr uint16_t EventNone = 0;
inline constexpr uint16_t EventAsync = 1;
inline constexpr uint16_t EventDriver = 2;
inline constexpr uint16_t EventTest = 3;
inline constexpr uint16_t EventSync = 4;

// Read modes of DRV_READ_EVENT. Mode 0 walks the buffer by handle; the others each keep a
// cursor per controller, so every reader of a mode gets each event once; 254 clears.
inline constexpr uint32_t ReadModeWalk = 0;
inline constexpr uint32_t ReadModeService = 1;
inline constexpr uint32_t ReadModeTrapPoll = 2;
inline constexpr uint32_t ReadModeNotifier = 4;
inline constexpr uint32_t ReadModeClear = 254;

inline constexpr uint32_t EventHandleNone = 0xFFFFFFFF;   // -1: start of the walk; after a read, "that was the newest"
inline constexpr uint32_t MaxEventSequence = 0xFFFFFFFD;  // -1 and -2 are never an event's handle

inline constexpr uint32_t DefaultEventLimit = 256;  // events a controller's ring holds
inline constexpr uint32_t MaxEventLimit = 256;      // keeps a full machine file loadable

using EventBytes = std::array<uint8_t, EventRecordBytes>;

struct StoredEvent {
    uint32_t sequence = 0;
    std::optional<int64_t> firstTime;  // machine-clock times; none: the word reads 0
    std::optional<int64_t> eventTime;
    EventBytes record{};  // time words (bytes 0-7) kept zero
};

// The cursors of the read modes that keep one: the sequence number of the next event the
// mode has not delivered yet.
struct EventCursors {
    uint32_t service = 0;
    uint32_t trapPoll = 0;
    uint32_t notifier = 0;
    bool operator==(const EventCursors&) const = default;
};

struct EventRing {
    std::deque<StoredEvent> events;  // oldest first, sequence numbers increasing
    EventCursors cursors;
};

struct EventSettings {
    uint32_t next = 0;  // sequence number of the next event raised
    uint32_t limit = DefaultEventLimit;
};

}  // namespace sim
