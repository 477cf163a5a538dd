// View Events and View Hard Disk Info on the simulated machine: the columns and rows, the
// details box, the event file and the clear that follows only a complete save.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/key_codes.h"
#include "simulator/event_api.h"
#include "simulator/event_sources.h"
#include "textconsole/console_globals.h"
#include "textconsole/screens/info/info_screens.h"
#include "textconsole/screens/tests/screen_fixture.h"

namespace textconsole::screens {
namespace {

using namespace testing;

// Drives the event and hard disk screens with queued keys and compares what was shown, written and
// left in the simulator's event buffer. A screen test opens a sample machine, empties the buffer
// if events matter, injects its own events, queues the keys and only then calls the screen, which
// uses them up until Esc ends it. The recorder keeps the screens for the checks afterwards. Other
// tests pass hand-made or freshly read events straight to the functions that build columns, rows
// and details, with no keys at all.
constexpr const char* kNoEvents = " *** no events since last boot up / last event clearing *** ";

class InfoScreens : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The name lives outside the fixture and outlasts a test, so it is set anew each time.
        EventFileName() = "raidevent.log";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during tear-down. The path
        // is empty unless the test called File().
        if (!file_.empty()) std::filesystem::remove(file_, ec);
        ScreenFixture::TearDown();
    }
    // The clear comes after Open so that later event counts hold only what the test injects. A
    // failed ASSERT in here returns from this helper only, and the calling test goes on.
    void OpenWithoutEvents(std::string_view sample = "default") {
        Open(sample);
        ASSERT_TRUE(sim::ClearEvents(-1));
    }
    void Text(uint32_t severity, std::string_view text) {
        ASSERT_TRUE(sim::InjectEvent(0, sim::OwnTextEvent(0, severity, 7, text)).has_value());
    }
    std::string File() {
        // Short: the file field holds 65 characters.
        file_ = std::filesystem::temp_directory_path() / ("csev-" + std::to_string(::getpid()) + ".log");
        // The process id keeps parallel runs apart, but tests within one process share the path. A
        // leftover would make the next save an append and upset the heading check.
        std::filesystem::remove(file_);
        return file_.string();
    }
    // Returns an empty string when the file cannot be opened, so a missing file fails the content
    // checks instead of throwing.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path file_;
};

TEST(WrapTextAt50, BreaksAtTheLastBlankBeforeEachLimit) {
    EXPECT_EQ(WrapText("short text", 50), "short text");
    const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
    const std::string wrapped = WrapText(words, 50);
    // Ten groups of four letters with their blanks put the tenth blank at index 49, the last
    // within the limit of 50. That blank itself becomes the line break, so no character is added.
    EXPECT_EQ(wrapped, "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj\nkkkk llll");
    const std::string longWord(60, 'x');
    EXPECT_EQ(WrapText(longWord, 50), longWord) << "a piece without blank stays whole";
    // With no blank in the first 50 characters, the break waits for the next one, here at index
    // 60.
    EXPECT_EQ(WrapText(longWord + " tail", 50), longWord + "\ntail");
    // The boundary case: the only blank is at index 49 and still counts as inside the limit.
    const std::string exact = std::string(49, 'a') + " " + std::string(10, 'b');
    EXPECT_EQ(WrapText(exact, 50), std::string(49, 'a') + "\n" + std::string(10, 'b'));
}

TEST_F(InfoScreens, ColumnsTimeShownOnlyWhenTheFirstEventHasOneOrInAdminMode) {
    OpenWithoutEvents();
    ctrlaccess::EventRequest timed;
    timed.record.type = ctrlaccess::EVENT_ASYNC;
    timed.record.eventTime = 1000000;
    timed.record.firstTime = 5;
    ctrlaccess::EventRequest untimed = timed;
    // firstTime stays 5, so the cases also show that this word alone does not bring up the time
    // column.
    untimed.record.eventTime = 0;
    struct Case {
        std::vector<ctrlaccess::EventRequest> events;
        bool admin;
        bool shown;
    };
    // Without admin mode the first event alone decides: timed then untimed shows the column, the
    // reverse order hides it, and an empty list hides it too.
    const Case cases[] = {{{timed, untimed}, false, true},
                          {{untimed, timed}, false, false},
                          {{untimed, timed}, true, true},
                          {{}, false, false}};
    for (const Case& k : cases) {
        const EventTable t = BuildEventColumns(*controller, k.events, k.admin);
        EXPECT_EQ(t.showTime, k.shown);
        EXPECT_EQ(EventHeader(t, 76).find("Time") != std::string::npos, k.shown);
    }
    // The time column shows the second word.
    const EventTable t = BuildEventColumns(*controller, {timed}, false);
    EXPECT_EQ(t.events[0].columns[kTimeColumn], CalendarText(1000000) + " ") << "cut to the column's 25";
}

TEST_F(InfoScreens, RowsNewestFirstTextCutWithDots) {
    OpenWithoutEvents();
    Text(1, "first");
    Text(1, "a text long enough to run past the end of the window it is shown in, surely");
    EventTable t = BuildEventColumns(*controller, ReadAllEvents(*controller), false);
    ASSERT_EQ(t.events.size(), 2u);
    const std::vector<std::string> rows = EventRows(t, 76);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 76u);
    // A row of 76 has its last three characters, 73 to 75, taken by the dots.
    EXPECT_EQ(rows[0].substr(73), "...");
    EXPECT_NE(rows[1].find("first"), std::string::npos);
    // An empty table still gives one row, the notice, so the list is never without a line.
    EXPECT_EQ(EventRows(EventTable{}, 76), std::vector<std::string>{kNoEvents});
}

TEST_F(InfoScreens, NoEventsShowsOneRowAndIgnoresF2AndF8) {
    OpenWithoutEvents();
    // All three keys before Esc must leave the list standing; a prompt opened by F2 or F8 would
    // show up in the checks below.
    Keys({twin::KEY_F2, twin::KEY_F8, Enter, Esc});
    EXPECT_TRUE(ViewEvents(*controller));
    EXPECT_TRUE(rec.EverShown(kNoEvents));
    EXPECT_FALSE(rec.EverShown("File: "));
    EXPECT_FALSE(rec.EverShown("Do you really want to delete all entries? (Y/N)"));
}

TEST_F(InfoScreens, DetailsBoxShowsTheSecondTimeWordAndSeverity) {
    OpenWithoutEvents();
    ASSERT_TRUE(sim::InjectEventWithAges(0, sim::OwnTextEvent(0, 1, 3, "Fan 1 failed, 100% sure")).has_value());
    const auto events = ReadAllEvents(*controller);
    ASSERT_EQ(events.size(), 1u);
    ctrlaccess::EventRequest e = events[0];
    // Both time words are overwritten in a copy with fixed, different values, so the check does
    // not depend on the simulator's clock and can tell which word was used.
    e.record.firstTime = 12345;
    e.record.eventTime = 2000000000;
    const EventTable t = BuildEventColumns(*controller, {e}, true);
    const std::string text = EventDetailsText(t, t.events[0]);
    EXPECT_NE(text.find("Time    : " + CalendarText(2000000000)), std::string::npos) << text;
    EXPECT_EQ(text.find(CalendarText(12345)), std::string::npos) << "the first time word is not shown";
    EXPECT_NE(text.find("Severity: warning"), std::string::npos);
    // The percent sign must come through as plain text, not be taken as a format directive.
    EXPECT_NE(text.find("100% sure"), std::string::npos);
}

TEST_F(InfoScreens, SaveWritesHeadingOnceThenClearsTheBuffer) {
    OpenWithoutEvents();
    Text(1, "Fan 1 failed, 100% sure");
    const std::string file = File();
    Keys({twin::KEY_F2});
    Type(file);
    Keys({Esc});
    EXPECT_TRUE(ViewEvents(*controller));
    const std::string saved = Read(file);
    // rfind with position 0 matches only at the start, so the heading must be the file's first
    // line.
    EXPECT_EQ(saved.rfind("Varno RAID Controller event log\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("100% sure"), std::string::npos);
    EXPECT_TRUE(rec.EverShown(kNoEvents)) << "the list is reloaded after the clear";
    auto left = sim::ListEvents(0);
    ASSERT_TRUE(left.has_value());
    EXPECT_TRUE(left->empty());
    // A second save appends its line without a second heading.
    Text(2, "second one");
    Keys({twin::KEY_F2});
    Type(file);
    Keys({Esc});
    EXPECT_TRUE(ViewEvents(*controller));
    const std::string again = Read(file);
    // First and last occurrence at the same place mean a single heading; the prefix check below
    // proves that it is there.
    EXPECT_EQ(again.find("Varno RAID Controller event log"), again.rfind("Varno RAID Controller event log"));
    EXPECT_NE(again.find("second one"), std::string::npos);
    EXPECT_EQ(again.rfind(saved, 0), 0u) << "the first save is kept";
}

TEST_F(InfoScreens, FailedSaveShowsTheErrorAndKeepsTheEvents) {
    OpenWithoutEvents();
    Text(1, "kept event");
    Keys({twin::KEY_F2});
    // This device opens normally but refuses every write for lack of space, so the failure comes
    // after the open. The blank that follows answers the error box.
    Type("/dev/full");
    Keys({' ', Esc});
    EXPECT_TRUE(ViewEvents(*controller));
    EXPECT_TRUE(rec.EverShown("Error: Unable to read/write from/to file !"));
    auto left = sim::ListEvents(0);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->size(), 1u) << "the buffer is cleared only after a complete write";
    // A file that cannot be opened at all: M5055.
    Keys({twin::KEY_F2});
    Type("/nonexistent-dir/x.log");
    Keys({' ', Esc});
    EXPECT_TRUE(ViewEvents(*controller));
    EXPECT_TRUE(rec.EverShown("Could not open file."));
    EXPECT_EQ(sim::ListEvents(0)->size(), 1u);
}

TEST_F(InfoScreens, F8ClearsAfterTheQuestion) {
    OpenWithoutEvents();
    Text(1, "to be cleared");
    // The first F8 is refused with 'n' and must return to the list, where the second one asks
    // again.
    Keys({twin::KEY_F8, 'n', twin::KEY_F8, 'y', Esc});
    EXPECT_TRUE(ViewEvents(*controller));
    EXPECT_TRUE(sim::ListEvents(0)->empty());
    EXPECT_TRUE(rec.EverShown(kNoEvents));
}

TEST_F(InfoScreens, HardDiskListAndDetailsEndWithRetriesAndReassigns) {
    Open("default");
    size_t disks = 0;
    for (const model::CDevice& d : controller->devices) disks += d.IsDisk() ? 1 : 0;
    // Guarantees that the search below finds a disk; otherwise first would stay -1 and be used as
    // an index.
    ASSERT_GT(disks, 0u);
    Keys({Enter, Esc, Esc});
    EXPECT_TRUE(ViewHardDiskInfo(*controller));
    EXPECT_TRUE(rec.EverShown(" Hard Disk Information "));
    // The two titles differ only in the case of one letter, so both checks are needed to prove
    // that Enter opened a second window.
    EXPECT_TRUE(rec.EverShown(" Hard disk Information "));
    int first = -1;
    for (size_t i = 0; i < controller->devices.size() && first < 0; ++i)
        if (controller->devices[i].IsDisk()) first = static_cast<int>(i);
    const auto lines = DiskDetailLines(*controller, controller->devices[static_cast<size_t>(first)], false);
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[15].rfind("Retries ............: ", 0), 0u);
    EXPECT_EQ(lines[16].rfind("Reassigns ..........: ", 0), 0u);
    // The flag adds one line, 18 instead of 17.
    EXPECT_EQ(DiskDetailLines(*controller, controller->devices[static_cast<size_t>(first)], true).size(), 18u);
    // A row per disk.
    size_t rows = 0;
    // The first recorded screen is the list before any key moved it. It holds at most 22 disk
    // rows, hence the cap below.
    for (const auto& row : rec.screens.front())
        if (row.find("RAIDSIM") != std::string::npos) ++rows;
    EXPECT_EQ(rows, std::min<size_t>(disks, 22));
}

}  // namespace
}  // namespace textconsole::screens
