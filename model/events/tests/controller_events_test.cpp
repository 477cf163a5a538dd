// Reading, classifying, translating and clearing controller events, against the scripted
// transport and (the empty buffer) against the simulated controllers.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "access/event_record.h"
#include "access/request_record.h"
#include "model/controller/controller.h"
#include "model/events/event_buffer.h"
#include "model/events/event_class.h"
#include "model/host.h"
#include "model/session.h"
#include "model/testing/scripted_fixture.h"
#include "simulator/sim_api.h"

namespace model::testing {
namespace {

using ctrlaccess::EventRecord;
using ctrlaccess::EventRequest;
using ctrlaccess::REQ_READ_EVENT;

// Unlike the 0x1234 the classification test sends, so the handle that comes back can't be mistaken
// for the one that went out.
constexpr uint32_t kReturnedHandle = 0x00000042;

// Builds a record that carries its own message: descriptorFlag 0, the severity as a 32-bit word at
// data offset 16 and the text behind it. The length of `text` is not checked, so a caller must
// keep it within the room left in `data`.
EventRecord OwnText(uint32_t severity, std::string_view text) {
    EventRecord r;
    r.type = ctrlaccess::EVENT_DRIVER;
    r.descriptorFlag = 0;
    r.data[0] = 3;  // adapter
    ctrlaccess::PutU32(r.data, 16, severity);
    // EVENT_OWN_TEXT_OFFSET counts from the start of the record and `data` begins at
    // EVENT_DATA_OFFSET, hence the subtraction. Exactly text.size() bytes are copied, with no
    // terminator, since a string_view need not have one.
    std::memcpy(r.data.data() + (ctrlaccess::EVENT_OWN_TEXT_OFFSET - ctrlaccess::EVENT_DATA_OFFSET), text.data(),
                text.size());
    return r;
}

// Builds a record whose message comes from a descriptor. The service goes both into its own field
// and into the data at offset 2, where the text takes its values from; for EVENT_DRIVER rows the
// tests pass the driver code as `service`.
EventRecord Described(uint16_t type, uint16_t service, uint16_t status) {
    EventRecord r;
    r.type = type;
    r.service = service;
    r.descriptorFlag = 1;
    ctrlaccess::PutU16(r.data, 0, 1);        // adapter
    ctrlaccess::PutU16(r.data, 2, service);  // service
    ctrlaccess::PutU16(r.data, 4, status);   // status index
    r.firstTime = 1000;
    r.eventTime = 2000;
    r.count = 7;
    return r;
}

// The event buffer answers with `record` and a new handle.
Answer EventAnswer(const EventRecord& record) {
    return [record](const ScriptedRequest&, std::span<uint8_t> data, uint32_t& parameter) {
        ctrlaccess::EncodeEventRecord(record, data);
        parameter = kReturnedHandle;
        return ctrlaccess::RESULT_OK;
    };
}

// Holds the one controller a test works on. Use() replaces it, so a reference from an earlier
// Use() dangles after the next call.
class ControllerEventsTest : public ScriptedFixture {
protected:
    // A controller whose event buffer answers with `event` (none: the request fails).
    CController& Use(std::optional<EventRecord> event, ctrlaccess::ResultCode failure = 0x0100000B) {
        ScriptedController c = BuildController();
        // The request can succeed with an empty record or fail outright; both make ReadEvent
        // false, and the status tells them apart.
        c.answers[Direct(REQ_READ_EVENT)] = event ? EventAnswer(*event) : Fail(failure);
        InstallControllers({c});
        controller_ = std::make_unique<CController>(0, 0, HostInfoBlock{});
        EXPECT_EQ(controller_->number, 0);
        // Building the controller sends requests of its own. Dropping them here lets a test expect
        // exactly one event request afterwards.
        ScriptedTransport::ClearLog();
        return *controller_;
    }
    std::unique_ptr<CController> controller_;
};

struct ClassCase {
    const char* name;
    EventRecord record;
    uint32_t expected;
};

TEST_F(ControllerEventsTest, ReadEventClassifiesEveryKindOfEvent) {
    using namespace ctrlaccess;
    // In the driver rows the second argument of Described is the code that decides; in the
    // asynchronous rows it is the third, the status index. Statuses 83, 84 and 85 are neighbours
    // with three different classes, so an index off by one shows. Severity 7, status 0xFFFF and
    // type 9 cover values without an entry of their own, which come out as warnings.
    const std::vector<ClassCase> cases = {
        {"own text, error", OwnText(0, "x"), EVENT_CLASS_ERROR},
        {"own text, warning", OwnText(1, "x"), EVENT_CLASS_WARNING},
        {"own text, information", OwnText(2, "x"), EVENT_CLASS_INFORMATION},
        {"own text, severity 7", OwnText(7, "x"), EVENT_CLASS_WARNING},
        {"driver code 0", Described(EVENT_DRIVER, 0, 0), EVENT_CLASS_ERROR},
        {"driver code 5", Described(EVENT_DRIVER, 5, 0), EVENT_CLASS_WARNING},
        {"driver code 12", Described(EVENT_DRIVER, 12, 0), EVENT_CLASS_ERROR},
        {"driver code 14", Described(EVENT_DRIVER, 14, 0), EVENT_CLASS_INFORMATION},
        {"driver code 15", Described(EVENT_DRIVER, 15, 0), EVENT_CLASS_INFORMATION},
        {"driver code 20", Described(EVENT_DRIVER, 20, 0), EVENT_CLASS_WARNING},
        {"synchronous", Described(EVENT_SYNC, 9, 3), EVENT_CLASS_ERROR},
        {"asynchronous status 0", Described(EVENT_ASYNC, 9, 0), EVENT_CLASS_WARNING},
        {"asynchronous status 1", Described(EVENT_ASYNC, 9, 1), EVENT_CLASS_ERROR},
        {"asynchronous status 16", Described(EVENT_ASYNC, 9, 16), EVENT_CLASS_INFORMATION},
        {"asynchronous status 46", Described(EVENT_ASYNC, 9, 46), EVENT_CLASS_WARNING},
        {"asynchronous status 83", Described(EVENT_ASYNC, 9, 83), EVENT_CLASS_ERROR},
        {"asynchronous status 84", Described(EVENT_ASYNC, 9, 84), EVENT_CLASS_INFORMATION},
        {"asynchronous status 85", Described(EVENT_ASYNC, 9, 85), EVENT_CLASS_WARNING},
        {"asynchronous status 0xFFFF", Described(EVENT_ASYNC, 9, 0xFFFF), EVENT_CLASS_WARNING},
        {"test event", Described(EVENT_TEST, 0, 0), EVENT_CLASS_WARNING},
        {"unknown type", Described(9, 0, 0), EVENT_CLASS_WARNING},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        CController& ctl = Use(c.record);
        EventRequest request;
        request.handle = 0x1234;
        ASSERT_TRUE(ctl.ReadEvent(EVENT_READ_SERVICE, request));
        EXPECT_EQ(ctl.status, 0u);
        // The read mode goes in as an argument; on return this field holds the class worked out
        // from the record.
        EXPECT_EQ(request.readMode, c.expected);
        // The scripted answer encodes the record into bytes and ReadEvent decodes them, so
        // equality covers the whole round trip.
        EXPECT_EQ(request.record, c.record);
        EXPECT_EQ(request.handle, kReturnedHandle);

        const auto sent = RequestsOf(Direct(REQ_READ_EVENT));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].requestClass, EVENT_READ_SERVICE) << "the read mode travels as the class";
        EXPECT_EQ(sent[0].parameter, 0x1234u) << "the handle travels as the parameter";
    }
}

TEST_F(ControllerEventsTest, EmptyBufferIsFalseWithStatusZero) {
    CController& ctl = Use(EventRecord{});
    // A leftover failure code: the 0 expected below must be written by ReadEvent and can't be the
    // value from before.
    ctl.status = 0x0100FFFF;
    EventRequest request;
    // The request itself succeeds here. The result is false because the record that came back has
    // type EVENT_NONE.
    EXPECT_FALSE(ctl.ReadEvent(ctrlaccess::EVENT_READ_CONSOLE, request));
    EXPECT_EQ(ctl.status, 0u);
    EXPECT_EQ(request.record.type, ctrlaccess::EVENT_NONE);
}

TEST_F(ControllerEventsTest, FailedReadKeepsTheRecordAndReportsTheStatus) {
    CController& ctl = Use(std::nullopt, 0x0100000B);
    EventRequest request;
    // Filled in beforehand, because with a default record an overwrite by an empty one would go
    // unnoticed.
    request.record = Described(ctrlaccess::EVENT_ASYNC, 9, 16);
    const EventRequest before = request;
    EXPECT_FALSE(ctl.ReadEvent(ctrlaccess::EVENT_READ_NOTIFIER, request));
    EXPECT_EQ(ctl.status, 0x0100000Bu);
    EXPECT_EQ(request.record, before.record);
    EXPECT_EQ(request.handle, before.handle);
}

TEST_F(ControllerEventsTest, EventTextTranslatesCutsAndNeverShowsAStaleText) {
    // The answer of the event buffer plays no part here: EventText works on the record it is
    // handed.
    CController& ctl = Use(EventRecord{});
    EventRequest own;
    own.record = OwnText(1, "disk gone");
    std::array<char, 64> text{};
    ASSERT_TRUE(ctl.EventText(own, text));
    EXPECT_STREQ(text.data(), "Adapter 3, disk gone");

    // Eight bytes hold the seven letters of "Adapter" and the terminator. The '#' fill makes a
    // missing terminator visible.
    std::array<char, 8> small{};
    small.fill('#');
    // A cut text still counts as a success; just the missing descriptor below gives false.
    EXPECT_TRUE(ctl.EventText(own, small));
    EXPECT_STREQ(small.data(), "Adapter") << "cut to the buffer and terminated";

    EventRequest unknown;
    unknown.record = Described(9, 0, 0);  // no descriptor for this type
    text.fill('#');
    EXPECT_FALSE(ctl.EventText(unknown, text));
    EXPECT_STREQ(text.data(), "") << "not the text of the event before";
    // The formatting buffer is emptied too, not just the caller's, or a later reader of
    // EventBufferText would get "Adapter 3, disk gone" again.
    EXPECT_EQ(EventBufferText(), "");

    EventRequest async;
    // Status index 2 has no text of its own, so the number is shown instead. Adapter 1 and service
    // 11 come from the data words that Described fills.
    async.record = Described(ctrlaccess::EVENT_ASYNC, 11, 2);
    ASSERT_TRUE(ctl.EventText(async, text));
    EXPECT_STREQ(text.data(), "Adapter 1, service 11, async. status 2/0 unknown");
}

TEST(EventBufferTest, EachThreadFormatsIntoItsOwnBuffer) {
    // Two threads translating at once each read back their own text.
    std::atomic<int> mixed{0};
    // Counts mismatches in an atomic rather than asserting in each round. The values 1 and 22222
    // give texts of different length and content, so a buffer shared by both threads would show up
    // as a mismatch.
    auto run = [&](uint32_t value) {
        const std::array<ctrlaccess::EventValue, 1> values = {value};
        const std::string expected = "value " + std::to_string(value);
        for (int i = 0; i < 2000; ++i) {
            FormatToEventBuffer(1, "value %u", values);
            if (EventBufferText() != expected) ++mixed;
        }
    };
    std::thread a(run, 1u);
    std::thread b(run, 22222u);
    // Both joins must come before `mixed` is read and before the threads are destroyed; destroying
    // a joinable std::thread terminates the program.
    a.join();
    b.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST_F(ControllerEventsTest, ClearEventsSendsTheClearingReadMode) {
    CController& ctl = Use(EventRecord{});
    // An empty record makes ReadEvent false, yet clearing succeeds: here it is enough that the
    // request went through.
    EXPECT_TRUE(ctl.ClearEvents());
    const auto sent = RequestsOf(Direct(REQ_READ_EVENT));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].requestClass, ctrlaccess::EVENT_READ_CLEAR);

    // Replaces the first controller, so `ctl` must not be used from here on.
    CController& failing = Use(std::nullopt, 0x01000123);
    EXPECT_FALSE(failing.ClearEvents());
    EXPECT_EQ(failing.status, 0x01000123u);
}

TEST_F(ControllerEventsTest, ClearLogBufferRunsItsThreeStepsInOrderAndStopsAtAFailure) {
    constexpr uint32_t kOp2E = 0x2000002E, kOp2F = 0x2000002F, kOp7E = 0x7E;
    struct Case {
        const char* name;
        uint32_t failing;  // 0: none
        std::vector<RequestKey> sent;
    };
    // A failing step is itself sent and nothing after it, so "second fails" expects two requests.
    const std::vector<Case> cases = {
        {"all succeed", 0, {Firmware(kOp2E), Firmware(kOp2F), Firmware(kOp7E)}},
        {"first fails", kOp2E, {Firmware(kOp2E)}},
        {"second fails", kOp2F, {Firmware(kOp2E), Firmware(kOp2F)}},
        {"third fails", kOp7E, {Firmware(kOp2E), Firmware(kOp2F), Firmware(kOp7E)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedController sc = BuildController();
        sc.answers[Firmware(kOp2E)] = Reply({});
        // The 0xAA bytes, like the 0xBB bytes further down, are written into the request's buffer.
        // They differ from the driver word, so a step that reused an answered buffer would send
        // 0xBBBBBBBB instead of 0x12345678.
        sc.answers[Firmware(kOp7E)] = Reply({0xAA, 0xAA, 0xAA, 0xAA});
        InstallControllers({sc});
        CController ctl(0, 0, HostInfoBlock{});
        ASSERT_EQ(ctl.driverWord, 0x12345678u);
        // Answered after the description read, so that the driver word came back first.
        ScriptedTransport::Uninstall();
        if (c.failing != 0) sc.answers[Firmware(c.failing)] = Fail(0x01000077);
        // Set in each case, since the first script left this operation out. The failure has to be
        // repeated here, or Reply would overwrite the one set on the line above.
        sc.answers[Firmware(kOp2F)] = c.failing == kOp2F ? Fail(0x01000077) : Reply({0xBB, 0xBB, 0xBB, 0xBB});
        InstallControllers({sc});

        EXPECT_EQ(ctl.ClearLogBuffer(), c.failing == 0);
        EXPECT_EQ(ctl.status, c.failing == 0 ? 0u : 0x01000077u);
        EXPECT_EQ(Keys(), c.sent);
        for (uint32_t op : {kOp2F, kOp7E}) {
            // Steps that were not reached have no requests, so the loop body is skipped for them.
            for (const ScriptedRequest& r : RequestsOf(Firmware(op))) {
                ASSERT_EQ(r.data.size(), 4u);
                EXPECT_EQ(ctrlaccess::GetU32(r.data, 0), 0x12345678u) << "the driver word, whatever came back";
            }
        }
    }
}

TEST(ControllerEventsSimulatorTest, EmptySimulatedBufferIsFalseWithStatusZero) {
    platform::machine::ScopedMachineRoot root;
    std::string error;
    ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
    // Declared after `root`, so the session is destroyed before the machine root it was opened on.
    CSession session;
    ASSERT_TRUE(session.Open(0));
    // Each call fills the list that the next one indexes, so the order is fixed, and the ASSERTs
    // stop the test before an empty list is indexed.
    ASSERT_TRUE(session.ListTransports());
    ASSERT_TRUE(session.transports[0].ListHosts());
    ASSERT_EQ(session.transports[0].hosts.size(), 1u);
    CHost& host = session.transports[0].hosts[0];
    ASSERT_TRUE(host.ConnectNoLogin());
    ASSERT_FALSE(host.controllers.empty());
    CController& ctl = host.controllers[0];
    EventRequest request;
    EXPECT_FALSE(ctl.ReadEvent(ctrlaccess::EVENT_READ_CONSOLE, request));
    EXPECT_EQ(ctl.status, 0u);
    EXPECT_EQ(request.record.type, ctrlaccess::EVENT_NONE);
    EXPECT_TRUE(ctl.ClearEvents());
}

}  // namespace
}  // namespace model::testing
