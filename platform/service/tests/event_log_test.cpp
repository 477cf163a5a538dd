/*
 * These tests append event records to a log file and read them back, checking what comes out and
 * which lines are reported as problems. AppendEvent writes, ReadEventLog fills a list of records
 * and a list of problems, and FormatEventLine and ParseEventLine handle the text of a single
 * record without a file. The last test does the same for message tables and the placeholders in
 * their texts. A test that touches stored state creates a ScopedMachineRoot first, so the log it
 * reads holds just what it wrote.
 */
#include "platform/service/event_log.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"

namespace svc = platform::service;

namespace {

// The valid record the other cases start from. Its strings hold the characters the line format
// itself relies on: the tab between fields, the newline after a record and the backslash of an
// escape. The empty string, the control bytes and the bytes above 0x7f must survive as well, and
// so must a zero byte in the data.
svc::EventLogRecord Sample() {
    svc::EventLogRecord r;
    r.time = 1700000000;
    r.source = "Ombrix";
    r.type = svc::EVENTLOG_WARNING_TYPE;
    r.category = 3;
    r.eventId = 125;
    r.strings = {"tab\there", "line\nbreak\\slash", "", "\x01\x7f\xc3\xa9"};
    r.data = {0x00, 0xff, 0x10};
    return r;
}

TEST(EventLog, RecordsRoundTripThroughTheFileInOrder) {
    platform::machine::ScopedMachineRoot root;
    svc::EventLogRecord a = Sample();
    // Time, strings and data keep their defaults, so this record shows how absent values are
    // written and read back.
    svc::EventLogRecord b;
    b.source = "Other";
    b.eventId = 1;
    ASSERT_TRUE(svc::AppendEvent(a));
    ASSERT_TRUE(svc::AppendEvent(b));
    svc::EventLogContents log;
    ASSERT_TRUE(svc::ReadEventLog(log));
    EXPECT_TRUE(log.problems.empty());
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0], a);
    EXPECT_EQ(log.records[1].source, "Other");
    EXPECT_NE(log.records[1].time, 0u) << "a time is given when none is";
    EXPECT_TRUE(log.records[1].strings.empty());
    EXPECT_TRUE(log.records[1].data.empty());
}

// Each case takes the record that the round trip test proves acceptable and breaks one rule, so a
// refusal can only come from that rule. The size cases use the limit plus one, the smallest value
// that must fail.
TEST(EventLog, RecordsOutsideTheLimitsAreRefused) {
    platform::machine::ScopedMachineRoot root;
    struct Case {
        const char* what;
        svc::EventLogRecord record;
    } cases[] = {
        {"empty source",
         [] {
             auto r = Sample();
             r.source = "";
             return r;
         }()},
        {"source with a slash",
         [] {
             auto r = Sample();
             r.source = "../x";
             return r;
         }()},
        {"too many strings",
         [] {
             auto r = Sample();
             r.strings.assign(svc::kMaxEventStrings + 1, "s");
             return r;
         }()},
        {"long string",
         [] {
             auto r = Sample();
             r.strings = {std::string(svc::kMaxEventStringBytes + 1, 'x')};
             return r;
         }()},
        {"much data",
         [] {
             auto r = Sample();
             r.data.assign(svc::kMaxEventDataBytes + 1, 0);
             return r;
         }()},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(svc::AppendEvent(c.record, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    svc::EventLogContents log;
    // Reading succeeds with an empty result although no append went through, so a refused record
    // leaves neither a line nor a problem behind.
    ASSERT_TRUE(svc::ReadEventLog(log));
    EXPECT_TRUE(log.records.empty());
}

// In these lines the first field is the version, the third the type, the sixth the source and the
// seventh the number of strings that follow; the data comes last, in hex. The count decides where
// the data is looked for: with a count of 2 and only "one" before the "-", the "-" is taken as the
// second string and no data field is left.
TEST(EventLog, MalformedLinesAreReportedAndSkipped) {
    std::string good = svc::FormatEventLine(Sample());
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"empty", ""},
        {"too few fields", "1\t2\t3"},
        {"unknown version", "2" + good.substr(1)},
        {"bad number", "1\tx\t4\t0\t1\tS\t0\t-"},
        {"type overflow", "1\t0\t70000\t0\t1\tS\t0\t-"},
        {"count too high", "1\t0\t4\t0\t1\tS\t2\tone\t-"},
        {"count too low", "1\t0\t4\t0\t1\tS\t0\tone\t-"},
        {"huge count", "1\t0\t4\t0\t1\tS\t999999999999\t-"},
        {"bad escape", "1\t0\t4\t0\t1\tS\t1\ta\\q\t-"},
        {"cut escape", "1\t0\t4\t0\t1\tS\t1\ta\\x4\t-"},
        {"odd hex", "1\t0\t4\t0\t1\tS\t0\tabc"},
        {"bad hex", "1\t0\t4\t0\t1\tS\t0\tzz"},
        {"empty data field", "1\t0\t4\t0\t1\tS\t0\t"},
        {"bad source", "1\t0\t4\t0\t1\t..\t0\t-"},
        {"raw control char", "1\t0\t4\t0\t1\tS\t1\ta\x01\t-"},
    };
    for (const auto& c : cases) {
        svc::EventLogRecord r;
        std::string error;
        EXPECT_FALSE(svc::ParseEventLine(c.line, r, error)) << c.what;
    }

    platform::machine::ScopedMachineRoot root;
    ASSERT_TRUE(svc::AppendEvent(Sample()));
    std::string text = *platform::machine::ReadWholeFile(svc::EventLogPath(), 1 << 20);
    text += "garbage line\n" + good + "\n" + good.substr(0, 10);  // a writer died mid-record
    ASSERT_TRUE(platform::machine::WriteFileAtomic(svc::EventLogPath(), text));
    svc::EventLogContents log;
    ASSERT_TRUE(svc::ReadEventLog(log));
    EXPECT_EQ(log.records.size(), 2u);
    ASSERT_EQ(log.problems.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(log.problems[0].rfind("line 2: ", 0), 0u) << log.problems[0];
    EXPECT_NE(log.problems[1].find("line 4: an incomplete record"), std::string::npos) << log.problems[1];
}

// Long strings make each record about 3000 bytes, so writers that mixed their output would be
// likely to show up as broken lines. The result of AppendEvent is not checked in the threads; a
// failed append shows as a total below 4 * 50 = 200.
TEST(EventLog, WritersOfSeveralThreadsNeverInterleave) {
    platform::machine::ScopedMachineRoot root;
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                svc::EventLogRecord r = Sample();
                r.eventId = static_cast<uint32_t>(t * 1000 + i);
                r.strings = {std::string(3000, static_cast<char>('a' + t))};
                svc::AppendEvent(r);
            }
        });
    for (auto& th : threads) th.join();
    svc::EventLogContents log;
    ASSERT_TRUE(svc::ReadEventLog(log));
    EXPECT_TRUE(log.problems.empty());
    EXPECT_EQ(log.records.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(MessageTable, InstallReadRemoveAndInsertions) {
    platform::machine::ScopedMachineRoot root;
    svc::MessageTable table = {{100, "The %1 service was installed.\r\n"}, {7, "tab\tand %%1 and %2"}};
    ASSERT_TRUE(svc::InstallMessageTable("Ombrix", table));
    auto back = svc::ReadMessageTable("Ombrix");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, table);
    EXPECT_TRUE(svc::RemoveMessageTable("Ombrix"));
    EXPECT_FALSE(svc::ReadMessageTable("Ombrix"));
    // A slash is refused in the source name here too, as it is for events.
    EXPECT_FALSE(svc::InstallMessageTable("a/b", table));

    // A number after the percent sign is read as a whole, so %12 takes the twelfth string and not
    // the first followed by a 2. A placeholder with no matching string stays as written, %0
    // included, and inserted text is not expanded again.
    struct Case {
        std::string text;
        std::vector<std::string> strings;
        std::string expect;
    } cases[] = {
        {"The %1 service", {"Ombrix"}, "The Ombrix service"},
        {"%1%2", {"a", "b"}, "ab"},
        {"%2 before %1", {"x", "y"}, "y before x"},
        {"%3 missing", {"x"}, "%3 missing"},
        {"100%% sure", {}, "100% sure"},
        {"trailing %", {}, "trailing %"},
        {"%0 zero", {"x"}, "%0 zero"},
        {"%12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "twelve"}, "twelve"},
        {"%1 not recursive", {"%1"}, "%1 not recursive"},
    };
    for (const auto& c : cases) EXPECT_EQ(svc::FormatMessageText(c.text, c.strings), c.expect) << c.text;
}

}  // namespace
