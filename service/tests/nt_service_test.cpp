// The framework inside the test process: its command line, install and remove, and the
// control handling driven through the in-process control manager.

#include "service/nt_service.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/machine/test_root.h"
#include "platform/registry/registry.h"
#include "platform/service/in_process_manager.h"
#include "platform/service/service_records.h"

namespace svc = platform::service;
namespace reg = platform::registry;
using dolvane::CNTService;
using std::chrono::seconds;

namespace {

// The path has a space on purpose: the image path must come out quoted, while the message file
// value holds the same path without quotes.
constexpr const char* kProgram = "/opt/raid suite/bin/dolvane";

// A service whose hooks only count or record their calls, so a test can tell which of them the
// framework ran and how often. The counters are atomic because hooks run on the dispatcher's side
// while the test thread reads them.
class ProbeService : public CNTService {
public:
    ProbeService() : CNTService("Ombrix", "dolvane", 2, 3) {
        SetOutput(out);
        SetErrorOutput(err);
        SetProgramPath(kProgram);
        // The first callback counts as an open and the second as a close. The lifecycle test
        // expects one close from a pause and one open from the following continue, so a plain
        // start must not call the first.
        SetControllerAccess({[this] { ++opens; }, [this] { ++closes; }});
    }
    bool OnInit() override {
        ++inits;
        // A test that wants a failing init has to set this before it builds a ServiceRun, whose
        // constructor already starts the dispatcher thread.
        return initResult;
    }
    void OnShutdown() override { ++shutdowns; }
    void OnStop() override { ++stops; }
    bool OnUserControl(uint32_t code) override {
        userCodes.push_back(code);
        // Only 128 is accepted, but every code is recorded first. That separates a code that was
        // offered and refused, such as 129, from one that never reached this hook, such as 127.
        return code == 128;
    }
    void Run() override {
        runEntered = true;
        CNTService::Run();
        // Set only after the base Run has returned, so a true value shows that the service loop
        // really ended and was not just asked to end.
        runLeft = true;
    }

    std::ostringstream out, err;
    bool initResult = true;
    std::atomic<int> inits{0}, opens{0}, closes{0}, shutdowns{0}, stops{0};
    std::vector<uint32_t> userCodes;  // written on the control thread, read after it is joined
    std::atomic<bool> runEntered{false}, runLeft{false};
};

// Reads the log afresh on each call, so counts taken before and after a control can be compared.
std::vector<svc::EventLogRecord> Events() {
    svc::EventLogContents log;
    svc::ReadEventLog(log);
    return log.records;
}

std::vector<uint32_t> EventIds() {
    std::vector<uint32_t> ids;
    for (const auto& r : Events()) ids.push_back(r.eventId);
    return ids;
}

// The cases run in order and depend on each other: -u fails before anything is installed, -I
// installs, -V sees the service, -i fails as a duplicate, and -U removes it for the last -v.
// Reordering them changes the expected output.
TEST(ServiceCommandLine, OptionsAndTheirOutput) {
    platform::machine::ScopedMachineRoot root;
    const std::string help =
        "Ombrix v2.03\nUsage:\ndolvane -h,-?:\tThis help screen\ndolvane -v:\tVersion and Installation Information\n"
        "dolvane -i:\tInstall Service\ndolvane -u:\tRemove Service\n";
    // What -i and -u did not do goes to the error output and makes the exit code 1.
    struct Case {
        std::vector<const char*> args;
        // The result of ParseCommandLine. It is false for an option the framework does not know,
        // and then nothing is printed and the exit code stays 0. Options match whole, so "-hx" is
        // not taken for "-h".
        bool handled;
        std::string output;
        std::string errors;
        int exitCode;
    } cases[] = {
        {{"dolvane", "-h"}, true, help, "", 0},
        {{"dolvane", "-?"}, true, help, "", 0},
        {{"dolvane", "-H"}, true, help, "", 0},
        {{"dolvane", "--help"}, true, help, "", 0},
        {{"dolvane", "--HELP"}, true, help, "", 0},
        {{"dolvane", "-v"}, true, "Ombrix v2.03\nThe service is not installed\n", "", 0},
        {{"dolvane", "-u"}, true, "", "Ombrix is not installed\n", 1},
        {{"dolvane", "-I"}, true, "Ombrix installed\n", "", 0},
        {{"dolvane", "-V"}, true, "Ombrix v2.03\nThe service is currently installed\n", "", 0},
        {{"dolvane", "-i"}, true, "", "Ombrix is already installed\n", 1},
        {{"dolvane", "-U", "ignored"},
         true,
         "Ombrix removed. (You must delete the file (/opt/raid suite/bin/dolvane) yourself.)\n",
         "",
         0},
        {{"dolvane", "-v"}, true, "Ombrix v2.03\nThe service is not installed\n", "", 0},
        {{"dolvane", "-x"}, false, "", "", 0},
        {{"dolvane", "-hx"}, false, "", "", 0},
        {{"dolvane"}, false, "", "", 0},
    };
    for (const auto& c : cases) {
        // A new object for each case, so output and exit code start clean. What carries over from
        // case to case is the machine state under root, not anything held in the service.
        ProbeService s;
        EXPECT_EQ(s.ParseCommandLine(static_cast<int>(c.args.size()), c.args.data()), c.handled) << c.args.back();
        EXPECT_EQ(s.out.str(), c.output) << c.args.back();
        EXPECT_EQ(s.err.str(), c.errors) << c.args.back();
        EXPECT_EQ(s.ExitCode(), c.exitCode) << c.args.back();
    }
}

TEST(ServiceInstall, WritesQuotedRecordAndEventSourceAndLogs) {
    // Declared first so that it is destroyed last, after the objects that work under it. The exact
    // event lists expected below also need a log that starts empty.
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    ASSERT_TRUE(s.InstallService()) << s.LastError();
    svc::ServiceConfig c;
    // The lookup uses lower case, yet the record returns the name as it was installed: names
    // compare without regard to case but keep their spelling.
    ASSERT_EQ(svc::QueryServiceRecord("ombrix", c), svc::ERROR_SUCCESS);
    EXPECT_EQ(c.name, "Ombrix");
    EXPECT_EQ(c.displayName, "Ombrix");
    EXPECT_EQ(c.imagePath, "\"/opt/raid suite/bin/dolvane\"");
    EXPECT_EQ(c.serviceType, svc::SERVICE_WIN32_OWN_PROCESS);
    EXPECT_EQ(c.startType, svc::SERVICE_DEMAND_START);
    EXPECT_EQ(c.errorControl, svc::SERVICE_ERROR_NORMAL);
    std::vector<std::string> argv;
    // Splitting the stored path must give back one argument. Without the quotes, the space in
    // "raid suite" would cut the program path in two.
    ASSERT_TRUE(svc::SplitImagePath(c.imagePath, true, argv));
    EXPECT_EQ(argv, std::vector<std::string>{kProgram});

    reg::RegKey source;
    ASSERT_EQ(
        reg::RegKey::Open(reg::RootKey::LocalMachine,
                          "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ombrix", reg::KEY_READ, source),
        reg::ERROR_SUCCESS);
    reg::RegValue v;
    ASSERT_EQ(source.QueryValue("EventMessageFile", v), reg::ERROR_SUCCESS);
    EXPECT_EQ(v, reg::RegValue::ExpandSz(kProgram));
    ASSERT_EQ(source.QueryValue("TypesSupported", v), reg::ERROR_SUCCESS);
    // 7 is 1 | 2 | 4, the bits for error, warning and information events.
    EXPECT_EQ(v, reg::RegValue::Dword(7));
    auto table = svc::ReadMessageTable("Ombrix");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->at(105), "The service was started.\r\n");
    EXPECT_EQ(table->at(251), "%1\r\n");
    // 100 to 251, and the ids of refused logins, one by one and summed up.
    EXPECT_EQ(table->at(dolvane::EVMSG_LOGIN_REFUSED), "A login as \"%1\" from %2 was refused: %3.\r\n");
    EXPECT_EQ(table->at(dolvane::EVMSG_LOGIN_REFUSALS_SUMMED), "%1 more refused logins from %2\r\n");
    // The ids 100 to 251 make 152 entries, and the two messages about refused logins bring the
    // table to 154. A new message has to be counted here.
    EXPECT_EQ(table->size(), 154u);

    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, dolvane::EVMSG_INSTALLED);
    EXPECT_EQ(events[0].type, svc::EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(events[0].source, "Ombrix");
    EXPECT_EQ(events[0].strings, std::vector<std::string>{"Ombrix"});

    // Creating the record again from the configuration just read must be refused as a duplicate
    // and must not replace the existing one.
    EXPECT_EQ(svc::CreateServiceRecord(c), svc::ERROR_SERVICE_EXISTS);
    ASSERT_TRUE(s.RemoveService());
    EXPECT_EQ(svc::QueryServiceRecord("Ombrix", c), svc::ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(
        reg::RegKey::Open(reg::RootKey::LocalMachine,
                          "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ombrix", reg::KEY_READ, source),
        reg::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(svc::ReadMessageTable("Ombrix"));
    // Removal takes away the service record, the event source and its message table, but the
    // events already logged stay readable, with the removal added as the second.
    EXPECT_EQ(EventIds(), (std::vector<uint32_t>{dolvane::EVMSG_INSTALLED, dolvane::EVMSG_REMOVED}));

    EXPECT_FALSE(s.RemoveService());
    EXPECT_EQ(s.LastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
    // The failed second removal is still logged, although the event source was deleted by the
    // first one.
    EXPECT_EQ(EventIds().back(), dolvane::EVMSG_NOTREMOVED);
}

TEST(ServiceInstall, ARecordBlockedByTheRegistryIsAFailedInstallThatLeavesNothing) {
    platform::machine::ScopedMachineRoot root;
    // An event-log key nobody may write below.
    reg::RegKey logKey;
    ASSERT_EQ(
        reg::RegKey::Create(reg::RootKey::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application",
                            reg::KEY_ALL_ACCESS, logKey),
        reg::ERROR_SUCCESS);
    // Everyone is denied writing and then allowed all rights, so the key can still be opened and
    // read but no source key can be created below it.
    ASSERT_EQ(logKey.SetSecurity({reg::Identity::Current().uid,
                                  true,
                                  {{false, reg::TrusteeKind::Everyone, 0, reg::RIGHT_WRITE},
                                   {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}}}),
              reg::ERROR_SUCCESS);
    ProbeService s;
    const char* args[] = {"dolvane", "-i"};
    EXPECT_TRUE(s.ParseCommandLine(2, args));
    EXPECT_EQ(s.out.str(), "");
    EXPECT_EQ(s.err.str(), "Ombrix failed to install. Error 5\n");
    EXPECT_EQ(s.ExitCode(), 1);
    // The refusal concerns the event source, but the service record must be absent too: an install
    // is complete or leaves nothing behind. No event is logged for it either.
    EXPECT_FALSE(s.IsServiceInstalled());
    EXPECT_TRUE(EventIds().empty());
}

TEST(ServiceInstall, ARemovalTheRegistryRefusesIsAFailure) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    ASSERT_TRUE(s.InstallService()) << s.LastError();
    // The event source's key may not be deleted.
    reg::RegKey sourceKey;
    ASSERT_EQ(reg::RegKey::Open(reg::RootKey::LocalMachine,
                                "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Ombrix",
                                reg::KEY_ALL_ACCESS, sourceKey),
              reg::ERROR_SUCCESS);
    // Only deletion is denied this time, and on the source's own key, which exists because the
    // install above created it. Every other access to it stays allowed.
    ASSERT_EQ(sourceKey.SetSecurity({reg::Identity::Current().uid,
                                     true,
                                     {{false, reg::TrusteeKind::Everyone, 0, reg::RIGHT_DELETE},
                                      {true, reg::TrusteeKind::Everyone, 0, reg::RIGHT_ALL}}}),
              reg::ERROR_SUCCESS);
    const char* args[] = {"dolvane", "-u"};
    EXPECT_TRUE(s.ParseCommandLine(2, args));
    // Still empty although InstallService succeeded earlier on the same object: the "installed"
    // line comes from the command line handling, not from InstallService.
    EXPECT_EQ(s.out.str(), "");
    EXPECT_EQ(s.err.str(), "Could not remove Ombrix. Error 5\n");
    EXPECT_EQ(s.ExitCode(), 1);
    // Only the last event is compared, because the successful install has already put its own
    // event in the log.
    EXPECT_EQ(EventIds().back(), dolvane::EVMSG_NOTREMOVED);
}

// Runs the service's dispatcher on a thread of its own, as main would, against the
// in-process manager.
class ServiceRun {
public:
    explicit ServiceRun(ProbeService& s) : manager_({s.ServiceName()}), service_(s) {
        // The thread starts in the constructor body, when all members are initialised. Started
        // from the initialiser list, it could store its result in dispatched_ before that member's
        // own initialiser ran and lose it.
        dispatcher_ = std::thread([this] { dispatched_ = service_.StartDispatcher(); });
    }
    // Covers tests that leave early through a failed ASSERT: destroying a std::thread that is
    // still joinable would terminate the whole test process.
    ~ServiceRun() { Finish(); }
    svc::ServiceController& Controller() { return manager_.Controller(); }
    void DropController() {
        // The flag keeps Finish from asking for the status or sending a stop through the
        // controller that is about to be disconnected.
        dropped_ = true;
        manager_.Disconnect();
    }
    // May be called repeatedly: once the thread is joined, later calls just return the stored
    // result. dispatched_ is a plain bool, so it may be read only after the join.
    bool Finish() {
        if (dispatcher_.joinable()) {
            // A service that did not stop is stopped: the dispatcher must come back.
            if (!dropped_ && Controller().Status().currentState != svc::SERVICE_STOPPED)
                Controller().Control(svc::SERVICE_CONTROL_STOP);
            dispatcher_.join();
        }
        return dispatched_;
    }
    std::vector<uint32_t> States() {
        std::vector<uint32_t> states;
        for (const auto& st : Controller().History()) states.push_back(st.currentState);
        return states;
    }
    // Drops only repeats that follow each other, so several reports of one pending state count
    // once, while a return to an earlier state remains: RUNNING, RUNNING, PAUSED, RUNNING becomes
    // RUNNING, PAUSED, RUNNING.
    std::vector<uint32_t> DistinctStates() {
        std::vector<uint32_t> states;
        for (uint32_t st : States())
            if (states.empty() || states.back() != st) states.push_back(st);
        return states;
    }

private:
    svc::InProcessServiceManager manager_;
    // Only a reference: the service has to be declared before the ServiceRun in a test, so that it
    // outlives the dispatcher thread.
    ProbeService& service_;
    std::thread dispatcher_;
    bool dispatched_ = false;
    bool dropped_ = false;
};

TEST(ServiceControl, LifecycleReportsEveryStateAndCallsTheHooks) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    ServiceRun run(s);
    auto& c = run.Controller();
    // The start happens on the dispatcher's thread, so controls may be sent only after this wait.
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    // 3 is 1 | 2: stop, and pause with continue.
    EXPECT_EQ(c.Status().controlsAccepted, 3u);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_PAUSE), svc::ERROR_SUCCESS);
    // Read without a wait: the pause has to be complete by the time Control returns. The end after
    // a stop is waited for instead, because Run must first return.
    EXPECT_EQ(c.Status().currentState, svc::SERVICE_PAUSED);
    EXPECT_EQ(s.closes.load(), 1);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_CONTINUE), svc::ERROR_SUCCESS);
    EXPECT_EQ(c.Status().currentState, svc::SERVICE_RUNNING);
    EXPECT_EQ(s.opens.load(), 1);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_INTERROGATE), svc::ERROR_SUCCESS);
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_STOP), svc::ERROR_SUCCESS);
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_STOPPED, seconds(10)));
    EXPECT_TRUE(run.Finish());
    EXPECT_TRUE(s.runLeft);
    EXPECT_EQ(s.stops.load(), 1);
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(run.DistinctStates(),
              (std::vector<uint32_t>{svc::SERVICE_START_PENDING, svc::SERVICE_RUNNING, svc::SERVICE_PAUSE_PENDING,
                                     svc::SERVICE_PAUSED, svc::SERVICE_CONTINUE_PENDING, svc::SERVICE_RUNNING,
                                     svc::SERVICE_STOP_PENDING, svc::SERVICE_STOPPED}));
    EXPECT_EQ(run.States().back(), svc::SERVICE_STOPPED);
    EXPECT_EQ(s.ExitCode(), 0);
    // Pausing, continuing and interrogating add no events, so just the start and the stop are
    // logged.
    EXPECT_EQ(EventIds(), (std::vector<uint32_t>{dolvane::EVMSG_STARTED, dolvane::EVMSG_STOPPED}));
    // A stopped service takes no controls.
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_INTERROGATE), svc::ERROR_SERVICE_NOT_ACTIVE);
}

TEST(ServiceControl, UserAndUnknownCodesAndDeviceEvents) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    ServiceRun run(s);
    auto& c = run.Controller();
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    struct Case {
        uint32_t code, eventType;
        uint32_t result;
        // Whether the control must add exactly one bad-request error to the log. An unknown device
        // event is refused as well, but without an entry.
        bool logs106;
    } cases[] = {
        {128, 0, svc::ERROR_SUCCESS, false},
        {129, 0, svc::ERROR_CALL_NOT_IMPLEMENTED, true},  // offered, refused
        {255, 0, svc::ERROR_CALL_NOT_IMPLEMENTED, true},
        {127, 0, svc::ERROR_CALL_NOT_IMPLEMENTED, true},  // never offered
        {6, 0, svc::ERROR_CALL_NOT_IMPLEMENTED, true},
        {svc::SERVICE_CONTROL_DEVICEEVENT, svc::DBT_DEVICEARRIVAL, svc::ERROR_SUCCESS, false},
        {svc::SERVICE_CONTROL_DEVICEEVENT, svc::DBT_DEVICEREMOVECOMPLETE, svc::ERROR_SUCCESS, false},
        {svc::SERVICE_CONTROL_DEVICEEVENT, 0x0007, svc::ERROR_CALL_NOT_IMPLEMENTED, false},
    };
    for (const auto& k : cases) {
        // Counted anew for each case, since the start event and the entries of earlier cases are
        // already in the log.
        size_t before = Events().size();
        svc::DeviceEventData data{svc::DBT_DEVTYP_DEVICEINTERFACE, 0, 0, dolvane::kStoragePortInterfaceClass};
        EXPECT_EQ(c.Control(k.code, k.eventType, data), k.result) << k.code;
        auto events = Events();
        if (k.logs106) {
            ASSERT_EQ(events.size(), before + 1) << k.code;
            EXPECT_EQ(events.back().eventId, dolvane::EVMSG_BADREQUEST);
            EXPECT_EQ(events.back().type, svc::EVENTLOG_ERROR_TYPE);
        } else {
            EXPECT_EQ(events.size(), before) << k.code;
        }
        EXPECT_EQ(c.Status().currentState, svc::SERVICE_RUNNING);
    }
    EXPECT_TRUE(run.Finish());
    // Read after Finish has joined the dispatcher. 127 and 6 are missing because they are refused
    // before the hook, and the device events do not pass through it.
    EXPECT_EQ(s.userCodes, (std::vector<uint32_t>{128, 129, 255}));
}

TEST(ServiceControl, ShutdownEndsTheServiceLikeStop) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    ServiceRun run(s);
    auto& c = run.Controller();
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    EXPECT_EQ(c.Control(svc::SERVICE_CONTROL_SHUTDOWN), svc::ERROR_SUCCESS);
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_STOPPED, seconds(10)));
    EXPECT_TRUE(run.Finish());
    EXPECT_EQ(s.shutdowns.load(), 1);
    // Shutdown has its own hook and must not call OnStop as well, though the service ends the same
    // way.
    EXPECT_EQ(s.stops.load(), 0);
    EXPECT_TRUE(s.runLeft);
    EXPECT_FALSE(s.IsRunning());
}

TEST(ServiceControl, FailedInitLogsAndStopsWithANonZeroCode) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    s.initResult = false;
    ServiceRun run(s);
    auto& c = run.Controller();
    ASSERT_TRUE(c.WaitForState(svc::SERVICE_STOPPED, seconds(10)));
    // True even though init failed: the result tells whether the dispatcher could run, not how the
    // service fared. The failure shows in the status and the exit code.
    EXPECT_TRUE(run.Finish());
    EXPECT_FALSE(s.runEntered);
    svc::ServiceStatus st = c.Status();
    // This value refers the reader to serviceSpecificExitCode, which holds the actual code.
    EXPECT_EQ(st.win32ExitCode, svc::ERROR_SERVICE_SPECIFIC_ERROR);
    EXPECT_EQ(st.serviceSpecificExitCode, dolvane::SERVICE_INIT_FAILED_CODE);
    EXPECT_NE(s.ExitCode(), 0);
    // Compares the full history and not the distinct states, so exactly two reports are allowed
    // and RUNNING must not appear in between.
    EXPECT_EQ(run.States(), (std::vector<uint32_t>{svc::SERVICE_START_PENDING, svc::SERVICE_STOPPED}));
    auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, dolvane::EVMSG_FAILEDINIT);
    EXPECT_EQ(events[0].type, svc::EVENTLOG_ERROR_TYPE);
}

TEST(ServiceControl, ALostControllerStopsTheService) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    ServiceRun run(s);
    ASSERT_TRUE(run.Controller().WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    run.DropController();
    // Finish sends no stop after the drop, so its join returns only if the service notices the
    // loss and ends by itself.
    EXPECT_TRUE(run.Finish());
    EXPECT_EQ(s.stops.load(), 1);
    EXPECT_TRUE(s.runLeft);
}

TEST(ServiceControl, WithoutAControllerTheDispatcherFailsAndTheExitCodeSaysSo) {
    platform::machine::ScopedMachineRoot root;
    ProbeService s;
    // Called directly on the test's thread: with no manager present it must return at once, before
    // OnInit is reached.
    EXPECT_FALSE(s.StartDispatcher());
    EXPECT_EQ(s.ExitCode(), static_cast<int>(svc::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
    EXPECT_EQ(s.inits.load(), 0);
}

}  // namespace
