/*
 * Serves controller requests of remote clients over TCP and passes controller events on to the
 * event log and to workstations. Run polls the events, a listener thread accepts connections, and
 * a pool thread for each connection runs its session. Start, pause and continue reach the listener
 * through a numbered request and an eventfd that wakes its poll. Requests hold accessLock_ shared,
 * while opening and closing access hold it alone. The session table under sessionsMutex_ ties
 * sockets to threads, and the entry of a started session is cleared after its thread body has
 * ended.
 */
#include "service/ulo_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "access/event_record.h"
#include "access/event_text.h"
#include "access/transport_table.h"
#include "platform/messenger/messenger.h"
#include "platform/messenger/messenger_library.h"
#include "platform/os/ansi_code_page.h"
#include "platform/registry/registry.h"
#include "service/event_classes.h"
#include "service/remote_connection.h"
#include "service/service_backend.h"
#include "service/user_table.h"

namespace dolvane {

namespace ca = ctrlaccess;
namespace reg = platform::registry;
namespace msg = platform::messenger;

namespace {

// Bounds the wait of a start, pause or continue for the listener, so that a stuck listener cannot
// hold up the service's control handler for good.
constexpr auto kListenWait = std::chrono::seconds(2);
constexpr auto kSessionKillWait = std::chrono::seconds(2);
// A session thread gets one 32-bit parameter: the socket in the low 24 bits and its table index in
// the upper 8. Table indexes must therefore stay below 256.
constexpr uint32_t kSocketBits = 24;

// The 20 sessions, the connections waiting for their login (up to twice the bound while
// they are new), and as many again for those dropped whose threads are on their way out.
size_t SessionTableSize(const ServerLimits& limits) { return kSessionEntries + 3 * size_t{limits.maxUnauthenticated}; }

std::unique_ptr<LoginFailureLog> MakeFailureLog(const ServerLimits& l) {
    return std::make_unique<LoginFailureLog>(l.refusalsLoggedInFull, l.refusalSummaryInterval,
                                             l.serverRefusalsLoggedInFull);
}

// With kSessionEntries at 20, a limit of 5 checks per second still allows 20 at once, and a limit
// of 50 allows 50.
std::unique_ptr<LoginCheckBudget> MakeCheckBudget(const ServerLimits& l) {
    // Never less than a check for each session at once: consoles that log in together all get in.
    return std::make_unique<LoginCheckBudget>(l.loginChecksPerSecond,
                                              std::max<uint32_t>(l.loginChecksPerSecond, kSessionEntries));
}

// The states in which remote requests are held. A stopping service is not among them.
bool HoldingState(uint32_t state) {
    return state == svc::SERVICE_PAUSE_PENDING || state == svc::SERVICE_PAUSED ||
           state == svc::SERVICE_CONTINUE_PENDING;
}

// A session's socket: the session closes it, a stop request shuts it down to wake a
// blocked receive; the lock keeps a shutdown from reaching a number already reused.
class SessionSocket {
public:
    // Takes over the descriptor; Close() must be called, as there is no destructor to do it.
    explicit SessionSocket(int fd) : fd_(fd) {}
    void Shutdown() {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    void Close() {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) ::close(fd_);
        // Under the same lock as the close, so a Shutdown() that comes later finds -1 and touches
        // nothing.
        fd_ = -1;
    }

private:
    std::mutex mutex_;
    int fd_;
};

// The IPv4 peer of a connection in host order; 0 when it has none.
uint32_t PeerOf(int socket) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0 || a.sin_family != AF_INET) return 0;
    return ntohl(a.sin_addr.s_addr);
}

// A peer as the log of refused logins names it.
std::string PeerText(uint32_t address) {
    if (address == 0) return "an unknown address";
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &a, text, sizeof text) ? text : "an unknown address";
}

}  // namespace

CUloService::CUloService() : CUloService(Options{}) {}

// The helpers are built here from the limits as they stand at construction, and again in OnInit
// from those in the registry. Their initialisers read limits_, so limits_ has to be declared
// before them.
CUloService::CUloService(Options options)
    : CNTService(kServiceName, kProgramName, kServiceMajorVersion, kServiceMinorVersion),
      options_(std::move(options)),
      loginFailures_(MakeFailureLog(limits_)),
      loginThrottle_(std::make_unique<LoginThrottle>(limits_.refusalsBeforeDelay, limits_.loginDelay)),
      checkBudget_(MakeCheckBudget(limits_)),
      sessions_(SessionTableSize(limits_)) {
    Resize(kWorkerSlots);
    // Nonblocking, so that neither a wake nor a drain can stall its thread, even when there is
    // nothing to read.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CUloService::~CUloService() {
    // Threads are joined before anything they use goes away: the listener polls wakeFd_ and the
    // sessions send requests. The exchange below keeps access from being closed again after
    // OnShutdown.
    StopThread(-1, true);
    if (accessOpen_.exchange(false)) CloseAccess();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// ---- controller access ----------------------------------------------------------------------------

void CUloService::OpenAccess() {
    // Exclusive, so it waits for the requests and event reads in progress, which hold the lock
    // shared.
    std::unique_lock lock(accessLock_);
    ca::AccessInit(0);
}

void CUloService::CloseAccess() {
    std::unique_lock lock(accessLock_);
    (void)ca::AccessExit();  // the service closes access on its way down: nobody is left to tell
}

bool CUloService::ServiceHoldsRequests() const { return HoldingState(Status().currentState); }

ca::ResultCode CUloService::ControllerCount(uint32_t& count) {
    std::shared_lock lock(accessLock_);
    uint16_t n = 0;
    const ca::ResultCode rc = ca::GetControllerCount(n);
    count = n;
    return rc;
}

ca::ResultCode CUloService::ExecuteRequest(uint16_t controller, ca::RequestRecord& record) {
    // Shared: sessions may send requests side by side, and access cannot be closed until the last
    // of them returns.
    std::shared_lock lock(accessLock_);
    return ca::SendRequest(controller, record);
}

// ---- lifecycle ------------------------------------------------------------------------------------

bool CUloService::OnInit() {
    // A further init while access is open renews the controller access and nothing else; sessions,
    // limits and listener stay as they are.
    if (accessOpen_) {
        CloseAccess();
        OpenAccess();
        return true;
    }
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kControllerSoftwareKey, reg::KEY_READ, key) != reg::ERROR_SUCCESS)
        return false;
    ReadEventSettings();
    // Settings given in the options win, and the file is then not read. A file that cannot be used
    // ends the start with its error text in the log.
    if (options_.network) {
        network_ = *options_.network;
    } else {
        std::string error;
        auto settings = LoadNetworkSettings(error);
        if (!settings) {
            WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_DEBUG, nullptr, 0, error.c_str());
            return false;
        }
        network_ = *settings;
    }
    // Done before the listener exists, so the first client already meets hashed passwords.
    HashPlainPasswords();
    // Before any thread runs: the limits size the session table and the thread table.
    limits_ = ReadServerLimits();
    loginFailures_ = MakeFailureLog(limits_);
    loginThrottle_ = std::make_unique<LoginThrottle>(limits_.refusalsBeforeDelay, limits_.loginDelay);
    checkBudget_ = MakeCheckBudget(limits_);
    {
        std::lock_guard lock(sessionsMutex_);
        // With a limit of 10 unauthenticated connections the table gets 20 + 3 * 10 = 50 entries.
        sessions_.assign(SessionTableSize(limits_), SessionEntry{});
    }
    // One slot for the listener and one for each table entry: 50 entries need 51 slots, unless
    // kWorkerSlots is larger.
    Resize(std::max<int>(kWorkerSlots, 1 + static_cast<int>(SessionTableSize(limits_))));
    OpenAccess();
    {
        std::lock_guard lock(listenMutex_);
        // Set before the thread starts: the listener opens its socket on its first pass and ends
        // at once if none is wanted by then.
        listenWanted_ = true;
    }
    if (StartListener()) RequestListen(true);
    // A service that cannot listen serves nobody: it stops, with the reason in the log.
    if (ListenPort() == 0) {
        StopThread(-1, true);
        CloseAccess();
        return false;
    }
    accessOpen_ = true;
    return true;
}

void CUloService::Run() {
    while (IsRunning()) {
        // A paused service skips the poll, as its access is closed, but the loop goes on and picks
        // up polling after a continue.
        if (Status().currentState == svc::SERVICE_RUNNING) PollEvents();
        // At least one second between polls: an interval of 0 would spin.
        const uint32_t seconds = std::max<uint32_t>(pollInterval_.load(), 1);
        // The interval is slept in steps of one second, so that due summaries of refused logins
        // are written between two polls.
        for (uint32_t s = 0; s < seconds; ++s) {
            if (!WaitWhileRunning(std::chrono::seconds(1))) return;
            FlushLoginRefusals();
        }
    }
}

void CUloService::OnStop() { OnShutdown(); }

void CUloService::OnShutdown() {
    Wake();
    // Sessions use the controller access and can still report refused logins, so they are joined
    // before the final flush and before access closes.
    StopThread(-1, true);
    FlushLoginRefusals(true);
    UnregisterHotPlug(nullptr);
    CloseAccess();
    {
        std::lock_guard lock(workstationsMutex_);
        workstations_.clear();
    }
    accessOpen_ = false;
}

void CUloService::OnPause() {
    // The status changes first: it stops the listener from accepting and makes sessions hold their
    // requests before access closes beneath them. Sessions already connected are not ended.
    SetStatus(svc::SERVICE_PAUSE_PENDING);
    RequestListen(false);
    CloseAccess();
    SetStatus(svc::SERVICE_PAUSED);
}

void CUloService::OnContinue() {
    SetStatus(svc::SERVICE_CONTINUE_PENDING);
    // The reverse of the pause: access is open again before a new client can connect.
    OpenAccess();
    bool alive;
    {
        std::lock_guard lock(listenMutex_);
        listenWanted_ = true;
        // The listener may have ended by itself, after a poll error for instance; a new thread is
        // started in that case.
        alive = listenerAlive_;
    }
    if (alive || StartListener()) RequestListen(true);
    // Only now: a client told the service runs finds the socket there.
    SetStatus(svc::SERVICE_RUNNING);
}

bool CUloService::OnUserControl(uint32_t code) {
    if (code != svc::SERVICE_USER_CONTROL_FIRST) return false;
    // The list is replaced under its lock: a poll on the service thread works on a copy.
    {
        std::lock_guard lock(workstationsMutex_);
        // ReadEventSettings keeps the old list when the value is missing or empty, so without this
        // a removed list would stay in force.
        workstations_.clear();
    }
    ReadEventSettings();
    // The users are read again at each login; those written in the clear meanwhile are
    // hashed now.
    HashPlainPasswords();
    return true;
}

// Runs the thread body through the base class and frees the session's table entry once the body
// has returned. A parameter of 0x03000011 frees entry 3.
void CUloService::Callback(CServiceThreadSlot& slot) {
    const bool session = slot.Type() == kSessionThread;
    const uint32_t entry = slot.Parameter() >> kSocketBits;
    CServiceThreadPool::Callback(slot);
    if (!session) return;
    std::lock_guard lock(sessionsMutex_);
    if (entry < sessions_.size()) sessions_[entry] = SessionEntry{};
}

// ---- event poller ---------------------------------------------------------------------------------

bool CUloService::ReadEventSettings() {
    // A value that is missing or of the wrong type leaves the setting as it was. False means that
    // the key could not be opened, which callers treat as keeping the present settings.
    reg::RegKey key;
    if (reg::RegKey::Open(reg::RootKey::LocalMachine, kEventSettingsKey, reg::KEY_READ, key) != reg::ERROR_SUCCESS)
        return false;
    reg::RegValue v;
    if (key.QueryValue("PollInterval", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::Dword)
        pollInterval_ = v.dword;
    if (key.QueryValue("LogEvents", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::Dword)
        logEvents_ = v.dword != 0;
    if (key.QueryValue("Workstations", v) == reg::ERROR_SUCCESS && v.type == reg::ValueType::MultiString) {
        std::vector<std::string> names;
        for (const auto& s : v.strings) {
            if (s.empty()) break;  // the list ends at its first empty string
            names.push_back(s);
        }
        if (!names.empty()) {
            // The names are collected first, so the lock is held for the swap alone.
            std::lock_guard lock(workstationsMutex_);
            workstations_ = std::move(names);
        }
    }
    return true;
}

std::vector<std::string> CUloService::Workstations() const {
    // Returns a copy, so that sending messages, which may take long, does not hold the lock.
    std::lock_guard lock(workstationsMutex_);
    return workstations_;
}

bool CUloService::SendNetMessage(std::u16string_view text, std::u16string_view workstation) {
    // Loaded for each message and freed after it, as the messenger may come and go.
    msg::MessengerLibrary* library = msg::LoadMessengerLibrary("netapi32.dll");
    if (!library) return false;
    auto send =
        reinterpret_cast<msg::NetMessageBufferSendFn>(msg::GetMessengerProcAddress(library, "NetMessageBufferSend"));
    if (!send) {
        msg::FreeMessengerLibrary(library);
        return false;
    }
    // A string view need not end in a zero, which the C interface below expects.
    const std::u16string to(workstation);
    std::vector<uint8_t> buffer;
    buffer.reserve(text.size() * 2);
    // The text goes out as UTF-16 with the low byte first: U+20AC becomes AC 20. The length passed
    // on is in bytes, twice the number of characters.
    for (char16_t c : text) {
        buffer.push_back(static_cast<uint8_t>(c & 0xFF));
        buffer.push_back(static_cast<uint8_t>(c >> 8));
    }
    // No server and no sender name: from this machine, under its computer name.
    const msg::NetStatus status =
        send(nullptr, to.c_str(), nullptr, buffer.data(), static_cast<uint32_t>(buffer.size()));
    msg::FreeMessengerLibrary(library);
    return status == msg::NERR_Success;
}

// Reads events until there are none left, a read fails or the service stops. The same request
// serves every round, so its handle must not be reset within the loop.
void CUloService::PollEvents() {
    ca::EventRequest request;
    request.readMode = ca::EVENT_READ_SERVICE;
    request.handle = ca::EVENT_HANDLE_START;
    // The lock is taken anew for each event, which lets a pause or stop close access between two
    // of them; the next read then fails and ends the poll.
    while (IsRunning()) {
        ca::ResultCode rc;
        {
            std::shared_lock lock(accessLock_);
            rc = ca::ReadEvent(0, request);
        }
        if (rc != ca::RESULT_OK || request.record.type == ca::EVENT_NONE) return;
        // Event texts are in the system's ANSI code page.
        std::u16string text = platform::os::AnsiToUtf16(ca::EventText(request.record));
        // Cut before both uses, so the log entry and the messages carry the same text.
        if (text.size() > kMaxMessageChars) text.resize(kMaxMessageChars);
        if (logEvents_) {
            const EventLogClass c = ClassifyEvent(request.record);
            std::vector<uint8_t> raw;
            // The encoded record is attached for those classes that ask for it; for the others the
            // log gets a null pointer and length 0.
            if (c.withRecord) {
                raw.resize(ca::EVENT_RECORD_BYTES);
                ca::EncodeEventRecord(request.record, raw);
            }
            const std::string insertion = msg::FromUtf16(text);
            WriteEventLog(c.type, c.eventId, raw.empty() ? nullptr : raw.data(), raw.size(), insertion.c_str());
        }
        for (const std::string& name : Workstations()) {
            std::u16string workstation = msg::ToUtf16(name);
            if (workstation.size() > kMaxMessageChars) workstation.resize(kMaxMessageChars);
            SendNetMessage(text, workstation);  // a failed message is dropped
        }
    }
}

// ---- listener -------------------------------------------------------------------------------------

uint16_t CUloService::ListenPort() const {
    std::lock_guard lock(listenMutex_);
    return listenPort_;
}

// Adds one to the eventfd counter, which makes the listener's poll return. A failed write needs no
// answer: a full counter is readable already.
void CUloService::Wake() {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void CUloService::DrainWake() {
    // One read takes the whole count and sets it to 0, so several wakes become one pass. No
    // request is lost by that, as the wish itself is kept in listenWanted_.
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
}

bool CUloService::StartListener() {
    // Alive from here, so that a wait for its socket does not end before the thread runs.
    {
        std::lock_guard lock(listenMutex_);
        listenerAlive_ = true;
    }
    if (StartThread(kListenerThread, 0) >= 0) return true;
    std::lock_guard lock(listenMutex_);
    listenerAlive_ = false;
    // Without a thread nobody would apply a pending request, so waiters are released here.
    listenChanged_.notify_all();
    return false;
}

// Posts the wish and waits until the listener has dealt with it. If 3 was the last number, this
// request becomes 4 and the wait ends once listenApplied_ is 4 or more, so a later request also
// satisfies it. Coming back does not prove success: callers that need the socket look at
// ListenPort().
void CUloService::RequestListen(bool wanted) {
    std::unique_lock lock(listenMutex_);
    listenWanted_ = wanted;
    const uint64_t serial = ++listenRequested_;
    lock.unlock();
    // Outside the lock, as the woken listener takes the same mutex first thing.
    Wake();
    lock.lock();
    listenChanged_.wait_for(lock, kListenWait, [&] { return listenApplied_ >= serial || !listenerAlive_; });
}

// Called with listenMutex_ held, so neither this method nor the failure report may take that lock.
int CUloService::CreateListenSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ReportListenFailure(errno);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(network_.port);
    // No configured address means every interface, and port 0 leaves the choice to the system.
    a.sin_addr.s_addr = htonl(network_.address.value_or(INADDR_ANY));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, kListenBacklog) != 0) {
        // Before the close, which may overwrite errno.
        ReportListenFailure(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

void CUloService::ReportListenFailure(int error) {
    std::string reason = std::strerror(error);
    // The reason follows a colon, so "Address already in use" is written as "address already in
    // use".
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    const std::string where = (network_.address ? PeerText(*network_.address) : std::string("every address")) +
                              ", TCP port " + std::to_string(network_.port);
    const std::string text = "dolvane cannot listen on " + where + ": " + reason;
    WriteEventLog(svc::EVENTLOG_ERROR_TYPE, EVMSG_DEBUG, nullptr, 0, text.c_str());
}

// Brings the socket in line with the latest wish. It runs on the listener thread alone, which owns
// the socket; other threads see the result through listenPort_.
void CUloService::ApplyListenRequest(int& listenSocket) {
    std::lock_guard lock(listenMutex_);
    // After a failed open the wish and the socket differ even though the number is applied, so the
    // next pass tries again.
    if (listenApplied_ == listenRequested_ && listenWanted_ == (listenSocket >= 0)) return;
    if (listenWanted_ && listenSocket < 0) {
        listenSocket = CreateListenSocket();
        sockaddr_in a{};
        socklen_t length = sizeof a;
        if (listenSocket >= 0 && ::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            listenPort_ = ntohs(a.sin_port);
    } else if (!listenWanted_ && listenSocket >= 0) {
        ::close(listenSocket);
        listenSocket = -1;
        listenPort_ = 0;
    }
    // Counted as applied even when the open failed, so the waiter learns the outcome at once and
    // need not sit out its time limit.
    listenApplied_ = listenRequested_;
    listenChanged_.notify_all();
}

void CUloService::WinSockTCPServer(CServiceThreadSlot& slot) {
    {
        std::lock_guard lock(sessionsMutex_);
        std::fill(sessions_.begin(), sessions_.end(), SessionEntry{});
    }
    // A stop request then interrupts the poll at once, without waiting for its timeout.
    slot.SetWakeup([this] { Wake(); });
    int listenSocket = -1;
    ApplyListenRequest(listenSocket);
    // Without a socket at the start the listener ends; pause closes it later on purpose.
    const bool started = listenSocket >= 0;
    while (started && !slot.StopRequested()) {
        ApplyListenRequest(listenSocket);
        const bool running = Status().currentState == svc::SERVICE_RUNNING;
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {listenSocket, POLLIN, 0}};
        // While paused, only the eventfd is watched, so new connections are not accepted. The
        // timeout of one second also catches a status change that came without a wake.
        const int ready = ::poll(fds, running && listenSocket >= 0 ? 2 : 1, 1000);
        if (ready < 0) {
            // A signal is no failure. Another error while running ends the listener, and
            // OnContinue can start a new one.
            if (errno == EINTR || !running) continue;
            break;
        }
        // The eventfd stays readable until it is read; without the drain the loop would spin.
        if (fds[0].revents & POLLIN) DrainWake();
        if (!running || listenSocket < 0 || !(fds[1].revents & POLLIN)) continue;
        const int socket = ::accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket >= 0) StartSession(socket);
    }
    slot.SetWakeup({});
    // Before listenerAlive_ turns false: a new listener, which clears the table too, must not
    // start while this one is still ending its sessions.
    EndSessions();
    std::lock_guard lock(listenMutex_);
    if (listenSocket >= 0) ::close(listenSocket);
    listenPort_ = 0;
    listenerAlive_ = false;
    listenChanged_.notify_all();
}

// With 60 s idle, 10 s between probes and 5 probes, a silent peer is given up after 60 + 10 * 5 =
// 110 s, and the user timeout is set to 110000 ms.
void CUloService::SetKeepAlive(int socket) const {
    const int on = 1;
    const int idle = static_cast<int>(limits_.keepAliveTime.count());
    const int interval = static_cast<int>(limits_.keepAliveInterval.count());
    const int probes = static_cast<int>(limits_.keepAliveProbes);
    // Unacknowledged replies to a vanished peer give up as soon as the probes would.
    const unsigned userTimeout = static_cast<unsigned>((idle + interval * probes) * 1000);
    ::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

// Owns the socket until a session thread has started; on each earlier way out the socket is closed
// and a reserved entry given back.
void CUloService::StartSession(int socket) {
    const uint32_t address = PeerOf(socket);
    int entry = -1, dropped = -1;
    {
        std::lock_guard lock(sessionsMutex_);
        // Admission and reservation happen under one lock. The slot value -2 marks an entry whose
        // thread has not been recorded yet, and `dropped` names the slot of a connection that has
        // to make way.
        entry = AdmitConnection(address, dropped);
        if (entry >= 0)
            sessions_[entry] =
                SessionEntry{-2, socket, Stage::Waiting, address, ++acceptSerial_, std::chrono::steady_clock::now()};
    }
    // Only this thread starts sessions: the dropped one's slot cannot be another's yet.
    if (dropped >= 0)
        if (CServiceThreadSlot* slot = Slot(dropped)) slot->RequestStop();
    // A descriptor of 2^24 or more would run into the index bits of the parameter.
    if (entry < 0 || static_cast<uint32_t>(socket) >= (1u << kSocketBits)) {
        ::close(socket);
        if (entry >= 0) {
            std::lock_guard lock(sessionsMutex_);
            sessions_[entry] = SessionEntry{};
        }
        return;
    }
    SetKeepAlive(socket);
    // Entry 3 with socket 17 gives 0x03000011.
    const uint32_t parameter = (static_cast<uint32_t>(entry) << kSocketBits) | static_cast<uint32_t>(socket);
    // Called without the lock, since a session that ends quickly needs it in Callback before this
    // call has returned.
    const int slot = StartThread(kSessionThread, parameter);
    std::lock_guard lock(sessionsMutex_);
    if (slot < 0) {
        ::close(socket);
        sessions_[entry] = SessionEntry{};
    } else if (sessions_[entry].slot == -2) {
        // An entry that no longer holds -2 was cleared by a session already over; writing the slot
        // there would bring a dead session back into the table.
        sessions_[entry].slot = slot;
    }
}

// The slots are copied first because a finishing session takes sessionsMutex_ in Callback: killing
// with the lock held would keep it from ending. Sessions are ended one after another, each with
// its own time limit.
void CUloService::EndSessions() {
    std::vector<int> slots;
    {
        std::lock_guard lock(sessionsMutex_);
        for (const auto& e : sessions_)
            if (e.slot >= 0) slots.push_back(e.slot);
    }
    // Each session is asked to stop, its blocked receive woken, and joined.
    for (int s : slots)
        if (CServiceThreadSlot* slot = Slot(s)) slot->Kill(kSessionKillWait);
    std::lock_guard lock(sessionsMutex_);
    std::fill(sessions_.begin(), sessions_.end(), SessionEntry{});
}

void CUloService::SocketsSessionServer(CServiceThreadSlot& slot) {
    // Undoes the packing of StartSession: 0x03000011 gives socket 17 and entry 3.
    const int fd = static_cast<int>(slot.Parameter() & ((1u << kSocketBits) - 1));
    const int entry = static_cast<int>(slot.Parameter() >> kSocketBits);
    // Shared with the wakeup function, so a stop request that arrives during the clean-up still
    // finds a live object and not a dangling one.
    auto socket = std::make_shared<SessionSocket>(fd);
    slot.SetWakeup([socket] { socket->Shutdown(); });
    RemoteSession session;
    // The low byte of the descriptor: 300 is 0x12C and gives 0x2C, or 44. Two open sockets can
    // therefore share a word, which makes it no unique key.
    session.sessionWord = static_cast<uint16_t>(fd & 0xFF);
    ServiceBackend backend(*this, slot, true, PeerText(PeerOf(fd)), fd, entry);
    ConnectionDeadlines deadlines;
    deadlines.login = limits_.loginTimeout;
    ServeConnection(
        fd, session, backend, [&slot] { return slot.StopRequested(); }, deadlines);
    slot.SetWakeup({});
    // Before the close: once closed, the number can be handed to the next accepted connection, and
    // the table must not still link it to this entry.
    ForgetSocket(entry);
    socket->Close();
}

}  // namespace dolvane
