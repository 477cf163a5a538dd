// Events injected into the simulated controllers and read back through the local
// transport: the bytes, the times, the texts, and the read modes shared by processes.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "access/event_record.h"
#include "access/event_text.h"
#include "platform/machine/run_program.h"
#include "sim_fixture.h"
#include "simulator/event_api.h"

namespace ctrlaccess {
namespace {

class EventReadSimTest : public testing::SimFixture {
protected:
    void SetUp() override {
        Seed("default");
        ASSERT_TRUE(sim::SetVirtualClock(kMachineTime));
        ASSERT_EQ(AccessInit(0), 0);
    }
    static raidsuite::testing::ProgramResult Ctrlsim(std::vector<std::string> args) {
        const char* bin = std::getenv("RAIDSUITE_BIN");
        args.insert(args.begin(), bin && *bin ? std::string(bin) + "/ctrlsim" : std::string(CTRLSIM_PATH));
        return raidsuite::testing::RunProgram(args);
    }
    void Event(const std::vector<std::string>& args) {
        std::vector<std::string> all{"event"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = Ctrlsim(all);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // One read; type 0 when the buffer has nothing more for the mode.
    static EventRequest Read(uint32_t mode, uint32_t handle = EVENT_HANDLE_START) {
        EventRequest request;
        request.readMode = mode;
        request.handle = handle;
        EXPECT_EQ(ReadEvent(0, request), RESULT_OK);
        return request;
    }
    // Reads with a mode until type 0, as the service and the notifier do: the status indexes.
    static std::vector<uint16_t> Drain(uint32_t mode) {
        std::vector<uint16_t> out;
        EventRequest request;
        request.readMode = mode;
        for (int i = 0; i < 200; ++i) {
            if (ReadEvent(0, request) != RESULT_OK || request.record.type == EVENT_NONE) return out;
            out.push_back(request.record.StatusIndex());
        }
        ADD_FAILURE() << "mode " << mode << " never ran out";
        return out;
    }

    static constexpr int64_t kMachineTime = 1'200'000'000;
};

TEST_F(EventReadSimTest, InjectedRecordComesBackByteForByteWithTimes) {
    std::array<uint8_t, EVENT_RECORD_BYTES> raw;
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 31 + 5);
    PutU32(raw, 0, 3600);  // first seen an hour ago
    PutU32(raw, 4, 60);    // the event a minute ago
    std::string hex;
    for (uint8_t b : raw) {
        static const char* d = "0123456789abcdef";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    Event({"raw", hex});
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    EventRequest request = Read(EVENT_READ_CONSOLE);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    std::array<uint8_t, EVENT_RECORD_BYTES> back;
    EncodeEventRecord(request.record, back);
    EXPECT_TRUE(std::equal(back.begin() + 8, back.end(), raw.begin() + 8)) << "everything but the time words";
    // The driver reports ages on the frozen machine clock; the transport makes them times.
    EXPECT_GE(request.record.firstTime, before - 3600);
    EXPECT_LE(request.record.firstTime, after - 3600);
    EXPECT_GE(request.record.eventTime, before - 60);
    EXPECT_LE(request.record.eventTime, after - 60);
    EXPECT_EQ(request.handle, EVENT_HANDLE_START) << "the only event is the newest";

    Event({"raw", "000000000000000001000100"});  // no time words: they stay 0
    request = Read(EVENT_READ_CONSOLE, 1);
    EXPECT_EQ(request.record.firstTime, 0u);
    EXPECT_EQ(request.record.eventTime, 0u);
    EXPECT_EQ(request.record.type, EVENT_ASYNC);
}

TEST_F(EventReadSimTest, InjectedEventsTranslateToTheirTexts) {
    struct Case {
        std::vector<std::string> args;
        const char* text;
    };
    const Case cases[] = {
        {{"async", "9", "20", "--word", "6=1"}, "Adapter 0, Array Drive 1: drive build finished successfully"},
        {{"async", "9", "34", "--byte", "10=2", "--byte", "11=5", "--dword", "6=4096"},
         "Adapter 0, Fault bus 2, ID 5: insufficient disk capacity (4096 MB required)"},
        {{"async", "9", "76"}, "Adapter 0, service 9, async. status 76/0 unknown"},
        {{"sync", "0", "0xFFFB"}, "Adapter 0 : Invalid command offset"},
        {{"sync", "3", "16", "--byte", "12=1", "--byte", "13=2", "--byte", "14=0"},
         "Adapter 0, SCSI channel 1, ID 2, LUN 0: Scatter/gather list inconsistent"},
        {{"driver", "15", "--word", "2=1", "--dword", "4=3"},
         "Reset Bus: Adapter 0, SCSI channel 1 (3 pending commands)"},
        {{"driver", "16", "--word", "2=4", "--dword", "4=9"}, "Unknown error on adapter 0!\r\nService 4, Index 9"},
        {{"test", "0"}, "Test event 0"},
        {{"text", "1", "Fan 2 at 100% %s %u"}, "Adapter 0, Fan 2 at 100% %s %u"},
        {{"text", "0", std::string(255, 'z')}, nullptr},
    };
    for (const Case& c : cases) Event(c.args);
    const std::vector<std::string> faults = {"fault", "disk", "0", "0", "0"};
    ASSERT_EQ(Ctrlsim(faults).exitCode, 0);

    std::vector<std::string> texts;
    uint32_t handle = EVENT_HANDLE_START;
    for (int i = 0; i < 50; ++i) {
        EventRequest r = Read(EVENT_READ_CONSOLE, handle);
        if (r.record.type == EVENT_NONE) break;
        texts.push_back(EventText(r.record));
        if (r.handle == EVENT_HANDLE_START) break;
        handle = r.handle;
    }
    ASSERT_EQ(texts.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(texts[i], cases[i].text ? cases[i].text : "Adapter 0, " + std::string(255, 'z')) << cases[i].args[0];
    EXPECT_EQ(texts[std::size(cases)], "Adapter 0, Array Drive 1: Logical Drive 1 failed");
    EXPECT_EQ(texts[std::size(cases) + 1], "Adapter 0, Array Drive 1: FAIL state entered");
}

TEST_F(EventReadSimTest, WalkListsAllAndClearEmptiesTheBuffer) {
    for (int i = 0; i < 5; ++i) Event({"async", "9", std::to_string(60 + i)});
    // The consoles' loop: from -1, each answer's handle into the next read, until -1.
    std::vector<uint16_t> seen;
    EventRequest r;
    r.handle = EVENT_HANDLE_START;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(ReadEvent(0, r), RESULT_OK);
        ASSERT_NE(r.record.type, EVENT_NONE);
        seen.push_back(r.record.StatusIndex());
        if (r.handle == EVENT_HANDLE_START) break;
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{60, 61, 62, 63, 64}));
    EventRequest clear = Read(EVENT_READ_CLEAR);
    EXPECT_EQ(clear.record.type, EVENT_NONE);
    EXPECT_EQ(Read(EVENT_READ_CONSOLE).record.type, EVENT_NONE);
    EXPECT_EQ(Drain(EVENT_READ_SERVICE), std::vector<uint16_t>{});
}

// Runs `fn` in a child process; what it writes to the pipe comes back. Bounded: a child
// that does not finish within 30 seconds is killed and the test fails.
std::vector<uint16_t> InChild(const std::function<std::vector<uint16_t>()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ResetTransportTable();  // the child opens the machine on its own
        int code = AccessInit(0) == 0 ? 0 : 3;
        std::vector<uint16_t> got = code == 0 ? fn() : std::vector<uint16_t>{};
        for (uint16_t v : got)
            if (::write(fds[1], &v, sizeof v) != sizeof v) code = 4;
        ::close(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    std::vector<uint16_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the child did not finish";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    uint16_t v;
    while (::read(fds[0], &v, sizeof v) == sizeof v) out.push_back(v);
    ::close(fds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return out;
}

TEST_F(EventReadSimTest, EachModeSeesEachNewEventOnceAcrossProcesses) {
    for (int i = 0; i < 4; ++i) Event({"async", "9", std::to_string(20 + i)});
    // Another process reads two events as the service and walks the whole buffer.
    auto child = InChild([] {
        std::vector<uint16_t> got;
        for (int i = 0; i < 2; ++i) got.push_back(Read(EVENT_READ_SERVICE).record.StatusIndex());
        std::vector<uint16_t> walk;
        uint32_t handle = EVENT_HANDLE_START;
        for (int i = 0; i < 10; ++i) {
            EventRequest r = Read(EVENT_READ_CONSOLE, handle);
            if (r.record.type == EVENT_NONE) break;
            walk.push_back(r.record.StatusIndex());
            if ((handle = r.handle) == EVENT_HANDLE_START) break;
        }
        got.insert(got.end(), walk.begin(), walk.end());
        return got;
    });
    EXPECT_EQ(child, (std::vector<uint16_t>{20, 21, 20, 21, 22, 23}));
    // This process, as the service too, gets only what the other one left.
    EXPECT_EQ(Drain(EVENT_READ_SERVICE), (std::vector<uint16_t>{22, 23}));
    // The trap poll and the notifier each get all four, once.
    EXPECT_EQ(Drain(EVENT_READ_TRAP_POLL), (std::vector<uint16_t>{20, 21, 22, 23}));
    EXPECT_EQ(InChild([] { return Drain(EVENT_READ_TRAP_POLL); }), std::vector<uint16_t>{});
    EXPECT_EQ(InChild([] { return Drain(EVENT_READ_NOTIFIER); }), (std::vector<uint16_t>{20, 21, 22, 23}));
    EXPECT_EQ(Drain(EVENT_READ_NOTIFIER), std::vector<uint16_t>{});
    // A new event reaches every mode once more, whichever process reads it.
    Event({"async", "9", "24"});
    EXPECT_EQ(InChild([] { return Drain(EVENT_READ_SERVICE); }), std::vector<uint16_t>{24});
    EXPECT_EQ(Drain(EVENT_READ_SERVICE), std::vector<uint16_t>{});
    EXPECT_EQ(Drain(EVENT_READ_NOTIFIER), std::vector<uint16_t>{24});
}

}  // namespace
}  // namespace ctrlaccess
