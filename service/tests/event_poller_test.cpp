// The event poller: how each controller event is reported, and a poll on the simulated
// controllers with the event log and the messenger.

#include <gtest/gtest.h>

#include "access/byte_order.h"
#include "access/event_record.h"
#include "platform/machine/machine_root.h"
#include "platform/messenger/messenger.h"
#include "platform/service/event_log.h"
#include "service/event_classes.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "ulo_service_fixture.h"

namespace dolvane::testing {
namespace {

namespace ca = ctrlaccess;
namespace svc = platform::service;
namespace msg = platform::messenger;

// Checks how controller events turn into event log entries and network messages. The first test
// feeds hand-built records straight to ClassifyEvent and compares entry type, event id and
// raw-data flag. The fixture tests go the whole way: settings are written, the simulator's events
// are cleared, the service is started, raw event bytes are injected on controller 0, and
// PollEvents is called by hand. The results are then read back from the event log and from the
// workstations' inboxes. Settings are written before StartService because a later change shows
// only after the user control that reloads them.
constexpr uint16_t E = svc::EVENTLOG_ERROR_TYPE;
constexpr uint16_t W = svc::EVENTLOG_WARNING_TYPE;
constexpr uint16_t I = svc::EVENTLOG_INFORMATION_TYPE;

// Fills in a decoded record without the simulator. The index goes to offset 4 of the event data,
// the same place where Inject writes it behind its 18 header bytes. A descriptorFlag of 0 makes an
// event that brings its own text, and only the cases with that flag pass a severity.
ca::EventRecord Event(uint16_t type, uint16_t service, uint16_t index, uint16_t descriptorFlag = 1,
                      uint32_t severity = 0) {
    ca::EventRecord r;
    r.type = type;
    r.service = service;
    r.descriptorFlag = descriptorFlag;
    ca::PutU16(r.data, 4, index);
    ca::PutU32(r.data, 16, severity);
    return r;
}

// Asynchronous events get id 131 plus index, so index 16 gives 147, and an index outside 1 to 84
// falls back to 131 as a warning. Driver events get 109 plus service, capped at 125: service 13
// gives 122, while 16 and 20 both give 125. An event with its own text uses 131 plus index
// whatever its type, up to index 120 (251), so the driver event with service 3 and index 5 gives
// 136, not 112. Its severity picks the entry type: 0 error, 1 warning, 2 information, others
// warning.
TEST(EventClasses, TypeIdAndRawDataOfEachKindOfEvent) {
    struct Case {
        const char* what;
        ca::EventRecord record;
        EventLogClass expected;
    } cases[] = {
        {"async 16", Event(ca::EVENT_ASYNC, 9, 16), {I, 147, true}},
        {"async 0", Event(ca::EVENT_ASYNC, 9, 0), {W, 131, true}},
        {"async 1", Event(ca::EVENT_ASYNC, 3, 1), {E, 132, true}},
        {"async 84", Event(ca::EVENT_ASYNC, 9, 84), {I, 215, true}},
        {"async 85", Event(ca::EVENT_ASYNC, 9, 85), {W, 131, true}},
        {"async 0xFFFF", Event(ca::EVENT_ASYNC, 9, 0xFFFF), {W, 131, true}},
        {"driver 0", Event(ca::EVENT_DRIVER, 0, 0), {E, 109, true}},
        {"driver 5", Event(ca::EVENT_DRIVER, 5, 0), {W, 114, true}},
        {"driver 13", Event(ca::EVENT_DRIVER, 13, 0), {I, 122, true}},
        {"driver 15", Event(ca::EVENT_DRIVER, 15, 0), {I, 124, true}},
        {"driver 16", Event(ca::EVENT_DRIVER, 16, 0), {W, 125, true}},
        {"driver 20", Event(ca::EVENT_DRIVER, 20, 0), {W, 125, true}},
        {"sync", Event(ca::EVENT_SYNC, 9, 4), {E, 126, true}},
        {"test", Event(ca::EVENT_TEST, 0, 0), {W, 127, true}},
        {"type 7", Event(7, 0, 0), {W, 127, true}},
        {"own text, information", Event(ca::EVENT_DRIVER, 3, 5, 0, 2), {I, 136, false}},
        {"own text, error", Event(ca::EVENT_ASYNC, 3, 0, 0, 0), {E, 131, false}},
        {"own text, warning", Event(ca::EVENT_ASYNC, 3, 120, 0, 1), {W, 251, false}},
        {"own text, other severity", Event(ca::EVENT_ASYNC, 3, 1, 0, 9), {W, 132, false}},
        {"own text, index past the table", Event(ca::EVENT_ASYNC, 3, 121, 0, 2), {I, 131, false}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the case's
    // label tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(ClassifyEvent(c.record), c.expected) << c.what;
}

class EventPollerTest : public UloServiceFixture {
protected:
    // The flag must be cleared before the base SetUp runs, so that the service is not started
    // there and each test can write its settings and clear old events first.
    void SetUp() override {
        startInSetUp_ = false;
        UloServiceFixture::SetUp();
    }
    // Lays out the raw event as the simulator takes it: type at 10, service at 12, descriptor flag
    // at 16, then the event data from 18. The service stands in both the header and the data. The
    // function returns void because gtest's ASSERT macros need that.
    void Inject(uint16_t type, uint16_t service, uint16_t index) {
        sim::EventBytes bytes{};
        ca::PutU16(std::span<uint8_t>(bytes), 10, type);
        ca::PutU16(std::span<uint8_t>(bytes), 12, service);
        ca::PutU16(std::span<uint8_t>(bytes), 16, 1);
        ca::PutU16(std::span<uint8_t>(bytes), 18 + 2, service);
        ca::PutU16(std::span<uint8_t>(bytes), 18 + 4, index);
        // This 3 is the drive number that the expected text for index 16 shows as "Array Drive 3".
        ca::PutU32(std::span<uint8_t>(bytes), 18 + 6, 3);
        std::string error;
        ASSERT_TRUE(sim::InjectEvent(0, bytes, &error)) << error;
    }
    // Keeps only ids in the controller range, both ends included, so other entries in the log
    // cannot disturb the counts. The order of the log is kept, which lets the tests match entries
    // by position.
    std::vector<svc::EventLogRecord> ControllerEntries() {
        svc::EventLogContents log;
        EXPECT_TRUE(svc::ReadEventLog(log));
        std::vector<svc::EventLogRecord> out;
        for (auto& r : log.records)
            if (r.eventId >= EVMSG_CONTROLLER_FIRST && r.eventId <= EVMSG_CONTROLLER_LAST) out.push_back(r);
        return out;
    }
    std::vector<msg::NetMessage> Inbox(const std::string& name) {
        std::vector<msg::NetMessage> m;
        EXPECT_TRUE(msg::ReadInbox(name, m));
        return m;
    }
};

TEST_F(EventPollerTest, EntriesAndMessagesForEachEvent) {
    // The second name is written in capitals but its inbox is read as "ws2" below, so the test
    // also holds that workstation names ignore case.
    WriteEventSettings(std::nullopt, {"ws1", "WS2"});
    ASSERT_TRUE(sim::ClearEvents(-1));
    StartService();
    // Asynchronous index 16 becomes id 147 and driver service 20 becomes 125, in the order of
    // injection.
    Inject(ca::EVENT_ASYNC, 9, 16);
    Inject(ca::EVENT_DRIVER, 20, 0);
    service_->PollEvents();
    auto entries = ControllerEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].eventId, 147u);
    EXPECT_EQ(entries[0].type, I);
    EXPECT_EQ(entries[0].source, "Ombrix");
    ASSERT_EQ(entries[0].strings.size(), 1u);
    EXPECT_EQ(entries[0].strings[0], "Adapter 0, Array Drive 3: failed drive replaced by Logical Drive 0");
    EXPECT_EQ(entries[0].data.size(), ca::EVENT_RECORD_BYTES);
    EXPECT_EQ(entries[1].eventId, 125u);
    EXPECT_EQ(entries[1].type, W);
    for (const char* ws : {"ws1", "ws2"}) {
        auto inbox = Inbox(ws);
        ASSERT_EQ(inbox.size(), 2u) << ws;
        EXPECT_EQ(inbox[0].text, "Adapter 0, Array Drive 3: failed drive replaced by Logical Drive 0");
        EXPECT_EQ(inbox[1].text, entries[1].strings[0]);
    }
    // A second pass finds nothing new.
    service_->PollEvents();
    EXPECT_EQ(ControllerEntries().size(), 2u);
}

// Event texts are code page 1252: "\x80" is the euro sign in the entry and the message.
TEST_F(EventPollerTest, TextsAreReadInTheSystemsCodePage) {
    WriteEventSettings(std::nullopt, {"ws1"});
    ASSERT_TRUE(sim::ClearEvents(-1));
    StartService();
    std::string error;
    // The comma after \x80 ends the hex escape; a hex digit placed there would be taken as part of
    // it.
    ASSERT_TRUE(sim::InjectEvent(0, sim::OwnTextEvent(0, 1, 0, "Costs 5 \x80, caf\xE9"), &error)) << error;
    service_->PollEvents();
    const auto entries = ControllerEntries();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].strings.size(), 1u);
    EXPECT_EQ(entries[0].strings[0], "Adapter 0, Costs 5 \xE2\x82\xAC, caf\xC3\xA9");
    const auto inbox = Inbox("ws1");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].text, "Adapter 0, Costs 5 \xE2\x82\xAC, caf\xC3\xA9");
    // "Adapter 0, " is 11 characters and "Costs 5 €, café" is 15, so 26 UTF-16 units or 52 bytes.
    // The same text takes 29 bytes in UTF-8.
    EXPECT_EQ(inbox[0].bytes, 2u * 26u) << "the euro sign is one UTF-16 character";
}

TEST_F(EventPollerTest, LogEventsZeroWritesNoEntryButStillSends) {
    // Zero turns the entries off. With nullopt, as in the other tests, they are written.
    WriteEventSettings(0, {"ws1", "ws2"});
    ASSERT_TRUE(sim::ClearEvents(-1));
    StartService();
    EXPECT_FALSE(service_->LogEvents());
    Inject(ca::EVENT_ASYNC, 9, 20);
    service_->PollEvents();
    EXPECT_TRUE(ControllerEntries().empty());
    EXPECT_EQ(Inbox("ws1").size(), 1u);
    EXPECT_EQ(Inbox("ws2").size(), 1u);
}

TEST_F(EventPollerTest, MessagesGoThroughTheMessengerAsLoadedAndComeFromTheComputerName) {
    WriteEventSettings(std::nullopt, {"ws1", "ws2"});
    ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("os"), "computer_name = SERVER7\n"));
    ASSERT_TRUE(sim::ClearEvents(-1));
    StartService();
    struct Case {
        const char* conf;
        size_t ws1, ws2;  // messages each inbox gains
    } cases[] = {
        {"", 1, 1},
        {"missing library\n", 0, 0},
        {"missing function\n", 0, 0},
        {"unknown WS1\n", 0, 1},
        {"# no switch\n", 1, 1},
    };
    uint16_t index = 16;
    for (const auto& c : cases) {
        // The file changes while the service runs, so each poll has to go by the messenger's
        // current state and not by what held at start.
        ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("messenger.conf"), c.conf));
        // Entries and messages pile up over the cases, so each case is measured against counts
        // taken just before its own event.
        const size_t ws1 = Inbox("ws1").size(), ws2 = Inbox("ws2").size(), entries = ControllerEntries().size();
        Inject(ca::EVENT_ASYNC, 9, index++);
        service_->PollEvents();
        EXPECT_EQ(ControllerEntries().size(), entries + 1) << c.conf << ": the entry is written either way";
        EXPECT_EQ(Inbox("ws1").size(), ws1 + c.ws1) << c.conf;
        EXPECT_EQ(Inbox("ws2").size(), ws2 + c.ws2) << c.conf;
    }
    // The cases above leave three messages here, one each from the first, fourth and fifth.
    for (const auto& m : Inbox("ws2")) {
        EXPECT_EQ(m.from, "SERVER7");
        EXPECT_EQ(m.bytes, 2 * msg::ToUtf16(m.text).size()) << "the buffer without its terminating zero";
    }
}

TEST_F(EventPollerTest, UserControl128ReachesTheNewWorkstationList) {
    WriteEventSettings(std::nullopt, {"old"});
    ASSERT_TRUE(sim::ClearEvents(-1));
    StartService();
    EXPECT_EQ(service_->Workstations(), (std::vector<std::string>{"old"}));
    WriteEventSettings(std::nullopt, {"new1", "new2"});
    // Until this control arrives the service keeps the list it read at start, whatever the
    // settings now say.
    service_->Handler(svc::SERVICE_USER_CONTROL_FIRST);
    EXPECT_EQ(service_->Workstations(), (std::vector<std::string>{"new1", "new2"}));
    Inject(ca::EVENT_ASYNC, 9, 21);
    service_->PollEvents();
    EXPECT_TRUE(Inbox("old").empty());
    EXPECT_EQ(Inbox("new1").size(), 1u);
    EXPECT_EQ(Inbox("new2").size(), 1u);
    // Without a Workstations value the list is gone after the reload.
    WriteEventSettings(std::nullopt, {});
    service_->Handler(svc::SERVICE_USER_CONTROL_FIRST);
    EXPECT_TRUE(service_->Workstations().empty());
}

}  // namespace
}  // namespace dolvane::testing
