/*
 * Frame of a service process, from its command line to its last status report. ParseCommandLine
 * handles installing, removing and the version; otherwise StartDispatcher connects to the service
 * control manager, which calls ServiceMain. That registers a control handler, runs Initialize and
 * then Run, which lasts until a stop or shutdown clears running_. Controls may arrive on another
 * thread, so the status, the running flag and the event source each have their own mutex.
 */
#include "nt_service.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/service/service_records.h"

namespace dolvane {

namespace reg = platform::registry;

namespace {

// Points to the object constructed last and does not own it.
CNTService* g_instance = nullptr;

// Folds ASCII letters only, so the locale has no influence: "-I" equals "-i".
bool SameOption(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An empty result means the link could not be read; InstallService refuses to go on with it.
std::string ExecutablePath() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    // readlink adds no terminator and returns the length, so the string is cut to that.
    path.resize(static_cast<size_t>(n));
    return path;
}

std::string EventSourceKey(const std::string& name) { return std::string(svc::kEventSourcesKey) + "\\" + name; }

// The minor number gets at least two digits: 2 and 5 give "v2.05".
std::string VersionLine(const std::string& name, int major, int minor) {
    char minorText[8];
    std::snprintf(minorText, sizeof minorText, "%02d", minor);
    return name + " v" + std::to_string(major) + "." + minorText + "\n";
}

}  // namespace

const svc::MessageTable& ServiceMessageTable() {
    // Built on the first call and shared afterwards; the language makes this initialisation safe
    // across threads.
    static const svc::MessageTable table = [] {
        svc::MessageTable t = {
            {EVMSG_INSTALLED, "The %1 service was installed.\r\n"},
            {EVMSG_REMOVED, "The %1 service was removed.\r\n"},
            {EVMSG_NOTREMOVED, "The %1 service could not be removed.\r\n"},
            {EVMSG_CTRLHANDLERNOTINSTALLED, "The control handler could not be installed.\r\n"},
            {EVMSG_FAILEDINIT, "The initialization process failed.\r\n"},
            {EVMSG_STARTED, "The service was started.\r\n"},
            {EVMSG_BADREQUEST, "The service received an unsupported request.\r\n"},
            {EVMSG_DEBUG, "Debug: %1\r\n"},
            {EVMSG_STOPPED, "The service was stopped.\r\n"},
            {EVMSG_LOGIN_REFUSED, "A login as \"%1\" from %2 was refused: %3.\r\n"},
            {EVMSG_LOGIN_REFUSALS_SUMMED, "%1 more refused logins from %2\r\n"},
        };
        // Events in this range, both ends included, have their whole text passed in as the first
        // string.
        for (uint32_t id = EVMSG_CONTROLLER_FIRST; id <= EVMSG_CONTROLLER_LAST; ++id) t[id] = "%1\r\n";
        return t;
    }();
    return table;
}

CNTService::CNTService(std::string serviceName, std::string programName, int majorVersion, int minorVersion)
    : serviceName_(std::move(serviceName)),
      programName_(std::move(programName)),
      majorVersion_(majorVersion),
      minorVersion_(minorVersion),
      programPath_(ExecutablePath()),
      out_(&std::cout),
      err_(&std::cerr) {
    // The cut happens before the name is used for the service record, the event source or the
    // dispatcher, so all of them see the same name.
    if (serviceName_.size() > 63) serviceName_.resize(63);
    status_.serviceType = svc::SERVICE_WIN32_OWN_PROCESS;
    // Stopped until ServiceMain runs; this is only recorded, as there is no status handle yet.
    status_.currentState = svc::SERVICE_STOPPED;
    status_.controlsAccepted = svc::SERVICE_ACCEPT_STOP | svc::SERVICE_ACCEPT_PAUSE_CONTINUE;
    status_.win32ExitCode = 0;
    status_.serviceSpecificExitCode = 0;
    status_.checkPoint = 0;
    status_.waitHint = 100;
    // The extended handler and device notifications exist where the platform offers them.
    hotPlugCapable_ = svc::DeviceNotificationsAvailable();
    g_instance = this;
}

CNTService::~CNTService() {
    std::lock_guard lock(eventMutex_);
    eventSource_.reset();
    // A later object may have taken the place, and its pointer must survive this destructor.
    if (g_instance == this) g_instance = nullptr;
}

CNTService* CNTService::Instance() { return g_instance; }

// ---- command line ---------------------------------------------------------------------------

void CNTService::PrintVersion() { *out_ << VersionLine(serviceName_, majorVersion_, minorVersion_); }

// True means the first argument was a known option, even if its action failed; the failure then
// shows in ExitCode. False means nothing was done and the caller may go on to run the service.
// Further arguments are not looked at.
bool CNTService::ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return false;
    std::string_view arg = argv[1];
    if (SameOption(arg, "-h") || SameOption(arg, "-?") || SameOption(arg, "--help")) {
        PrintVersion();
        *out_ << "Usage:\n"
              << programName_ << " -h,-?:\tThis help screen\n"
              << programName_ << " -v:\tVersion and Installation Information\n"
              << programName_ << " -i:\tInstall Service\n"
              << programName_ << " -u:\tRemove Service\n";
        return true;
    }
    if (SameOption(arg, "-v")) {
        PrintVersion();
        *out_ << "The service is " << (IsServiceInstalled() ? "currently" : "not") << " installed\n";
        return true;
    }
    // What -i and -u did not do is a failure of the program: said on the error stream, exit 1.
    auto refuse = [this](const std::string& text) {
        *err_ << text;
        // Returning true as well lets the callers below report and finish in one statement.
        commandLineExitCode_ = 1;
        return true;
    };
    if (SameOption(arg, "-i")) {
        // Checked first, so that the undo steps of a failed install cannot delete the record of a
        // service installed earlier.
        if (IsServiceInstalled()) return refuse(serviceName_ + " is already installed\n");
        if (!InstallService())
            return refuse(serviceName_ + " failed to install. Error " + std::to_string(lastError_) + lastErrorReason_ +
                          "\n");
        *out_ << serviceName_ << " installed\n";
        return true;
    }
    if (SameOption(arg, "-u")) {
        if (!IsServiceInstalled()) return refuse(serviceName_ + " is not installed\n");
        if (!RemoveService())
            return refuse("Could not remove " + serviceName_ + ". Error " + std::to_string(lastError_) +
                          lastErrorReason_ + "\n");
        *out_ << serviceName_ << " removed. (You must delete the file (" << programPath_ << ") yourself.)\n";
        return true;
    }
    return false;
}

// ---- installation ----------------------------------------------------------------------------

bool CNTService::IsServiceInstalled() {
    svc::ServiceConfig config;
    // Any error counts as not installed, not just a missing record.
    return svc::QueryServiceRecord(serviceName_, config) == svc::ERROR_SUCCESS;
}

// Taken when the error happens: the clean-up after it may replace the registry's reason.
void CNTService::NoteRegistryError(uint32_t error) {
    lastError_ = error;
    // The reason is stored with its separator, so the message reads "Error 5: reason", or just
    // "Error 5" when there is none.
    const std::string reason = reg::ErrorDetail(error);
    lastErrorReason_ = reason.empty() ? std::string() : ": " + reason;
}

// Works in three steps: the service record, the event source key with its values, and the message
// table. Each needs the one before it, and a failure after the first undoes the record and the
// key.
bool CNTService::InstallService() {
    if (programPath_.empty()) {
        lastError_ = svc::ERROR_FILE_NOT_FOUND;
        return false;
    }
    svc::ServiceConfig config;
    config.name = serviceName_;
    config.displayName = serviceName_;
    config.serviceType = svc::SERVICE_WIN32_OWN_PROCESS;
    // Started on demand, so installing does not make it run at system start.
    config.startType = svc::SERVICE_DEMAND_START;
    config.errorControl = svc::SERVICE_ERROR_NORMAL;
    // Quoted: with a blank in the path, an unquoted command line would name another program.
    config.imagePath = svc::QuoteProgramPath(programPath_);
    // Any non-zero code is a failure. Nothing has been created yet, so there is nothing to undo.
    if (svc::ServiceError e = svc::CreateServiceRecord(config)) {
        NoteRegistryError(e);
        return false;
    }
    // The event source: where the message texts of the events are found.
    reg::RegKey key;
    reg::RegStatus s =
        reg::RegKey::Create(reg::RootKey::LocalMachine, EventSourceKey(serviceName_), reg::KEY_ALL_ACCESS, key);
    // Each step runs only if the ones before it succeeded, so s keeps the first error.
    if (s == reg::ERROR_SUCCESS) s = key.SetValue("EventMessageFile", reg::RegValue::ExpandSz(programPath_));
    if (s == reg::ERROR_SUCCESS) s = key.SetValue("TypesSupported", reg::RegValue::Dword(7));
    // Filled by the message table step alone; when it has text, that replaces the registry's
    // reason below.
    std::string error;
    if (s == reg::ERROR_SUCCESS && !svc::InstallMessageTable(serviceName_, ServiceMessageTable(), &error))
        s = reg::ERROR_CANTWRITE;
    if (s != reg::ERROR_SUCCESS) {
        // A failed install leaves nothing behind that -v would call installed.
        NoteRegistryError(s);
        if (!error.empty()) lastErrorReason_ = ": " + error;  // the message table's own file
        reg::DeleteKey(reg::RootKey::LocalMachine, EventSourceKey(serviceName_));
        svc::DeleteServiceRecord(serviceName_);
        return false;
    }
    // Written last, when the event source and its texts exist.
    WriteEventLog(svc::EVENTLOG_INFORMATION_TYPE, EVMSG_INSTALLED, nullptr, 0, serviceName_.c_str());
    return true;
}

// The service record goes first. If that fails, the event source is left alone, and the failure
// event can still find its text.
bool CNTService::RemoveService() {
    if (svc::ServiceError e = svc::DeleteServiceRecord(serviceName_)) {
        NoteRegistryError(e);
        WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_NOTREMOVED, nullptr, 0, serviceName_.c_str());
        return false;
    }
    // Logged while the event source still exists; the lines below remove it.
    WriteEventLog(svc::EVENTLOG_INFORMATION_TYPE, EVMSG_REMOVED, nullptr, 0, serviceName_.c_str());
    // The event source goes with the service.
    reg::RegStatus s = reg::DeleteKeyTree(reg::RootKey::LocalMachine, EventSourceKey(serviceName_));
    svc::RemoveMessageTable(serviceName_);
    // A key that is already missing is as good as deleted. For other errors the service record is
    // gone by now, and false reports what is left of the event source.
    if (s != reg::ERROR_SUCCESS && s != reg::ERROR_FILE_NOT_FOUND) {
        NoteRegistryError(s);
        WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_NOTREMOVED, nullptr, 0, serviceName_.c_str());
        return false;
    }
    return true;
}

// ---- event log and status ----------------------------------------------------------------------

void CNTService::WriteEventLog(uint16_t type, uint32_t eventId, const uint8_t* raw, size_t rawSize, const char* s1,
                               const char* s2, const char* s3) {
    // Null strings are skipped and later ones move up: with s1 null and s2 "x", the text's %1
    // becomes "x".
    std::vector<std::string> strings;
    for (const char* s : {s1, s2, s3})
        if (s) strings.emplace_back(s);
    std::vector<uint8_t> data;
    if (raw && rawSize) data.assign(raw, raw + rawSize);
    // The service thread and control handlers may both write events; the lock also ensures that
    // the source is opened once, on the first event.
    std::lock_guard lock(eventMutex_);
    if (!eventSource_) eventSource_.emplace(serviceName_);
    eventSource_->Report(type, 0, eventId, strings, data);
}

// The report is sent with the lock held, so two threads cannot deliver their states in the wrong
// order. Before the handler is registered the handle is 0 and the state is only stored.
void CNTService::SetStatus(uint32_t state) {
    std::lock_guard lock(statusMutex_);
    status_.currentState = state;
    if (svc::StatusHandle h = statusHandle_.load()) svc::SetServiceStatus(h, status_);
}

void CNTService::ReportCurrentStatus() {
    std::lock_guard lock(statusMutex_);
    // The service thread reports the final STOPPED; a handler finishing after it does not
    // repeat it.
    if (status_.currentState == svc::SERVICE_STOPPED) return;
    if (svc::StatusHandle h = statusHandle_.load()) svc::SetServiceStatus(h, status_);
}

// Returns a copy, so the caller reads a consistent set of fields without holding the lock.
svc::ServiceStatus CNTService::Status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

// A failed -i or -u comes first; otherwise the result is the service's own exit code, which is
// also set when the dispatcher could not start.
int CNTService::ExitCode() const {
    return commandLineExitCode_ ? commandLineExitCode_ : static_cast<int>(Status().win32ExitCode);
}

// The manager calls the table's function, which hands over to ServiceMain of this object; the
// object must therefore outlive the dispatcher.
bool CNTService::StartDispatcher() {
    std::vector<svc::ServiceTableEntry> table = {
        {serviceName_, [this](const std::vector<std::string>& args) { ServiceMain(args); }}};
    svc::ServiceError e = svc::StartServiceCtrlDispatcher(table);
    if (e == svc::ERROR_SUCCESS) return true;
    lastError_ = e;
    {
        std::lock_guard lock(statusMutex_);
        // Kept in the status as well, so that ExitCode is not 0 after this failure.
        status_.win32ExitCode = e;
    }
    *err_ << serviceName_ << ": the service control dispatcher could not start. Error " << e << "\n";
    // Started by hand, or with an option it does not know: say how it is meant to run.
    if (e == svc::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
        *err_ << programName_ << " runs as the service " << serviceName_ << ", started by the service control manager; "
              << programName_ << " -? lists its options\n";
    return false;
}

// ---- running ------------------------------------------------------------------------------------

void CNTService::ServiceMain(const std::vector<std::string>&) {
    {
        std::lock_guard lock(statusMutex_);
        // Recorded but not reported: there is no status handle before the registration below.
        status_.currentState = svc::SERVICE_START_PENDING;
    }
    svc::ServiceError error = 0;
    // The extended handler is chosen only where device events exist, as the plain one has no way
    // to receive their data.
    svc::StatusHandle handle = hotPlugCapable_
                                   ? svc::RegisterServiceCtrlHandlerEx(
                                         serviceName_,
                                         [this](uint32_t code, uint32_t type, const svc::DeviceEventData* data) {
                                             return HandlerEx(code, type, data);
                                         },
                                         &error)
                                   : svc::RegisterServiceCtrlHandler(
                                         serviceName_, [this](uint32_t code) { Handler(code); }, &error);
    if (handle == 0) {
        // Without a handle no status can be reported, so the event is the only trace of this
        // failure.
        WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_CTRLHANDLERNOTINSTALLED);
        return;
    }
    // Stored before Initialize, whose status reports would otherwise go nowhere. It is atomic
    // because a control may arrive as soon as the handler is registered.
    statusHandle_ = handle;
    if (hotPlugCapable_)
        interfaceNotification_ =
            svc::RegisterDeviceNotification(handle, svc::DBT_DEVTYP_DEVICEINTERFACE, 0, kStoragePortInterfaceClass);
    bool started = Initialize();
    if (started) {
        {
            std::lock_guard lock(statusMutex_);
            status_.win32ExitCode = 0;
            status_.checkPoint = 0;
            status_.waitHint = 0;
        }
        // Blocks for the life of the service and returns after ClearRunning.
        Run();
    }
    // The watched ports go with the service.
    UnregisterHotPlug(nullptr);
    // Zero means nothing was registered, either for lack of platform support or because the
    // registration failed.
    if (interfaceNotification_) {
        svc::UnregisterDeviceNotification(interfaceNotification_);
        interfaceNotification_ = 0;
    }
    // A failed start has reported STOPPED already.
    if (started) SetStatus(svc::SERVICE_STOPPED);
}

// Returns true with RUNNING reported, or false with STOPPED reported; ServiceMain then must not
// report STOPPED a second time.
bool CNTService::Initialize() {
    // Reported before OnInit, which may take a while, so the manager sees that the start is under
    // way.
    SetStatus(svc::SERVICE_START_PENDING);
    bool ok = OnInit();
    // Ports are watched only after a successful OnInit; a failed start has nothing to watch.
    if (ok && hotPlugCapable_) RegisterHotPlug();
    {
        std::lock_guard lock(statusMutex_);
        // A failed start always says so: a fixed service-specific code, never 0.
        status_.win32ExitCode = ok ? 0 : svc::ERROR_SERVICE_SPECIFIC_ERROR;
        // Read together with ERROR_SERVICE_SPECIFIC_ERROR above, which tells the manager to look
        // at this field. Both are set before STOPPED is reported.
        status_.serviceSpecificExitCode = ok ? 0 : SERVICE_INIT_FAILED_CODE;
        status_.checkPoint = 0;
        status_.waitHint = 0;
    }
    if (!ok) {
        WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_FAILEDINIT);
        SetStatus(svc::SERVICE_STOPPED);
        return false;
    }
    WriteEventLog(svc::EVENTLOG_INFORMATION_TYPE, EVMSG_STARTED);
    // Set before RUNNING is reported: a stop that follows the report at once must find it.
    {
        std::lock_guard lock(runningMutex_);
        running_ = true;
    }
    SetStatus(svc::SERVICE_RUNNING);
    return true;
}

// Changing the flag under the mutex keeps a waiter from testing it, missing the notification and
// then sleeping through its whole timeout.
void CNTService::ClearRunning() {
    {
        std::lock_guard lock(runningMutex_);
        running_ = false;
    }
    runningChanged_.notify_all();
}

// True means the time ran out with the service still running, false that it is to end. A flag
// already cleared returns at once, and wake-ups without a change are ignored.
bool CNTService::WaitWhileRunning(std::chrono::milliseconds timeout) {
    std::unique_lock lock(runningMutex_);
    runningChanged_.wait_for(lock, timeout, [&] { return !running_.load(); });
    return running_.load();
}

// Stop, pause, continue, interrogate, shutdown and user codes; false for a code not handled
// (event 106 is written).
bool CNTService::DispatchCommon(uint32_t code, bool) {
    switch (code) {
        case svc::SERVICE_CONTROL_STOP:
        case svc::SERVICE_CONTROL_SHUTDOWN:
            // Shutdown ends the service as stop does.
            SetStatus(svc::SERVICE_STOP_PENDING);
            if (code == svc::SERVICE_CONTROL_STOP) OnStop();
            else OnShutdown();
            // Comes after OnStop or OnShutdown, so that Run does not return, and STOPPED is not
            // reported, before that hook has finished.
            ClearRunning();
            WriteEventLog(svc::EVENTLOG_INFORMATION_TYPE, EVMSG_STOPPED);
            return true;
        case svc::SERVICE_CONTROL_PAUSE: OnPause(); return true;
        case svc::SERVICE_CONTROL_CONTINUE: OnContinue(); return true;
        case svc::SERVICE_CONTROL_INTERROGATE: OnInterrogate(); return true;
        default:
            // User codes go to the hook first; one it declines is logged as unsupported, like any
            // unknown code.
            if (code >= svc::SERVICE_USER_CONTROL_FIRST && OnUserControl(code)) return true;
            WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_BADREQUEST);
            return false;
    }
}

// The plain handler has no return value, so an unsupported code shows only as an event. The status
// is reported after every control, handled or not.
void CNTService::Handler(uint32_t code) {
    DispatchCommon(code, false);
    ReportCurrentStatus();
}

// Device events return the answer of OnDeviceEvent; other codes return success, or
// ERROR_CALL_NOT_IMPLEMENTED when nothing handled them.
uint32_t CNTService::HandlerEx(uint32_t code, uint32_t eventType, const svc::DeviceEventData* data) {
    uint32_t result = svc::ERROR_SUCCESS;
    if (code == svc::SERVICE_CONTROL_DEVICEEVENT) result = OnDeviceEvent(eventType, data);
    else if (!DispatchCommon(code, true)) result = svc::ERROR_CALL_NOT_IMPLEMENTED;
    ReportCurrentStatus();
    return result;
}

// ---- defaults -------------------------------------------------------------------------------------

void CNTService::Run() {
    // The five seconds do not delay a stop: ClearRunning wakes the wait at once, and a timeout
    // just starts the next one.
    while (WaitWhileRunning(std::chrono::seconds(5))) {}
}

// By default there is nothing to prepare, and the start succeeds.
bool CNTService::OnInit() { return true; }
void CNTService::OnStop() {}
void CNTService::OnInterrogate() {}
void CNTService::OnShutdown() {}

// The pending state is reported before the access is closed and PAUSED only afterwards, so the
// manager does not see the pause as done too early. The callback may be empty.
void CNTService::OnPause() {
    SetStatus(svc::SERVICE_PAUSE_PENDING);
    if (access_.close) access_.close();
    SetStatus(svc::SERVICE_PAUSED);
}

// Mirrors OnPause: access is opened again before RUNNING is reported.
void CNTService::OnContinue() {
    SetStatus(svc::SERVICE_CONTINUE_PENDING);
    if (access_.open) access_.open();
    SetStatus(svc::SERVICE_RUNNING);
}

// Declines every code, so DispatchCommon logs it as unsupported.
bool CNTService::OnUserControl(uint32_t) { return false; }

}  // namespace dolvane
