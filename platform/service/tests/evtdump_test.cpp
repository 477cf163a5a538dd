#include <gtest/gtest.h>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "platform/service/event_log.h"
#include "platform/machine/run_program.h"

namespace svc = platform::service;
namespace reg = platform::registry;

namespace {

TEST(Evtdump, PrintsTextsOfRegisteredSourcesAndReportsBadLines) {
    platform::machine::ScopedMachineRoot root;
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ombrix", reg::KEY_ALL_ACCESS, key),
              0u);
    ASSERT_TRUE(svc::InstallMessageTable("Ombrix", {{100, "The %1 service was installed.\r\n"}, {147, "%1\r\n"}}));
    // A table without its registration is not used.
    ASSERT_TRUE(svc::InstallMessageTable("Unregistered", {{1, "never shown"}}));

    svc::EventLogRecord r;
    r.time = 86400 * 365;
    r.source = "Ombrix";
    r.eventId = 100;
    r.strings = {"Ombrix"};
    ASSERT_TRUE(svc::AppendEvent(r));
    r.eventId = 147;
    r.strings = {"Controller 0: host drive 1 is ready\nsecond line"};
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
    EXPECT_EQ(out.exitCode, 1);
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

    auto only = raidsuite::testing::RunProgram({EVTDUMP_PATH, "--source", "Unregistered"});
    EXPECT_EQ(only.out.rfind("1971-01-01 00:00:00  Error  Unregistered  1\n", 0), 0u) << only.out;
    EXPECT_EQ(only.out.find("Ombrix"), std::string::npos);
}

}  // namespace
