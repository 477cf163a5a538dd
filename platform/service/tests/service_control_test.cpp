// Service records, the channel's packets, the controller's checks and the history file.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "platform/service/control_channel.h"
#include "platform/service/dispatcher.h"
#include "platform/service/in_process_manager.h"
#include "platform/service/service_files.h"
#include "platform/service/service_records.h"

namespace svc = platform::service;
namespace reg = platform::registry;
using std::chrono::seconds;

namespace {

// A service record is a registry key named after the service, so this test creates it through the
// service functions and inspects it through the registry. Only the name and the image path are
// set; the Type and ObjectName values checked below are filled in without the caller.
TEST(ServiceRecords, CreateQueryDeleteAsWindowsKeepsThem) {
    platform::machine::ScopedMachineRoot root;
    svc::ServiceConfig c;
    c.name = "Ombrix";
    c.imagePath = "\"/opt/a b/dolvane\"";
    ASSERT_EQ(svc::CreateServiceRecord(c), svc::ERROR_SUCCESS);
    reg::RegKey key;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Ombrix",
                                reg::KEY_READ, key),
              0u);
    reg::RegValue v;
    ASSERT_EQ(key.QueryValue("Type", v), 0u);
    EXPECT_EQ(v, reg::RegValue::Dword(0x10));
    ASSERT_EQ(key.QueryValue("ImagePath", v), 0u);
    // The path is stored as an expandable string, with its quotes, so variables in it are still
    // unexpanded in the registry.
    EXPECT_EQ(v, reg::RegValue::ExpandSz("\"/opt/a b/dolvane\""));
    ASSERT_EQ(key.QueryValue("ObjectName", v), 0u);
    EXPECT_EQ(v, reg::RegValue::Sz("LocalSystem"));

    // Settings below the service key go with it.
    reg::RegKey params;
    // This puts two levels of keys below the service, so the deletion has to remove a whole tree
    // and not just a key without children.
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine,
                                  "SYSTEM\\CurrentControlSet\\Services\\Ombrix\\Parameters\\Events",
                                  reg::KEY_ALL_ACCESS, params),
              0u);
    EXPECT_EQ(svc::CreateServiceRecord(c), svc::ERROR_SERVICE_EXISTS);
    // The name differs in case from the one created, and the deletion must still find it.
    EXPECT_EQ(svc::DeleteServiceRecord("OMBRIX"), svc::ERROR_SUCCESS);
    svc::ServiceConfig out;
    EXPECT_EQ(svc::QueryServiceRecord("Ombrix", out), svc::ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(svc::DeleteServiceRecord("Ombrix"), svc::ERROR_SERVICE_DOES_NOT_EXIST);

    // A key without a Type (a driver's settings key) is no service.
    ASSERT_EQ(reg::RegKey::Create(reg::RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\zozarad",
                                  reg::KEY_ALL_ACCESS, key),
              0u);
    EXPECT_EQ(svc::QueryServiceRecord("zozarad", out), svc::ERROR_SERVICE_DOES_NOT_EXIST);
    // The other fields still hold the values that were accepted above, so the name alone causes
    // the refusal.
    c.name = "bad/name";
    EXPECT_EQ(svc::CreateServiceRecord(c), svc::ERROR_INVALID_NAME);
}

TEST(ServiceRecords, ImagePathsSplitAsTheControlManagerReadsThem) {
    ::setenv("SVC_TEST_ROOT", "/opt/root dir", 1);
    // The argument list is compared only where the split is expected to succeed. Quotes keep a
    // path with spaces together, also when the space comes from an expanded variable, while an
    // unset variable stays in the text as written. An unclosed quote, an empty path and an empty
    // program name are refused.
    struct Case {
        std::string image;
        bool ok;
        std::vector<std::string> argv;
    } cases[] = {
        {"\"/opt/a b/dolvane\"", true, {"/opt/a b/dolvane"}},
        {"\"/opt/a b/dolvane\" -x \"two words\"", true, {"/opt/a b/dolvane", "-x", "two words"}},
        {"/opt/a b/dolvane", true, {"/opt/a", "b/dolvane"}},  // why the framework quotes
        {"  /bin/prog  ", true, {"/bin/prog"}},
        {"\"%SVC_TEST_ROOT%/prog\"", true, {"/opt/root dir/prog"}},
        {"%UNSET_VARIABLE_XYZ%/prog", true, {"%UNSET_VARIABLE_XYZ%/prog"}},
        {"\"/opt/unterminated", false, {}},
        {"", false, {}},
        {"\"\" arg", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv;
        EXPECT_EQ(svc::SplitImagePath(c.image, true, argv), c.ok) << c.image;
        if (c.ok) {
            EXPECT_EQ(argv, c.argv) << c.image;
        }
    }
    // This is the quoted form that the first case above splits back into a single argument.
    EXPECT_EQ(svc::QuoteProgramPath("/opt/a b/x"), "\"/opt/a b/x\"");
}

// Encoding and decoding are checked in memory first, then over a socket pair. A packet must be
// used up exactly: one byte less or one byte more than the encoder wrote is refused.
TEST(ControlChannel, MessagesRoundTripAndMalformedPacketsAreRefused) {
    svc::ChannelMessage m;
    m.kind = svc::MessageKind::Control;
    m.a = 7;
    m.b = 11;
    m.c = 0x8000;
    m.device = {6, 0x1122334455667788ull, 42, "\\\\.\\Scsi1:"};
    std::vector<uint8_t> bytes = svc::EncodeMessage(m);
    EXPECT_EQ(bytes[0], 11);  // little-endian kind
    // The kind takes four bytes, so the next value starts at offset 4.
    EXPECT_EQ(bytes[4], 7);
    svc::ChannelMessage back;
    ASSERT_TRUE(svc::DecodeMessage(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.device.deviceHandle, m.device.deviceHandle);
    EXPECT_EQ(back.device.name, m.device.name);
    EXPECT_EQ(back.c, 0x8000u);

    svc::ChannelMessage hello;
    hello.kind = svc::MessageKind::Hello;
    hello.strings = {"A", "Bee"};
    std::vector<uint8_t> h = svc::EncodeMessage(hello);
    ASSERT_TRUE(svc::DecodeMessage(h.data(), h.size(), back));
    EXPECT_EQ(back.strings, hello.strings);

    // The string cases show the layout: the kind, a count of strings, then a length before each
    // string, each of these in four bytes. In the case with 'x' the length reads 0x0000ffff =
    // 65535 while a single byte follows. The count of 0xffffffff must be refused although the
    // packet ends right after it.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short kind", {1, 0}},
        {"unknown kind", {99, 0, 0, 0}},
        {"truncated control", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"trailing byte",
         [&] {
             auto b = bytes;
             b.push_back(0);
             return b;
         }()},
        {"string longer than the packet", {1, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0, 0, 'x'}},
        {"too many strings", {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
        {"short status", {3, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_FALSE(svc::DecodeMessage(c.bytes.data(), c.bytes.size(), back)) << c.what;

    // Over a socket: a malformed packet is flagged and the channel stays usable.
    int fds[2];
    // This socket type keeps packet boundaries, so a malformed packet is consumed as a unit and
    // the hello behind it is read from its own first byte.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    uint8_t junk[] = {99, 0, 0, 0};
    ASSERT_EQ(::send(fds[0], junk, sizeof junk, 0), 4);
    ASSERT_TRUE(svc::SendMessage(fds[0], hello));
    bool closed = false, malformed = false;
    // An empty result has three possible reasons, and the two flags tell them apart: malformed for
    // a bad packet, closed for a peer that has gone, and neither for a timeout.
    EXPECT_FALSE(svc::ReceiveMessage(fds[1], 1000, &closed, &malformed));
    EXPECT_TRUE(malformed);
    auto got = svc::ReceiveMessage(fds[1], 1000, &closed, &malformed);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->strings, hello.strings);
    EXPECT_FALSE(svc::ReceiveMessage(fds[1], 10, &closed));
    EXPECT_FALSE(closed);  // a timeout, not a close
    ::close(fds[0]);
    // The other end was closed just before, so the call reports that at once instead of waiting
    // for the full second.
    EXPECT_FALSE(svc::ReceiveMessage(fds[1], 1000, &closed));
    EXPECT_TRUE(closed);
    ::close(fds[1]);
}

// A bare service on the dispatcher, without the framework: the controller's checks.
TEST(ServiceController, RefusesControlsTheServiceDoesNotAccept) {
    // The service runs on its own thread through the dispatcher while the test acts as the control
    // manager. The controller decides from the last reported status which controls to pass on, so
    // the order of reports and controls matters throughout.
    svc::InProcessServiceManager manager({"Bare"});
    ASSERT_TRUE(manager.Ready());
    // The handler sets these while the service loop polls one and the test reads the other, so
    // they are atomic. The handle and the status are plain variables: the test uses them itself
    // only after it has joined the dispatcher thread.
    std::atomic<bool> stop{false};
    std::atomic<int> handled{0};
    svc::StatusHandle handle = 0;
    svc::ServiceStatus status;
    std::thread dispatcher([&] {
        svc::StartServiceCtrlDispatcher({{"Bare", [&](const std::vector<std::string>& args) {
                                              EXPECT_EQ(args, std::vector<std::string>{"Bare"});
                                              // Registration comes first because its handle is
                                              // needed for each status report.
                                              handle = svc::RegisterServiceCtrlHandler("Bare", [&](uint32_t code) {
                                                  ++handled;
                                                  if (code == svc::SERVICE_CONTROL_STOP) stop = true;
                                              });
                                              status.currentState = svc::SERVICE_RUNNING;
                                              // Stop is the only control accepted, which is why
                                              // pause and continue are refused below.
                                              status.controlsAccepted = svc::SERVICE_ACCEPT_STOP;
                                              svc::SetServiceStatus(handle, status);
                                              // The deadline ends the loop even if no stop
                                              // arrives, so a failing test doesn't leave the
                                              // service running forever.
                                              auto deadline = std::chrono::steady_clock::now() + seconds(10);
                                              while (!stop && std::chrono::steady_clock::now() < deadline)
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                              status.currentState = svc::SERVICE_STOPPED;
                                              svc::SetServiceStatus(handle, status);
                                          }}});
    });
    auto& c = manager.Controller();
    // Until RUNNING has been reported, the controller doesn't know which controls the service
    // accepts.
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    EXPECT_TRUE(c.HandlerRegistered());
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_PAUSE), svc::ERROR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_CONTINUE), svc::ERROR_INVALID_SERVICE_CONTROL);
    // A plain handler gets no device events.
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_DEVICEEVENT, svc::DBT_DEVICEARRIVAL), svc::ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_INTERROGATE), svc::ERROR_SUCCESS);
    // The count of 1 comes from the interrogate, which is delivered although the service did not
    // list it. It also proves that the three refused controls never reached the handler.
    EXPECT_EQ(handled.load(), 1);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_STOP), svc::ERROR_SUCCESS);
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_STOPPED, seconds(10)));
    // The checks on the stale handle below hold only when the dispatcher has returned, so the
    // thread is joined first.
    dispatcher.join();
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_STOP), svc::ERROR_SERVICE_NOT_ACTIVE);
    // Once the dispatcher is gone, its handle reports nothing and names no service.
    EXPECT_EQ(svc::SetServiceStatus(handle, status), svc::ERROR_INVALID_HANDLE);
    svc::ServiceError e = 0;
    // Failure is a handle of 0, with the reason written through the last argument.
    EXPECT_EQ(svc::RegisterServiceCtrlHandler(
                  "Bare", [](uint32_t) {}, &e),
              0u);
    EXPECT_EQ(e, svc::ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST(ServiceFiles, HistoryLinesRoundTripAndJunkIsSkipped) {
    // The first value, 0x10, does not appear in the formatted line, yet the parsed status equals
    // this one, so the parser must end up with the same value on its own. A different value here
    // would break the comparison.
    svc::ServiceStatus s{0x10, svc::SERVICE_STOPPED, 3, 1066, 104, 2, 100};
    // The junk covers a field that is no number, an unknown keyword and a status without fields.
    // The bad exit line comes after the good one to show that it doesn't replace or clear the 42.
    std::string text = svc::FormatHistoryStatus(s) + "\n" + "status RUNNING 4 x 0 0 0 0\n" + "note something\n" +
                       "status\n" + svc::FormatHistoryExit(42) + "\n" + "exit nope\n";
    // The state is written twice, as a word and as its number 1, followed by the remaining values
    // in order.
    EXPECT_EQ(svc::FormatHistoryStatus(s), "status STOPPED 1 3 1066 104 2 100");
    auto h = svc::ParseHistory(text);
    ASSERT_EQ(h.statuses.size(), 1u);
    EXPECT_EQ(h.statuses[0], s);
    ASSERT_TRUE(h.exitCode);
    EXPECT_EQ(*h.exitCode, 42);
}

}  // namespace
