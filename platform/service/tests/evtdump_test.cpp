/*
 * These tests write a log, run the evtdump program on it as a separate process and compare its
 * exit code, output and error text. The log is written through AppendEvent or an EventSource, then
 * damaged or converted by rewriting the whole file. The program exits with 0 for a log that reads
 * whole and with 3 when it had to skip a line, and still prints the readable records. Each test
 * sets up its own machine root before it writes anything, and the program runs while that root
 * exists.
 */
#include <gtest/gtest.h>

#include "platform/machine/machine_root.h"
#include "platform/machine/run_program.h"
#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "platform/service/event_log.h"

namespace svc = platform::service;
namespace reg = platform::registry;

namespace {

TEST(Evtdump, PrintsTextsOfRegisteredSourcesAndReportsBadLines) {
    platform::machine::ScopedMachineRoot root;
    reg::RegKey key;
    // The key alone registers the source; no value is written below it. The program needs both
    // this key and the message table to print a text.
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ombrix",
                                  reg::KEY_ALL_ACCESS, key),
              0u);
    ASSERT_TRUE(svc::InstallMessageTable("Ombrix", {{100, "The %1 service was installed.\r\n"}, {147, "%1\r\n"}}));
    // A table without its registration is not used.
    ASSERT_TRUE(svc::InstallMessageTable("Unregistered", {{1, "never shown"}}));

    svc::EventLogRecord r;
    // 365 days of 86400 seconds, and 1970 was no leap year, so the printed time is 1971-01-01
    // 00:00:00.
    r.time = 86400 * 365;
    r.source = "Ombrix";
    r.eventId = 100;
    r.strings = {"Ombrix"};
    ASSERT_TRUE(svc::AppendEvent(r));
    // The same record object is reused, so fields that are not set again carry over: the time
    // stays for all three records and the type stays at its default, printed as Information, until
    // it is set to an error below.
    r.eventId = 147;
    r.strings = {"Controller 0: host drive 1 is ready\nsecond line"};
    // Eighteen bytes fill one row of sixteen and leave two for a second row, whose offset is
    // printed in hex as 0010.
    r.data.assign(18, 0xab);
    ASSERT_TRUE(svc::AppendEvent(r));
    r.source = "Unregistered";
    r.eventId = 1;
    r.type = svc::EVENTLOG_ERROR_TYPE;
    r.strings = {"s1"};
    r.data.clear();
    ASSERT_TRUE(svc::AppendEvent(r));
    std::string text = *platform::machine::ReadWholeFile(svc::EventLogPath(), 1 << 20);
    ASSERT_TRUE(platform::machine::WriteFileAtomic(svc::EventLogPath(), text + "not a record\n"));

    auto out = raidsuite::testing::RunProgram({EVTDUMP_PATH});
    EXPECT_EQ(out.exitCode, 3);  // the damaged line is reported and skipped, the rest printed
    // The newline inside the inserted string starts a new output line with the same indent. The
    // unregistered source gets a notice and its raw strings instead of the text in its table.
    EXPECT_EQ(out.out,
              "1971-01-01 00:00:00  Information  Ombrix  100\n"
              "  The Ombrix service was installed.\n"
              "1971-01-01 00:00:00  Information  Ombrix  147\n"
              "  Controller 0: host drive 1 is ready\n"
              "  second line\n"
              "  Data 0000: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab\n"
              "  Data 0010: ab ab\n"
              "1971-01-01 00:00:00  Error  Unregistered  1\n"
              "  (no message text for event 1 of source Unregistered)\n"
              "  String: s1\n");
    EXPECT_NE(out.err.find("line 4: too few fields"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("1 damaged line skipped"), std::string::npos) << out.err;

    auto only = raidsuite::testing::RunProgram({EVTDUMP_PATH, "--source", "Unregistered"});
    EXPECT_EQ(only.out.rfind("1971-01-01 00:00:00  Error  Unregistered  1\n", 0), 0u) << only.out;
    EXPECT_EQ(only.out.find("Ombrix"), std::string::npos);
}

// A crash or a full disk cuts the last record short; the next record is still readable.
TEST(Evtdump, ARecordLoggedAfterATornLastRecordIsReadable) {
    platform::machine::ScopedMachineRoot root;
    const svc::EventSource source("Ombrix");
    ASSERT_TRUE(source.Report(svc::EVENTLOG_INFORMATION_TYPE, 0, 100, {"first"}, {}));
    ASSERT_TRUE(source.Report(svc::EVENTLOG_INFORMATION_TYPE, 0, 101, {"second", "two"}, {0x01, 0x02}));
    ASSERT_TRUE(source.Report(svc::EVENTLOG_WARNING_TYPE, 0, 102, {"third"}, {0xff}));
    const std::string whole = *platform::machine::ReadWholeFile(svc::EventLogPath(), 1 << 20);
    // The file ends with a newline, so the search starts one character before it and finds the end
    // of the second record. For "a\nb\nc\n" with size 6 it starts at 4, finds 3 and gives 4, the
    // position of "c".
    const size_t lastStart = whole.rfind('\n', whole.size() - 2) + 1;
    // Cut inside the last record: after its first field, in its strings, just before its end.
    for (const size_t keep : {size_t{1}, size_t{12}, whole.size() - lastStart - 2}) {
        SCOPED_TRACE(keep);
        // The last of the three lengths drops the line end and one more character, which leaves a
        // record that looks almost complete. The file is rebuilt from the whole text each time, so
        // the rounds don't build on each other.
        ASSERT_TRUE(platform::machine::WriteFileAtomic(svc::EventLogPath(), whole.substr(0, lastStart + keep)));
        // The writer has to start a new line after the cut record. Joined to it, the new record
        // would be lost with the damaged one.
        ASSERT_TRUE(source.Report(svc::EVENTLOG_ERROR_TYPE, 0, 147, {"after the cut"}, {}));

        svc::EventLogContents log;
        ASSERT_TRUE(svc::ReadEventLog(log));
        ASSERT_EQ(log.records.size(), 3u);
        EXPECT_EQ(log.records[0].eventId, 100u);
        EXPECT_EQ(log.records[1].eventId, 101u);
        EXPECT_EQ(log.records[2].eventId, 147u);
        EXPECT_EQ(log.records[2].strings, std::vector<std::string>{"after the cut"});
        ASSERT_EQ(log.problems.size(), 1u);
        EXPECT_EQ(log.problems[0].rfind("line 3: ", 0), 0u) << log.problems[0];

        auto out = raidsuite::testing::RunProgram({EVTDUMP_PATH});
        EXPECT_EQ(out.exitCode, 3) << out.err;
        EXPECT_NE(out.out.find("Error  Ombrix  147\n"), std::string::npos) << out.out;
        // No source is registered in this test, so the program prints the string itself rather
        // than a message text.
        EXPECT_NE(out.out.find("String: after the cut"), std::string::npos) << out.out;
        EXPECT_NE(out.err.find("1 damaged line skipped"), std::string::npos) << out.err;
    }
    // A log that ends with its line end gets no empty line before the next record.
    ASSERT_TRUE(platform::machine::WriteFileAtomic(svc::EventLogPath(), whole));
    ASSERT_TRUE(source.Report(svc::EVENTLOG_ERROR_TYPE, 0, 147, {"x"}, {}));
    svc::EventLogContents log;
    ASSERT_TRUE(svc::ReadEventLog(log));
    EXPECT_EQ(log.records.size(), 4u);
    EXPECT_TRUE(log.problems.empty());
}

// A log whose line ends became CR LF (copied through a tool that converts them) reads as it
// was; a CR kept inside a string stays. A whole log exits 0.
TEST(Evtdump, ALogWithCrLfLineEndsReadsWhole) {
    platform::machine::ScopedMachineRoot root;
    const svc::EventSource source("Ombrix");
    for (uint32_t id = 100; id < 109; ++id)
        ASSERT_TRUE(source.Report(svc::EVENTLOG_INFORMATION_TYPE, 0, id, {"s\r"}, {}));
    const std::string lf = *platform::machine::ReadWholeFile(svc::EventLogPath(), 1 << 20);
    // The output for the unchanged file is the reference for the converted one.
    const auto before = raidsuite::testing::RunProgram({EVTDUMP_PATH});
    EXPECT_EQ(before.exitCode, 0) << before.err;
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(platform::machine::WriteFileAtomic(svc::EventLogPath(), crlf));

    svc::EventLogContents log;
    ASSERT_TRUE(svc::ReadEventLog(log));
    EXPECT_EQ(log.records.size(), 9u);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.problems.empty()) << log.problems.front();
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records[8].eventId, 108u);
    // Only the CR that belongs to the line end may be dropped; the one that ends the string is
    // part of the record.
    EXPECT_EQ(log.records[8].strings, std::vector<std::string>{"s\r"});
    const auto out = raidsuite::testing::RunProgram({EVTDUMP_PATH});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(out.out, before.out);
    EXPECT_EQ(out.err, "");
}

}  // namespace
