#pragma once
// dolvane's service framework: the command line, installation and removal, registration
// with the service control manager, the control handlers, status reporting and the event
// log. A service derives from it and fills in the virtual operations; one object exists
// per process.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/driver/driver.h"
#include "platform/service/dispatcher.h"
#include "platform/service/event_log.h"
#include "platform/service/service_types.h"

namespace dolvane {

namespace svc = platform::service;

// Event ids of the program's message table.
inline constexpr uint32_t EVMSG_INSTALLED = 100;
inline constexpr uint32_t EVMSG_REMOVED = 101;
inline constexpr uint32_t EVMSG_NOTREMOVED = 102;
inline constexpr uint32_t EVMSG_CTRLHANDLERNOTINSTALLED = 103;
inline constexpr uint32_t EVMSG_FAILEDINIT = 104;
inline constexpr uint32_t EVMSG_STARTED = 105;
inline constexpr uint32_t EVMSG_BADREQUEST = 106;
inline constexpr uint32_t EVMSG_DEBUG = 107;
inline constexpr uint32_t EVMSG_STOPPED = 108;
inline constexpr uint32_t EVMSG_CONTROLLER_FIRST = 109;
inline constexpr uint32_t EVMSG_CONTROLLER_LAST = 251;
// A refused login of the remote-access server: %1 the user name as sent, %2 the peer, %3 why.
inline constexpr uint32_t EVMSG_LOGIN_REFUSED = 252;
// The refused logins of one peer since its last entry: %1 how many, %2 the peer.
inline constexpr uint32_t EVMSG_LOGIN_REFUSALS_SUMMED = 253;

// The service-specific exit code a failed start reports (with ERROR_SERVICE_SPECIFIC_ERROR).
inline constexpr uint32_t SERVICE_INIT_FAILED_CODE = EVMSG_FAILEDINIT;

// The storage-port interface class whose arrivals the service is told about.
inline constexpr const char* kStoragePortInterfaceClass = "{2ACCFE60-C130-11D2-B082-00A0C91EFB8B}";

// The texts of the message table, by event id.
const svc::MessageTable& ServiceMessageTable();

// One watched SCSI port: the service's own handle on its device and the notification
// registered on that handle.
inline constexpr size_t kHotPlugEntries = 20;
inline constexpr int kHotPlugPorts = 20;

struct HotPlugEntry {
    platform::driver::DeviceHandle device = platform::driver::INVALID_DEVICE_HANDLE;  // none
    svc::NotificationHandle notification = 0;                                         // none
    std::string name;

    bool InUse() const { return device != platform::driver::INVALID_DEVICE_HANDLE || notification != 0; }
};

// How the default pause and continue close and open controller access; the program gives
// the access library's AccessExit and AccessInit(0).
struct ControllerAccessHooks {
    std::function<void()> open;
    std::function<void()> close;
};

class CNTService {
public:
    // `programName` is the name the usage text shows (the program's file name).
    CNTService(std::string serviceName, std::string programName, int majorVersion, int minorVersion);
    virtual ~CNTService();
    CNTService(const CNTService&) = delete;
    CNTService& operator=(const CNTService&) = delete;

    // The one object of the process (set by the constructor).
    static CNTService* Instance();

    // Handles -h, -?, --help, -v, -i and -u (first argument only, any case); true when it did.
    // An -i or -u that did nothing says why on the error output and makes the exit code 1.
    bool ParseCommandLine(int argc, const char* const* argv);
    bool IsServiceInstalled();
    bool InstallService();
    bool RemoveService();
    // Runs the dispatcher until the service has stopped. On failure (the program was not
    // started by the control manager) the error becomes the exit code and false returns.
    bool StartDispatcher();

    void SetStatus(uint32_t state);
    // Reports the status record as it stands (what a handler does after each control).
    void ReportCurrentStatus();
    svc::ServiceStatus Status() const;
    // The process exit code: 1 after a failed -i or -u, else the status record's Win32 exit code.
    int ExitCode() const;
    bool IsRunning() const { return running_.load(); }

    // Up to three insertion strings; null ones are not counted.
    void WriteEventLog(uint16_t type, uint32_t eventId, const uint8_t* raw = nullptr, size_t rawSize = 0,
                       const char* s1 = nullptr, const char* s2 = nullptr, const char* s3 = nullptr);

    void ServiceMain(const std::vector<std::string>& args);
    bool Initialize();
    void Handler(uint32_t code);
    uint32_t HandlerEx(uint32_t code, uint32_t eventType, const svc::DeviceEventData* data);

    // Where messages of the command line go (standard output by default), and its failures
    // (standard error by default).
    void SetOutput(std::ostream& out) { out_ = &out; }
    void SetErrorOutput(std::ostream& err) { err_ = &err; }
    void SetControllerAccess(ControllerAccessHooks hooks) { access_ = std::move(hooks); }
    // The program file, as registered; by default the running executable.
    void SetProgramPath(std::string path) { programPath_ = std::move(path); }
    const std::string& ProgramPath() const { return programPath_; }
    const std::string& ServiceName() const { return serviceName_; }
    uint32_t LastError() const { return lastError_; }
    bool HotPlugCapable() const { return hotPlugCapable_; }

    virtual void Run();
    virtual bool OnInit();
    virtual void OnStop();
    virtual void OnInterrogate();
    virtual void OnPause();
    virtual void OnContinue();
    virtual void OnShutdown();
    virtual bool OnUserControl(uint32_t code);
    // A device event (control 11): follows controllers that go and come (the hot-plug
    // table); 120 for an event type it does not handle.
    virtual uint32_t OnDeviceEvent(uint32_t eventType, const svc::DeviceEventData* data);

    // The hot-plug table. After a successful OnInit on a platform with device
    // notifications: watches every port that hosts a controller.
    virtual void RegisterHotPlug();
    // Forgets the device handle of the entry the event names.
    void RemoveHandle(const svc::DeviceEventData& event);
    // With an event: its entry's notification goes and the entry is cleared; with none:
    // every entry's handle is closed and its notification unregistered.
    void UnregisterHotPlug(const svc::DeviceEventData* event);
    // Reopens the device of the entry the event names and watches the new handle.
    void ReregisterHotPlug(const svc::DeviceEventData& event);
    std::array<HotPlugEntry, kHotPlugEntries> HotPlugEntries() const;

protected:
    // Waits up to `timeout` while the running flag is set; true when it is still set.
    bool WaitWhileRunning(std::chrono::milliseconds timeout);
    void ClearRunning();

    std::string serviceName_;
    std::string programName_;
    int majorVersion_;
    int minorVersion_;

private:
    void PrintVersion();
    bool DispatchCommon(uint32_t code, bool extended);
    // The entry whose notification the event carries (under hotPlugMutex_); null for none.
    HotPlugEntry* EntryOf(const svc::DeviceEventData& event);
    static void ReleaseEntry(HotPlugEntry& entry);
    uint32_t OnHandleEvent(uint32_t eventType, const svc::DeviceEventData& event);
    uint32_t OnInterfaceEvent(uint32_t eventType);

    mutable std::mutex statusMutex_;  // the status record, and the order of its reports
    svc::ServiceStatus status_;
    std::atomic<svc::StatusHandle> statusHandle_{0};
    std::atomic<bool> running_{false};
    std::mutex runningMutex_;
    std::condition_variable runningChanged_;
    std::mutex eventMutex_;
    std::optional<svc::EventSource> eventSource_;
    bool hotPlugCapable_ = false;
    svc::NotificationHandle interfaceNotification_ = 0;
    mutable std::mutex hotPlugMutex_;
    std::array<HotPlugEntry, kHotPlugEntries> hotPlug_{};
    ControllerAccessHooks access_;
    std::string programPath_;
    uint32_t lastError_ = 0;
    std::string lastErrorReason_;  // the registry's reason for lastError_, when it gives one
    void NoteRegistryError(uint32_t error);
    int commandLineExitCode_ = 0;
    std::ostream* out_;
    std::ostream* err_;
};

}  // namespace dolvane
