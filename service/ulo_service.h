#pragma once
// dolvane's service object, the service Ombrix: it checks that the controller software is
// installed, opens local controller access, polls controller events on the service thread
// (event log entries and network messages), and runs the remote-access server: a
// listener (worker thread 1) and one session thread (type 4) per connection: at most 20
// sessions, logged in or with their login being checked, and apart from them a bounded
// number of connections whose login has not come yet (server_limits.h).
// Its NetBIOS server (thread types 3, 5 and 6) is present, but nothing in the program starts it.
//
// Controller access is opened and closed only under the exclusive side of one lock;
// requests and event reads hold its shared side, so pause, stop and device events never
// close a handle a running request uses.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/login_check_budget.h"
#include "service/login_failures.h"
#include "service/login_throttle.h"
#include "service/network_settings.h"
#include "service/nt_service.h"
#include "service/remote_request_handler.h"
#include "service/server_limits.h"
#include "service/service_thread_pool.h"

namespace dolvane {

inline constexpr const char* kServiceName = "Ombrix";
inline constexpr const char* kProgramName = "dolvane";
inline constexpr int kServiceMajorVersion = 2;
inline constexpr int kServiceMinorVersion = 3;
inline constexpr const char* kControllerSoftwareKey = "SYSTEM\\CurrentControlSet\\Services\\zozarad";
inline constexpr const char* kEventSettingsKey = "SYSTEM\\CurrentControlSet\\Services\\Ombrix\\Parameters\\Events";

inline constexpr int kWorkerSlots = 30;
inline constexpr int kSessionEntries = 20;
inline constexpr int kListenBacklog = 5;
inline constexpr int32_t kListenerThread = 1;
inline constexpr int32_t kSessionThread = 4;
inline constexpr int32_t kNetBiosServerThread = 3;
inline constexpr int32_t kNetBiosNameThread = 5;
inline constexpr int32_t kNetBiosSessionThread = 6;
inline constexpr uint32_t kDefaultPollInterval = 10;
inline constexpr size_t kMaxMessageChars = 255;

class CUloService : public CNTService, public CServiceThreadPool {
public:
    struct Options {
        // Where to listen; none: the machine directory's network settings.
        std::optional<NetworkSettings> network;
    };

    CUloService();
    explicit CUloService(Options options);
    ~CUloService() override;

    bool OnInit() override;
    void Run() override;
    void OnStop() override;
    void OnShutdown() override;
    void OnPause() override;
    void OnContinue() override;
    bool OnUserControl(uint32_t code) override;
    void Callback(CServiceThreadSlot& slot) override;

    bool ReadEventSettings();
    void PollEvents();
    bool SendNetMessage(std::u16string_view text, std::u16string_view workstation);

    // The port the listener is bound to, 0 when it has no socket.
    uint16_t ListenPort() const;
    uint32_t PollInterval() const { return pollInterval_.load(); }
    bool LogEvents() const { return logEvents_.load(); }
    std::vector<std::string> Workstations() const;
    // Entries of the session table in use: sessions logged in and connections not yet.
    int SessionsInUse() const;
    int LoggedInSessions() const;
    // Connections of the table not logged in and not on their way out.
    int WaitingConnections() const;
    // Password checks the server's pace granted so far, and those it would grant at once now.
    uint64_t LoginChecks() const { return loginChecks_.load(); }
    uint32_t LoginChecksLeft();

    // The parts of a session's backend that belong to the service.
    bool ServiceHoldsRequests() const;
    // Logs a refused login of `peer` and counts it towards slowing that peer down.
    void LoginRefused(const std::string& peer, std::string_view user, LoginOutcome why);
    // True when a login of `peer` may be checked now; else `until` says when to ask again.
    bool TakeLoginTurn(const std::string& peer, LoginThrottle::Clock::time_point& until);
    // Writes the summaries of refused logins whose interval has passed (`all`: every one).
    void FlushLoginRefusals(bool all = false);
    // True when the server's pace allows one more password check now (it is then counted).
    bool TakeLoginCheck();
    // How long a login refused beyond that pace waits for its answer.
    std::chrono::milliseconds UncheckedRefusalDelay() const { return limits_.loginDelay; }
    enum class LoginStart { Begun, NoSessionFree, Gone };
    // The login of a connection of the table has been read: from now on it never gives way
    // as a silent connection, however long it waits for its address's turn or its answer.
    void LoginCame(int entry);
    // A connection of the table whose login is about to be checked becomes one of the 20
    // sessions (in the making), unless they are all taken or the connection was dropped.
    LoginStart BeginLogin(int entry);
    // The check is over: the session is logged in, or the connection leaves.
    void EndLogin(int entry, bool accepted);
    ctrlaccess::ResultCode ControllerCount(uint32_t& count);
    ctrlaccess::ResultCode ExecuteRequest(uint16_t controller, ctrlaccess::RequestRecord& record);

protected:
    void ThreadBody1(CServiceThreadSlot& slot) override { WinSockTCPServer(slot); }
    void ThreadBody3(CServiceThreadSlot& slot) override { NetBiosServer(slot); }
    void ThreadBody4(CServiceThreadSlot& slot) override { SocketsSessionServer(slot); }
    void ThreadBody5(CServiceThreadSlot& slot) override { NetBIOSNameServer(slot); }
    void ThreadBody6(CServiceThreadSlot& slot) override { NetBIOSSession(slot); }

private:
    // A connection: waiting for its login, one of those held apart and counted per peer
    // address; one of the 20 sessions from the check of its login on; leaving once dropped,
    // refused or ended, until its thread is gone.
    enum class Stage : uint8_t { Waiting, Checking, LoggedIn, Leaving };
    struct SessionEntry {
        int slot = -1;  // -1 free, -2 taken while its thread starts
        int socket = -1;
        Stage stage = Stage::Waiting;
        uint32_t address = 0;
        uint64_t serial = 0;  // the order of accepts
        std::chrono::steady_clock::time_point accepted{};
        bool loginCame = false;  // its login has been read: it is not silent, whatever it waits for
    };

    void WinSockTCPServer(CServiceThreadSlot& slot);
    // The NetBIOS side, which nothing in the program starts: a server per LAN adapter
    // (parameter: the LANA), its name server, and one thread a session.
    void NetBiosServer(CServiceThreadSlot& slot);
    void NetBIOSNameServer(CServiceThreadSlot& slot);
    void NetBIOSSession(CServiceThreadSlot& slot);
    void SocketsSessionServer(CServiceThreadSlot& slot);
    int CreateListenSocket();
    // Logs why the listen socket could not be made: the address, the port and the reason.
    void ReportListenFailure(int error);
    void ApplyListenRequest(int& listenSocket);
    // Asks the listener to open or close its socket and waits (bounded) until it did.
    void RequestListen(bool wanted);
    bool StartListener();
    void StartSession(int socket);
    // Under sessionsMutex_: a free entry for a new connection from `address`, or -1 when
    // the connection is to be closed at once. `dropped` is the thread slot of a waiting
    // connection that gives way to it (-1 none): its stop is to be requested.
    int AdmitConnection(uint32_t address, int& dropped);
    // Under sessionsMutex_: the silent connection accepted longest ago, one waiting with
    // neither its login read nor bytes on their way to its thread (-1 when none is), and how
    // many are silent.
    int OldestSilentWaiting(size_t& silent) const;
    // Under sessionsMutex_: the entry of the table, when it is in use.
    SessionEntry* EntryInUse(int entry);
    // The session thread lets go of its socket: the entry no longer names it.
    void ForgetSocket(int entry);
    void SetKeepAlive(int socket) const;
    void EndSessions();
    void Wake();
    void DrainWake();
    void OpenAccess();
    void CloseAccess();
    void WriteLoginRefusal(const LoginFailureLog::Entry& entry);
    void WriteLoginRefusals(const LoginFailureLog::Summary& summary);

    Options options_;
    NetworkSettings network_;
    std::atomic<uint32_t> pollInterval_{kDefaultPollInterval};
    std::atomic<bool> logEvents_{true};
    mutable std::mutex workstationsMutex_;
    std::vector<std::string> workstations_;
    ServerLimits limits_;
    std::unique_ptr<LoginFailureLog> loginFailures_;
    std::unique_ptr<LoginThrottle> loginThrottle_;
    std::unique_ptr<LoginCheckBudget> checkBudget_;
    std::atomic<uint64_t> loginChecks_{0};
    std::atomic<bool> accessOpen_{false};
    std::shared_mutex accessLock_;

    mutable std::mutex sessionsMutex_;
    std::vector<SessionEntry> sessions_;  // the 20 sessions and the connections held apart
    uint64_t acceptSerial_ = 0;

    mutable std::mutex listenMutex_;
    std::condition_variable listenChanged_;
    bool listenWanted_ = true;
    uint64_t listenRequested_ = 0;
    uint64_t listenApplied_ = 0;
    bool listenerAlive_ = false;
    uint16_t listenPort_ = 0;
    int wakeFd_ = -1;

    struct NetBiosLana {
        std::array<uint8_t, 16> computer{}, unique{};
        uint8_t groupNumber = 0;
    };
    mutable std::mutex netbiosMutex_;
    std::array<std::optional<NetBiosLana>, 256> netbiosLanas_{};
};

}  // namespace dolvane
