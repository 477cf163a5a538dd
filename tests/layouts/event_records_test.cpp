// The event record and the event read block: the simulated driver's layout and the access
// library's, with the event types and read modes both name.

#include <gtest/gtest.h>

#include "access/event_record.h"
#include "simulator/event_ring.h"
#include "tests/layouts/same_value.h"

namespace {

namespace ca = ctrlaccess;

// Each side addresses the record through its own offsets, so one shifted field would give a wrong
// time, count or type and no error.
TEST(EventRecordsTest, SizesAndOffsetsAreTheSame) {
    using Record = ca::EventRecord;
    namespace er = sim::event_record;
    // The first four rows hold the two sizes and the starts of data and text, the er rows the
    // fields of the record, and the last three the fields of the read block. Equal sizes alone
    // would not show two fields that changed places, so a new field needs its own row.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::EventRecordBytes, ca::EVENT_RECORD_BYTES),
        SAME_VALUE(sim::EventReadBytes, ca::EVENT_REQUEST_BYTES),
        SAME_VALUE(sim::EventDataOffset, ca::EVENT_DATA_OFFSET),
        SAME_VALUE(sim::EventTextOffset, ca::EVENT_OWN_TEXT_OFFSET),
        SAME_VALUE(er::FirstTimeAt, Record::kFirstTimeAt),
        SAME_VALUE(er::TimeAt, Record::kEventTimeAt),
        SAME_VALUE(er::CountAt, Record::kCountAt),
        SAME_VALUE(er::TypeAt, Record::kTypeAt),
        SAME_VALUE(er::ServiceAt, Record::kServiceAt),
        SAME_VALUE(er::FlagAt, Record::kDescriptorFlagAt),
        SAME_VALUE(er::DataAdapterAt, Record::kAdapterAt),
        SAME_VALUE(er::DataIndexAt, Record::kStatusIndexAt),
        SAME_VALUE(er::DataSeverityAt, Record::kSeverityAt),
        SAME_VALUE(sim::event_read::ModeAt, ca::EventRequest::kReadModeAt),
        SAME_VALUE(sim::event_read::HandleAt, ca::EventRequest::kHandleAt),
        SAME_VALUE(sim::event_read::RecordAt, ca::EventRequest::kRecordAt),
    };
    layouts::ExpectSameValues(pairs);
}

TEST(EventRecordsTest, TypesModesAndHandlesAreTheSame) {
    // Rows pair values whose names may differ: ReadModeWalk is the library's EVENT_READ_CONSOLE,
    // and EventHandleNone is EVENT_HANDLE_START. A row belongs here when the number has the same
    // use on both sides, not when the names look alike.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::EventNone, ca::EVENT_NONE),
        SAME_VALUE(sim::EventAsync, ca::EVENT_ASYNC),
        SAME_VALUE(sim::EventDriver, ca::EVENT_DRIVER),
        SAME_VALUE(sim::EventTest, ca::EVENT_TEST),
        SAME_VALUE(sim::EventSync, ca::EVENT_SYNC),
        SAME_VALUE(sim::ReadModeWalk, ca::EVENT_READ_CONSOLE),
        SAME_VALUE(sim::ReadModeService, ca::EVENT_READ_SERVICE),
        SAME_VALUE(sim::ReadModeTrapPoll, ca::EVENT_READ_TRAP_POLL),
        SAME_VALUE(sim::ReadModeNotifier, ca::EVENT_READ_NOTIFIER),
        SAME_VALUE(sim::ReadModeClear, ca::EVENT_READ_CLEAR),
        SAME_VALUE(sim::EventHandleNone, ca::EVENT_HANDLE_START),
    };
    layouts::ExpectSameValues(pairs);
}

}  // namespace
