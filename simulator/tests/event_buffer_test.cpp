// The driver's event buffer: read modes, handles, clearing, the ring limit, ages, the
// shared Windows 9x device, and the buffer in the machine file.
#include <algorithm>
#include <string>
#include <vector>

#include "simulator/event_api.h"
#include "simulator/event_buffer.h"
#include "simulator/event_sources.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/event_file.h"
#include "simulator/machine/machine_file.h"
#include "simulator/tests/driver_calls.h"
#include "simulator/tests/firmware_call_words.h"

namespace {

using namespace drvtest;

// As a handle sent with a mode 0 read, -1 starts at the oldest event held. As a handle that comes
// back, it says there is no later event to go on to.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The default return code 0 is not the success code, which is 1, so an answer that was never
// filled in can't pass for a good one. The accessors index into the record and need all 294 bytes;
// after a read with a short block the record stays empty and just rc may be used.
struct ReadAnswer {
    uint32_t rc = 0;
    uint32_t handle = 0;
    std::vector<uint8_t> record;  // 294 bytes
    // Type 0 is how an answer says that no event was read. The loops in Drain and Walk stop on it,
    // because the return code is 1 in that case too.
    uint16_t Type() const { return Get16(record, 10); }
    uint16_t Adapter() const { return Get16(record, 18); }
    uint16_t Index() const { return Get16(record, 22); }
};

// Tests put events in through the simulator's own calls and read them back through the driver
// handle h_, so both ends of the buffer are covered. Use or UseText must run first, since they
// seed the machine, fix the clock and open the device that Read calls.
class EventBufferTest : public DriverFixture {
protected:
    // The machine is seeded before the clock is set and the device opened, because the clock is
    // kept in the machine and the device name is looked up against it.
    void Use(const char* sample, const char* device = "\\\\.\\Scsi0:") {
        Seed(sample);
        Virtual();
        h_ = Open(device);
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // For machines that need sections no sample has, such as a smaller event limit; the text
    // replaces the sample as a whole.
    void UseText(const std::string& text) {
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        Virtual();
        h_ = Open("\\\\.\\Scsi0:");
        ASSERT_NE(h_, platform::driver::INVALID_DEVICE_HANDLE);
    }
    // A clock that stands still makes ages exact: they change when a test calls AdvanceClock, not
    // with the time the test takes.
    void Virtual() { ASSERT_TRUE(sim::SetVirtualClock(kNow)); }

    // The block is a mode word, a handle word and the 294-byte record, 4 + 4 + 294 = 302. The 0xEE
    // filler makes bytes the driver failed to write show up, where a zeroed block would look like
    // an empty answer.
    ReadAnswer Read(uint32_t mode, uint32_t handle = kNone, size_t size = 302) {
        std::vector<uint8_t> block(size, 0xEE);  // the caller's record is overwritten in every answer
        Put32(block, 0, mode);
        Put32(block, 4, handle);
        auto srb = Srb(0x4C0F, block);
        EXPECT_TRUE(Call(h_, srb));
        ReadAnswer a;
        a.rc = ReturnCode(srb);
        // The answer's offsets include the 28 bytes in front of the block: the handle is at 28 + 4
        // = 32 and the record at 28 + 8 = 36, ending at 330. With a smaller block these reads
        // would run past the end of the buffer.
        if (size >= 302) {
            a.handle = Get32(srb, 32);
            a.record.assign(srb.begin() + 36, srb.begin() + 36 + 294);
        }
        return a;
    }
    // An array drive event whose status index tells the events apart.
    uint32_t Inject(uint16_t index, int controller = 0) {
        // On failure the result is 0, which is also the handle of a first event, so the
        // expectation below is what reports the failure.
        std::string error;
        auto h = sim::InjectEvent(controller, sim::DriveEvent(static_cast<uint16_t>(controller), index, 1), &error);
        EXPECT_TRUE(h.has_value()) << error;
        return h.value_or(0);
    }
    // Reads with `mode` until the buffer has nothing more for it; the status indexes read.
    std::vector<uint16_t> Drain(uint32_t mode) {
        // The odd handle sent with the reads shows that the reader modes go by their cursor and
        // not by the handle. The 600 rounds are more than a buffer can hold, as its limit is at
        // most 256, so a cursor that never moves ends in a failure and not in an endless loop.
        std::vector<uint16_t> out;
        for (int i = 0; i < 600; ++i) {
            ReadAnswer a = Read(mode, 0x12345678);
            EXPECT_EQ(a.rc, 1u);
            if (a.Type() == 0) return out;
            out.push_back(a.Index());
        }
        ADD_FAILURE() << "mode " << mode << " never ran out of events";
        return out;
    }
    // Walks from -1 as the consoles do; the status indexes and the handles that came back.
    std::vector<uint16_t> Walk(std::vector<uint32_t>* handles = nullptr) {
        // There are two regular ends: an answer without an event, which happens at once on an
        // empty buffer, and an event that comes with handle -1, which is the newest. The handle is
        // stored before the second check, so the list of handles includes that final -1.
        std::vector<uint16_t> out;
        uint32_t handle = kNone;
        for (int i = 0; i < 600; ++i) {
            ReadAnswer a = Read(0, handle);
            EXPECT_EQ(a.rc, 1u);
            if (a.Type() == 0) return out;
            out.push_back(a.Index());
            if (handles) handles->push_back(a.handle);
            if (a.handle == kNone) return out;
            handle = a.handle;
        }
        ADD_FAILURE() << "the walk never ended";
        return out;
    }

    // Read always goes through this handle, so a test can switch to another device by assigning to
    // it.
    platform::driver::DeviceHandle h_ = platform::driver::INVALID_DEVICE_HANDLE;
};

TEST_F(EventBufferTest, EmptyBufferAnswersAZeroRecordAndKeepsTheHandle) {
    Use("default");
    // Mode 0 goes by handle and the others by cursor, yet with nothing to read they must answer
    // alike. Handle 77 was never given out and still comes back unchanged.
    for (uint32_t mode : {0u, 1u, 2u, 4u}) {
        for (uint32_t handle : {kNone, 0u, 77u}) {
            ReadAnswer a = Read(mode, handle);
            EXPECT_EQ(a.rc, 1u) << mode;
            EXPECT_EQ(a.record, std::vector<uint8_t>(294, 0)) << mode;
            EXPECT_EQ(a.handle, handle) << mode;
        }
    }
}

TEST_F(EventBufferTest, WalkFromMinusOneListsEveryEventAndEndsWithMinusOne) {
    Use("default");
    std::vector<uint32_t> raised;
    for (uint16_t i = 20; i < 25; ++i) raised.push_back(Inject(i));
    std::vector<uint32_t> handles;
    EXPECT_EQ(Walk(&handles), (std::vector<uint16_t>{20, 21, 22, 23, 24}));
    // Each answer names the next event; the newest comes with -1.
    EXPECT_EQ(handles, (std::vector<uint32_t>{raised[1], raised[2], raised[3], raised[4], kNone}));
    EXPECT_EQ(Walk(), (std::vector<uint16_t>{20, 21, 22, 23, 24})) << "walking takes nothing away";
    // Starting in the middle, and past the newest event: nothing, the handle as sent.
    ReadAnswer mid = Read(0, raised[3]);
    EXPECT_EQ(mid.Index(), 23);
    // One past the newest handle is the number the next event will get. That is why the same read
    // finds event 25 once it has been raised.
    ReadAnswer past = Read(0, raised[4] + 1);
    EXPECT_EQ(past.Type(), 0);
    EXPECT_EQ(past.handle, raised[4] + 1);
    // A walk that stopped at the end goes on with the events raised since.
    Inject(25);
    EXPECT_EQ(Read(0, raised[4] + 1).Index(), 25);
}

// Modes 1, 2 and 4 each remember how far they have read. After event 33 is raised, mode 1 gets
// just that one, mode 4 gets all four because it had read nothing yet, and mode 2 gets the one it
// still lacks.
TEST_F(EventBufferTest, EachReaderModeSeesEachNewEventOnce) {
    Use("default");
    for (uint16_t i = 30; i < 33; ++i) Inject(i);
    EXPECT_EQ(Drain(1), (std::vector<uint16_t>{30, 31, 32}));
    EXPECT_EQ(Drain(1), std::vector<uint16_t>{}) << "read once";
    EXPECT_EQ(Drain(2), (std::vector<uint16_t>{30, 31, 32})) << "every mode has its own cursor";
    Inject(33);
    EXPECT_EQ(Drain(1), std::vector<uint16_t>{33});
    EXPECT_EQ(Drain(4), (std::vector<uint16_t>{30, 31, 32, 33}));
    EXPECT_EQ(Drain(2), std::vector<uint16_t>{33});
    EXPECT_EQ(Walk(), (std::vector<uint16_t>{30, 31, 32, 33})) << "the modes leave the events in the buffer";
}

TEST_F(EventBufferTest, ClearEmptiesTheBufferForEveryReader) {
    Use("default");
    for (uint16_t i = 40; i < 43; ++i) Inject(i);
    // Mode 1 stops after the first of three events, so the clear happens with two still unread for
    // it and all three unread for modes 2 and 4.
    EXPECT_EQ(Read(1).Index(), 40);
    // Mode 254 clears. It answers like a read of an empty buffer, with success and a zero record,
    // not with the events it removed.
    ReadAnswer cleared = Read(254, 5);
    EXPECT_EQ(cleared.rc, 1u);
    EXPECT_EQ(cleared.record, std::vector<uint8_t>(294, 0));
    EXPECT_EQ(Walk(), std::vector<uint16_t>{});
    for (uint32_t mode : {1u, 2u, 4u}) EXPECT_EQ(Drain(mode), std::vector<uint16_t>{}) << mode;
    // An event raised after the clear must reach the readers, which shows that their cursors were
    // not left somewhere beyond it.
    Inject(43);
    EXPECT_EQ(Walk(), std::vector<uint16_t>{43});
    for (uint32_t mode : {1u, 2u, 4u}) EXPECT_EQ(Drain(mode), std::vector<uint16_t>{43}) << mode;
    EXPECT_EQ(Read(254).rc, 1u) << "clearing an empty buffer";
}

TEST_F(EventBufferTest, FullRingDropsTheOldestAndReadersGoOnWithWhatIsLeft) {
    // With a limit of 4, the six events with indexes 0 to 5 push out the two oldest and leave 2 to
    // 5.
    std::string text = *sim::SampleText("default") + "\n[events]\nlimit = 4\n";
    UseText(text);
    std::vector<uint32_t> raised;
    for (uint16_t i = 0; i < 6; ++i) raised.push_back(Inject(i));
    EXPECT_EQ(Walk(), (std::vector<uint16_t>{2, 3, 4, 5}));
    EXPECT_EQ(Read(0, raised[0]).Index(), 2) << "a dropped event's handle goes on with the oldest held";
    // Mode 1 had read nothing, so its cursor still stands at the dropped events. It must skip to
    // the oldest event held and not answer that there is none.
    EXPECT_EQ(Drain(1), (std::vector<uint16_t>{2, 3, 4, 5}));
    auto held = sim::ListEvents(0);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->size(), 4u);
}

TEST_F(EventBufferTest, TimeWordsComeBackAsAges) {
    Use("default");
    auto record = sim::DriveEvent(0, 20, 1);
    ASSERT_TRUE(sim::InjectEvent(0, record));  // both times now
    auto aged = record;
    // The first two words of a record passed to InjectEventWithAges are ages in seconds, and 0
    // there means no time. The second word is left at 0 by the builder.
    sim::Put32(aged, 0, 100);  // the first time 100 seconds ago, no event time
    ASSERT_TRUE(sim::InjectEventWithAges(0, aged));
    ASSERT_TRUE(sim::AdvanceClock(30));
    struct Case {
        uint32_t first, second;
    };
    // After 30 seconds, the event stamped at injection is 30 old on both words. The other is 100 +
    // 30 = 130 old on the first word, and its missing event time stays 0 and doesn't age.
    const Case want[] = {{30, 30}, {130, 0}};
    uint32_t handle = kNone;
    for (const Case& c : want) {
        ReadAnswer a = Read(0, handle);
        EXPECT_EQ(Get32(a.record, 0), c.first);
        EXPECT_EQ(Get32(a.record, 4), c.second);
        handle = a.handle;
    }
    // Clearing leaves the new event as the oldest, so a read from -1 gets it.
    ASSERT_TRUE(sim::ClearEvents(0));
    ASSERT_TRUE(sim::InjectEvent(0, record));
    ReadAnswer fresh = Read(0);
    EXPECT_EQ(Get32(fresh.record, 0), 1u) << "an event of this second is 1 second old, never 0 (no time)";
    EXPECT_EQ(Get32(fresh.record, 4), 1u);
}

TEST_F(EventBufferTest, UnknownModesAndShortBlocksAreRefused) {
    Use("default");
    Inject(20);
    // The last two values have a low byte of 0 and 1, which would be valid modes by themselves;
    // the whole 32-bit word has to be checked.
    for (uint32_t mode : {3u, 5u, 253u, 255u, 0x100u, 0x80000001u}) {
        ReadAnswer a = Read(mode);
        EXPECT_EQ(a.rc, sim::RC_BAD_READ_MODE) << mode;
    }
    // 301 is one byte less than the mode, the handle and the record need.
    EXPECT_EQ(Read(0, kNone, 301).rc, sim::RC_BAD_LENGTH);
    EXPECT_EQ(Drain(1), std::vector<uint16_t>{20}) << "refused reads moved no cursor";
}

TEST_F(EventBufferTest, SharedDeviceReadsEveryControllerInHandleOrder) {
    // This device stands for all controllers of the machine at once. Handles come from one counter
    // for the whole machine, so the order of raising, controllers 1, 0, 1, is also the order of
    // reading.
    Use("win9x", "\\\\.\\riruvi");
    Inject(1, 1);
    Inject(2, 0);
    Inject(3, 1);
    std::vector<uint16_t> adapters;
    uint32_t handle = kNone;
    for (int i = 0; i < 3; ++i) {
        ReadAnswer a = Read(0, handle);
        adapters.push_back(a.Adapter());
        handle = a.handle;
    }
    EXPECT_EQ(adapters, (std::vector<uint16_t>{1, 0, 1}));
    EXPECT_EQ(handle, kNone);
    EXPECT_EQ(Drain(4), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(EventBufferTest, ScsiPortReadsOnlyItsOwnController) {
    Use("gaps", "\\\\.\\Scsi3:");  // port 3 hosts controller 0, port 1 controller 2
    // Controller 2's event is older and has the lower handle, so a port that read the whole
    // machine would return it first.
    Inject(10, 2);
    Inject(11, 0);
    EXPECT_EQ(Walk(), std::vector<uint16_t>{11});
    auto port1 = Open("\\\\.\\Scsi1:");
    ASSERT_NE(port1, platform::driver::INVALID_DEVICE_HANDLE);
    h_ = port1;
    // The event of controller 2 is still unread here, although the other port has walked its
    // buffer to the end.
    EXPECT_EQ(Drain(1), std::vector<uint16_t>{10});
}

// ---- the buffer in the machine file and in memory -------------------------------------

sim::Machine Parsed(const std::string& text) {
    sim::Machine m;
    std::string error;
    EXPECT_TRUE(sim::ParseMachine(text, m, error)) << error;
    return m;
}

TEST(EventFileTest, MachineFileKeepsEventsCursorsAndTimes) {
    sim::Machine m = Parsed(*sim::SampleText("default"));
    // RaiseEvent stamps events from the machine's clock, so it is fixed before the first one is
    // raised.
    m.clock = {true, kNow, 0};
    ASSERT_TRUE(sim::RaiseEvent(m, 0, sim::DriveEvent(0, 20, 1)));
    ASSERT_TRUE(
        sim::RaiseEvent(m, 0, sim::OwnTextEvent(0, 1, 7, "text with \"quotes\" and 100%"), std::nullopt, kNow - 5));
    sim::EventBytes full;
    // The bytes count down from 0xFF and wrap, so all byte values occur, and none of the first
    // eight is zero. That makes the clearing of the time words visible below.
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(0xFF - i);
    ASSERT_TRUE(sim::RaiseEvent(m, 0, full, kNow - 9, std::nullopt));
    m.Find(0)->events.cursors = {1, 2, 0};
    const std::string text = sim::WriteMachine(m);
    sim::Machine back = Parsed(text);
    // Writing the parsed machine again must give the same text, which also catches anything the
    // field checks below don't name.
    EXPECT_EQ(sim::WriteMachine(back), text);
    const sim::EventRing& ring = back.Find(0)->events;
    ASSERT_EQ(ring.events.size(), 3u);
    EXPECT_EQ(ring.cursors, (sim::EventCursors{1, 2, 0}));
    // The three events took handles 0, 1 and 2. The next one must survive the file, or a reloaded
    // machine would hand out numbers already in use.
    EXPECT_EQ(back.events.next, 3u);
    EXPECT_EQ(ring.events[1].firstTime, std::nullopt);
    EXPECT_EQ(ring.events[1].eventTime, kNow - 5);
    EXPECT_EQ(ring.events[2].firstTime, kNow - 9);
    sim::EventBytes want = full;
    std::fill_n(want.begin(), 8, 0);  // the times live beside the record
    EXPECT_EQ(ring.events[2].record, want);
}

TEST(EventFileTest, MalformedEventSectionsAreRefused) {
    const std::string base = *sim::SampleText("default");
    // With the next handle at 5, events may carry 0 to 4 and a cursor may be at most 5, so the
    // rows below try event 5 and cursor 6.
    const std::string ev = "\n[events]\nnext = 5\n";
    struct Case {
        std::string tail;
        const char* error;
    };
    // Each tail is added to a sample that parses by itself, so the tail is what gets refused. The
    // limits are tried just outside: 0 and 257 for the ring, and 287 record bytes where 286 remain
    // once the 8 bytes of times are taken from 294.
    const Case cases[] = {
        {"\n[events]\nlimit = 0\n", "limit"},
        {"\n[events]\nlimit = 257\n", "limit"},
        {"\n[events]\nnext = 4294967295\n", "next"},
        {"\n[events 1]\n", "takes no numbers"},
        {ev + "\n[event 3 0]\nrecord = 01\n", "before its [controller] section"},
        {ev + "\n[event 0]\nrecord = 01\n", "needs 2 numbers"},
        {ev + "\n[event 0 4294967294]\nrecord = 01\n", "out of range"},
        {ev + "\n[event 0 5]\nrecord = 01\n", "not below the next handle"},
        {ev + "\n[event 0 2]\nrecord = 01\n[event 0 1]\nrecord = 01\n", "must increase"},
        {ev + "\n[event 0 2]\nrecord = 01\n[event 0 2]\nrecord = 01\n", "must increase"},
        {ev + "\n[event 0 1]\nrecord = 0\n", "hexadecimal"},
        {ev + "\n[event 0 1]\nrecord = " + std::string(2 * 287, 'a') + "\n", "at most 286 bytes"},
        {ev + "\n[event 0 1]\ntime = soon\n", "time"},
        {ev + "\n[event 0 1]\ncolour = red\n", "unknown key"},
        {ev + "\n[event 0 1]\ntime = 1\ntime = 2\n", "given twice"},
        {ev + "\n[event_ring 0]\ncursor_1 = 6\n", "beyond the next handle"},
        {ev + "\n[event_ring 0]\ncursor_3 = 1\n", "unknown key"},
        {"\n[events]\nnext = 5\nlimit = 1\n[event 0 1]\nrecord = 01\n[event 0 2]\nrecord = 01\n",
         "more than the limit"},
    };
    for (const Case& c : cases) {
        sim::Machine m;
        std::string error;
        EXPECT_FALSE(sim::ParseMachine(base + c.tail, m, error)) << c.tail;
        // The message is checked as well, since a row could otherwise be refused for some other
        // reason and still pass.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.tail << " -> " << error;
    }
}

TEST(EventFileTest, HandlesAreUniqueAcrossControllers) {
    // Handle 1 is below the next handle and in order within each controller, so the one thing
    // wrong is that two controllers use it.
    std::string text = *sim::SampleText("gaps") + "\n[events]\nnext = 4\n";
    text += "\n[event 0 1]\nrecord = 01\n[event 2 1]\nrecord = 01\n";
    sim::Machine m;
    std::string error;
    EXPECT_FALSE(sim::ParseMachine(text, m, error));
    EXPECT_NE(error.find("used by another controller"), std::string::npos) << error;
}

// Handles -1 and -2 mean no event: before the numbers reach them, the events are numbered
// afresh and every cursor moves along, so no reader loses or repeats an event.
TEST(EventFileTest, HandlesStartOverBeforeTheyReachMinusTwo) {
    sim::Machine m = Parsed(*sim::SampleText("gaps"));
    m.clock = {true, kNow, 0};
    // Two numbers are left: the first event takes the maximum less one, the second the maximum,
    // and the third forces the new numbering. The two held events become 0 and 1 and the third
    // gets 2.
    m.events.next = sim::MaxEventSequence - 1;
    auto a = sim::RaiseEvent(m, 0, sim::DriveEvent(0, 1, 0));
    auto b = sim::RaiseEvent(m, 2, sim::DriveEvent(2, 2, 0));
    ASSERT_EQ(a, sim::MaxEventSequence - 1);
    ASSERT_EQ(b, sim::MaxEventSequence);
    // This cursor stands just past controller 0's event and must still do so after that event has
    // become number 0. Controller 2's cursor stays in front of its unread event.
    m.Find(0)->events.cursors.service = *a + 1;  // mode 1 read the first already
    m.Find(2)->events.cursors.service = 0;
    auto c = sim::RaiseEvent(m, 0, sim::DriveEvent(0, 3, 0));
    EXPECT_EQ(c, 2u);
    EXPECT_EQ(m.Find(0)->events.events.front().sequence, 0u);
    EXPECT_EQ(m.Find(2)->events.events.front().sequence, 1u);
    EXPECT_EQ(sim::CheckEvents(m), "");
    std::vector<uint16_t> seen;
    const int both[] = {0, 2};
    // Two events are unread, so the third round ends the loop. The fourth is there so that a
    // repeated event would show up in the list.
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> block(302, 0);
        block[0] = 1;
        bool changed = false;
        ASSERT_EQ(sim::AnswerReadEvent(m, both, block, kNow, changed), sim::RC_SUCCESS);
        // In the bare block the record follows the mode and handle words at offset 8, so the type
        // is at 8 + 10 and the status index at 8 + 22.
        if (Get16(block, 8 + 10) == 0) break;
        seen.push_back(Get16(block, 8 + 22));
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{2, 3}));
}

}  // namespace
