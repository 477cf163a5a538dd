// Event records, reading an event, and the translation of a record into its text.

#include "access/event_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/driver_buffer.h"
#include "access/event_record.h"
#include "recording_transport.h"
#include "sim_fixture.h"

namespace ctrlaccess {
namespace {

// Builds a record whose data bytes can be told apart, so an expected text shows which offset each
// value was read from. The writes overlap and depend on their order. A flag of 1 selects the table
// descriptors; the tests of a record's own text pass 0.
EventRecord Event(uint16_t type, uint16_t service, uint16_t index, uint16_t flag = 1) {
    EventRecord r;
    r.type = type;
    r.service = service;
    r.descriptorFlag = flag;
    PutU16(r.data, 0, 1);  // adapter
    PutU16(r.data, 2, service);
    PutU16(r.data, 4, index);
    PutU32(r.data, 6, 4096);
    // Overwrites the upper half of the 32-bit value just written: bytes 6 to 9 become 00 10 05 00,
    // which read as one little-endian value give 0x00051000 = 331776. In the opposite order this 5
    // would be wiped to 0 and the expected numbers below would not hold.
    PutU16(r.data, 8, 5);
    // These six bytes are read singly or in pairs. Bytes 10 and 11 are bus 2 and ID 3 in an async
    // text, but as one word, 0x0302 = 770, they are the host drive of sync service 9. Bytes 12 to
    // 15 give channel 6, ID 7, LUN 8 and sense key 9 of sync service 3.
    r.data[10] = 2;
    r.data[11] = 3;
    r.data[12] = 6;
    r.data[13] = 7;
    r.data[14] = 8;
    r.data[15] = 9;
    return r;
}

// Checks status indexes on both sides of where the tables end: sync service 9 has a text for 17
// but not for 18, sync service 3 for 16 but not for 17. Past the end, the text falls back to
// "status index/d6 unknown", which is why 331776 keeps returning.
TEST(EventTextTest, BoundariesOfTheTables) {
    struct Case {
        const char* what;
        EventRecord record;
        const char* text;
    };
    // The fields overlap as the descriptors read them: d6 = 0x00051000, w6 = 0x1000, w8 = 5,
    // and a driver event's d4 is its index word with 0x1000 above it.
    const Case cases[] = {
        {"async 9 index 2", Event(EVENT_ASYNC, 9, 2), "Adapter 1, Host Drive 331776 not ready"},
        {"async 9 index 1", Event(EVENT_ASYNC, 9, 1), "Adapter 1, service 9, async. status 1/331776 unknown"},
        {"async 9 index 34", Event(EVENT_ASYNC, 9, 34),
         "Adapter 1, Fault bus 2, ID 3: insufficient disk capacity (331776 MB required)"},
        {"async 9 index 72", Event(EVENT_ASYNC, 9, 72), "Adapter 1, SCSI channel 2, ID 3, LUN 6: reassigning block"},
        {"async 9 index 75", Event(EVENT_ASYNC, 9, 75), "Adapter 1, Async. status 75 unknown"},
        {"async 9 index 76", Event(EVENT_ASYNC, 9, 76), "Adapter 1, service 9, async. status 76/331776 unknown"},
        {"async 11 index 4", Event(EVENT_ASYNC, 11, 4), "Adapter 1, service 11, async. status 4/331776 unknown"},
        {"async 3 index 5", Event(EVENT_ASYNC, 3, 5), "Adapter 1, service 3, async. status 5/331776 unknown"},
        {"async 7", Event(EVENT_ASYNC, 7, 0), "Adapter 1, service 7, async. status 0/331776 unknown"},
        {"driver 0", Event(EVENT_DRIVER, 0, 0),
         "Timeout on adapter 1, Service 0, Index 268435456!\r\n\ndescription: the controller did not answer in time\r\n"
         "check controller for correct operation"},
        {"driver 3", Event(EVENT_DRIVER, 3, 0), "Command structure to release not in use"},
        {"driver 15", Event(EVENT_DRIVER, 15, 0), "Reset Bus: Adapter 1, SCSI channel 15 (268435456 pending commands)"},
        {"driver 16", Event(EVENT_DRIVER, 16, 0), "Unknown error on adapter 1!\r\nService 16, Index 268435456"},
        {"test 0", Event(EVENT_TEST, 0, 0), "Test event 0"},
        {"test 1", Event(EVENT_TEST, 1, 0), "Unknown test event"},
        {"sync 0 0xFFFF", Event(EVENT_SYNC, 0, 0xFFFF), "Adapter 1 : Unknown service"},
        {"sync 0 0xFFFD", Event(EVENT_SYNC, 0, 0xFFFD), "Adapter 1 : Unknown node"},
        {"sync 0 0xFFFB", Event(EVENT_SYNC, 0, 0xFFFB), "Adapter 1 : Invalid command offset"},
        {"sync 0 0xFFFA", Event(EVENT_SYNC, 0, 0xFFFA), "Adapter 1, service 0, sync. status 65530/331776 unknown"},
        {"sync 0 index 0", Event(EVENT_SYNC, 0, 0), "Adapter 1, service 0, sync. status 0/331776 unknown"},
        {"sync 9 index 4", Event(EVENT_SYNC, 9, 4), "Adapter 1, Host Drive 770: Parameter error"},
        {"sync 9 index 17", Event(EVENT_SYNC, 9, 17),
         "Adapter 1, Host Drive 770: Processing of I/O aborted due to serious drive error"},
        {"sync 9 index 18", Event(EVENT_SYNC, 9, 18), "Adapter 1, service 9, sync. status 18/331776 unknown"},
        {"sync 3 index 5", Event(EVENT_SYNC, 3, 5), "Adapter 1, service 3, sync. status 5/331776 unknown"},
        {"sync 3 index 12", Event(EVENT_SYNC, 3, 12),
         "Adapter 1, SCSI channel 6, ID 7, LUN 8: Target error: SCSI status 331776, Sense key 9"},
        {"sync 3 index 16", Event(EVENT_SYNC, 3, 16),
         "Adapter 1, SCSI channel 6, ID 7, LUN 8: Scatter/gather list inconsistent"},
        {"sync 3 index 17", Event(EVENT_SYNC, 3, 17), "Adapter 1, service 3, sync. status 17/331776 unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(EventText(c.record), c.text) << c.what;
}

// A descriptor flag of 0 puts the record's own text ahead of its type. EVENT_NONE and type 5,
// which give no translation when the flag is 1, reach the callback here like the others.
TEST(EventTextTest, OwnTextWhateverTheType) {
    for (uint16_t type : {EVENT_NONE, EVENT_ASYNC, EVENT_SYNC, uint16_t{5}}) {
        EventRecord r = Event(type, 9, 2, 0);
        PutU16(r.data, 0, 0x0203);  // only the low byte is the adapter
        const std::string text = "Disk removed";
        // EVENT_OWN_TEXT_OFFSET counts from the start of the record while r.data starts at
        // EVENT_DATA_OFFSET, so the difference is the index into the data.
        std::copy(text.begin(), text.end(), r.data.begin() + (EVENT_OWN_TEXT_OFFSET - EVENT_DATA_OFFSET));
        r.data[EVENT_OWN_TEXT_OFFSET - EVENT_DATA_OFFSET + text.size()] = 0;
        size_t count = 0;
        std::string format;
        std::vector<EventValue> values;
        const int rc = TranslateEvent(r, [&](size_t n, std::string_view f, std::span<const EventValue> v) {
            count = n;
            format = f;
            // Copying an EventValue copies a string_view and not its characters, so the text it
            // points to must still exist when it is checked after the call.
            values.assign(v.begin(), v.end());
            // An arbitrary number: whatever the callback returns must come back as the result of
            // TranslateEvent.
            return 17;
        });
        EXPECT_EQ(rc, 17);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(format, "Adapter %u, %s");
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(std::get<uint32_t>(values[0]), 3u);
        EXPECT_EQ(std::get<std::string_view>(values[1]), "Disk removed");
        EXPECT_EQ(EventText(r), "Adapter 3, Disk removed");
    }
}

// Without a terminating zero the text has to stop at the last byte of the record. The room from
// the text offset to the record's end is 256 bytes, so exactly 256 characters are expected.
TEST(EventTextTest, OwnTextEndsAtTheRecordsEnd) {
    EventRecord r = Event(EVENT_ASYNC, 9, 2, 0);
    std::fill(r.data.begin() + (EVENT_OWN_TEXT_OFFSET - EVENT_DATA_OFFSET), r.data.end(), uint8_t{'z'});
    EXPECT_EQ(r.OwnText().size(), EVENT_RECORD_BYTES - EVENT_OWN_TEXT_OFFSET);
    EXPECT_EQ(EventText(r), "Adapter 1, " + std::string(256, 'z'));
}

TEST(EventTextTest, TypesWithoutDescriptorsAndNoCallback) {
    int called = 0;
    // Returns how often it has been called, so the result 1 further down proves both that the
    // callback ran and that none of the refused records had reached it.
    auto callback = [&](size_t, std::string_view, std::span<const EventValue>) { return ++called; };
    EXPECT_EQ(TranslateEvent(Event(5, 9, 2), callback), -1);
    EXPECT_EQ(TranslateEvent(Event(EVENT_NONE, 9, 2), callback), -1);
    EXPECT_EQ(TranslateEvent(Event(0xFFFF, 0, 0), callback), -1);
    EXPECT_EQ(called, 0);
    // This record can be translated, so the -1 comes from the empty callback alone.
    EXPECT_EQ(TranslateEvent(Event(EVENT_ASYNC, 9, 2), nullptr), -1);
    EXPECT_EQ(TranslateEvent(Event(EVENT_ASYNC, 9, 2), callback), 1);
    EXPECT_EQ(EventText(Event(5, 9, 2)), "");
}

TEST(EventTextTest, ValuesAreZeroExtendedAndOddSizesSkipped) {
    std::array<uint8_t, EVENT_DATA_BYTES> data{};
    PutU16(data, 0, 0xFFFE);
    PutU32(data, 4, 0xA1B2C3D4);
    data[10] = 0xF0;
    // Six offset and size pairs give four values: sizes 3 and 0 are skipped without leaving a gap,
    // and the rest keep their order. The pair at 250 reads bytes that are still zero.
    const EventDescriptor d = Describe("x", {{0, 2}, {4, 3}, {10, 1}, {4, 4}, {8, 0}, {250, 4}});
    std::array<EventValue, MAX_EVENT_VALUES> values{};
    const size_t n = CollectEventValues(d, data, values);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(std::get<uint32_t>(values[0]), 0xFFFEu);
    EXPECT_EQ(std::get<uint32_t>(values[1]), 0xF0u) << "the size-3 pair gives no value";
    EXPECT_EQ(std::get<uint32_t>(values[2]), 0xA1B2C3D4u);
    EXPECT_EQ(std::get<uint32_t>(values[3]), GetU32(data, 250));
    // A value past the data it is given is not read.
    EXPECT_EQ(CollectEventValues(Describe("x", {{8, 4}, {10, 1}}), std::span<const uint8_t>(data).first(11), values),
              1u);
    // The pair {8, 4} needs bytes 8 to 11 but the span ends after byte 10, so it is dropped and
    // the byte at 10 moves up to the first place.
    EXPECT_EQ(std::get<uint32_t>(values[0]), 0xF0u);

    // Eleven pairs are offered. The count must stop at MAX_EVENT_VALUES, because callers size
    // their value arrays by that constant.
    const EventDescriptor many =
        Describe("x", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}});
    EXPECT_EQ(many.argumentCount, MAX_EVENT_VALUES);
}

// Each conversion is checked against the kind of value it would take. A missing value, a value of
// the wrong kind or an unfinished conversion leaves the conversion's characters in the text as
// they stand.
TEST(EventTextTest, FormattingIsTypeSafe) {
    struct Case {
        const char* format;
        std::vector<EventValue> values;
        const char* text;
    };
    // An unknown conversion uses up no value: in "%q %u" the 2 still goes to %u. With %d the 32
    // bits are read as signed, so 0xFFFFFFFF prints as -1.
    const Case cases[] = {
        {"%u/%lu", {uint32_t{4}, uint32_t{4000000000u}}, "4/4000000000"},
        {"%u %u", {uint32_t{1}}, "1 %u"},
        {"%s", {uint32_t{7}}, "%s"},
        {"%u", {std::string_view("text")}, "%u"},
        {"100%% %s", {std::string_view("done")}, "100% done"},
        {"%d %x %lx", {uint32_t{0xFFFFFFFF}, uint32_t{255}, uint32_t{0xABCDEF}}, "-1 ff abcdef"},
        {"trailing %", {}, "trailing %"},
        {"%l", {uint32_t{1}}, "%l"},
        {"%q %u", {uint32_t{2}}, "%q 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatEventText(c.format, c.values), c.text) << c.format;
}

TEST(EventRecordTest, LayoutRoundTrip) {
    std::array<uint8_t, EVENT_REQUEST_BYTES> bytes;
    // Neighbouring bytes get different values (1, 14, 27 and so on), so a field decoded from a
    // shifted offset would not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    const EventRequest r = DecodeEventRequest(bytes);
    EXPECT_EQ(r.readMode, GetU32(bytes, 0));
    EXPECT_EQ(r.handle, GetU32(bytes, 4));
    EXPECT_EQ(r.record.firstTime, GetU32(bytes, 8));
    EXPECT_EQ(r.record.eventTime, GetU32(bytes, 12));
    EXPECT_EQ(r.record.count, GetU16(bytes, 16));
    EXPECT_EQ(r.record.type, GetU16(bytes, 18));
    EXPECT_EQ(r.record.service, GetU16(bytes, 20));
    EXPECT_EQ(r.record.reserved, GetU16(bytes, 22));
    EXPECT_EQ(r.record.descriptorFlag, GetU16(bytes, 24));
    // Adapter() returns the whole word, 0x6053 with this fill. Cutting it down to the low byte
    // belongs to the translation of a record's own text, not to this accessor.
    EXPECT_EQ(r.record.Adapter(), GetU16(bytes, 26));
    EXPECT_EQ(r.record.StatusIndex(), GetU16(bytes, 30));
    EXPECT_EQ(r.record.Severity(), GetU32(bytes, 42));
    std::array<uint8_t, EVENT_REQUEST_BYTES> back{};
    EncodeEventRequest(r, back);
    // Comparing all bytes also covers the parts of the record data that have no check of their own
    // above.
    EXPECT_EQ(back, bytes);
}

class ReadEventTest : public testing::SimFixture {};

// Follows one read through the transport down to the driver buffer. Of readMode 0x0102 just the
// low byte travels: 2 becomes the request class and then the first 32-bit value after the 28-byte
// driver header. The handle travels as the parameter.
TEST_F(ReadEventTest, RequestAndCopyBack) {
    Seed("default");
    ASSERT_EQ(AccessInit(0), 0);
    ASSERT_EQ(testing::RecordingTransport::Install(), RESULT_OK);
    EventRequest request;
    request.readMode = 0x0102;
    request.handle = 0x00ABCDEF;
    request.record = Event(EVENT_ASYNC, 9, 2);
    ClearJournal();
    ASSERT_EQ(ReadEvent(0, request), RESULT_OK);
    const auto& rec = testing::RecordingTransport::Requests().back();
    EXPECT_EQ(rec.record.command, REQ_READ_EVENT);
    EXPECT_EQ(rec.record.requestClass, 0x02);
    EXPECT_EQ(rec.record.parameter, 0x00ABCDEFu);
    EXPECT_EQ(rec.record.dataLength, 294);
    EXPECT_EQ(rec.record.access, 1);
    std::array<uint8_t, 294> sent{};
    EncodeEventRecord(Event(EVENT_ASYNC, 9, 2), sent);
    EXPECT_EQ(rec.data, std::vector<uint8_t>(sent.begin(), sent.end()));
    const auto calls = Controls(DRV_READ_EVENT);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GetU32(std::span<const uint8_t>(calls[0].input), 28), 2u);
    // The simulated buffer is empty: an empty record comes back.
    EXPECT_EQ(request.record, EventRecord{});
    EXPECT_EQ(request.handle, 0x00ABCDEFu);

    const EventRequest before = [&] {
        EventRequest r = request;
        r.record = Event(EVENT_SYNC, 3, 4);
        return r;
    }();
    request = before;
    // Makes the next driver read fail. The record must then stay as the caller filled it, so the
    // copy back may happen only after a successful read.
    ASSERT_TRUE(sim::InjectDriverFault({sim::DriverFaultKind::FailCall, 1, 0, -1, DRV_READ_EVENT}));
    EXPECT_EQ(ReadEvent(0, request), 0x1000FFFFu);
    EXPECT_EQ(request, before);
}

}  // namespace
}  // namespace ctrlaccess
