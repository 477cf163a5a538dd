/*
 * Runs one service of a table for a controller at the other end of a packet socket. The calling
 * thread sends Hello, waits for Start, launches the chosen service main on a second thread, then
 * passes Control packets to the registered handler and answers each with a Result. Both threads
 * share one process-wide state behind a mutex, and handlers and statuses are accepted only while a
 * dispatcher is active. The dispatcher returns once the service main is back and either the last
 * status is stopped or the controller is gone.
 */
#include "dispatcher.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "control_channel.h"

namespace platform::service {

namespace {

// Folds only ASCII a-z to upper case; other bytes must be identical.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

struct DispatcherState {
    std::mutex mutex;
    int overrideFd = -1;
    bool active = false;
    int fd = -1;
    std::string serviceName;
    HandlerExFunction handler;
    bool extended = false;
    // 0 until a handler registers. nextHandle keeps counting across runs, so a handle from an
    // earlier run does not match a later one.
    StatusHandle handle = 0;
    StatusHandle nextHandle = 1;
    ServiceStatus last;
    std::set<NotificationHandle> notifications;
    NotificationHandle nextNotification = 1;
};

DispatcherState& State() {
    static DispatcherState state;
    return state;
}

// The inherited channel: the descriptor the environment names, when it is a packet socket.
// Taken once; the variable is cleared so the service's own children do not see it.
int TakeInheritedChannel() {
    const char* v = std::getenv(kServiceChannelVariable);
    if (!v || std::string_view(v) != std::to_string(kServiceChannelFd)) return -1;
    ::unsetenv(kServiceChannelVariable);
    struct stat st {};
    // The variable alone proves nothing about descriptor 3, so its kind is checked before the
    // dispatcher adopts it and later closes it.
    if (::fstat(kServiceChannelFd, &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(kServiceChannelFd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) return -1;
    ::fcntl(kServiceChannelFd, F_SETFD, FD_CLOEXEC);
    return kServiceChannelFd;
}

uint32_t Deliver(uint32_t code, uint32_t eventType, const DeviceEventData* data) {
    HandlerExFunction handler;
    bool extended;
    {
        // The handler is copied under the lock but called after its release: a handler that calls
        // SetServiceStatus takes the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard lock(State().mutex);
        handler = State().handler;
        extended = State().extended;
    }
    if (!handler) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    // A plain handler is never given device events.
    if (!extended && code == SERVICE_CONTROL_DEVICEEVENT) return ERROR_CALL_NOT_IMPLEMENTED;
    return handler(code, eventType, data);
}

StatusHandle Register(std::string_view name, HandlerExFunction handler, bool extended, ServiceError* error) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.active || !SameName(name, s.serviceName)) {
        if (error) *error = ERROR_SERVICE_DOES_NOT_EXIST;
        return 0;
    }
    // A second registration replaces the handler and, through the new number, invalidates the
    // earlier handle.
    s.handler = std::move(handler);
    s.extended = extended;
    s.handle = s.nextHandle++;
    ChannelMessage m;
    m.kind = MessageKind::Handler;
    m.a = extended ? 1 : 0;
    SendMessage(s.fd, m);
    if (error) *error = ERROR_SUCCESS;
    return s.handle;
}

}  // namespace

void UseServiceChannelForThisProcess(int fd) {
    std::lock_guard lock(State().mutex);
    // Read only when a dispatcher starts; one already running keeps its descriptor.
    State().overrideFd = fd;
}

ServiceError StartServiceCtrlDispatcher(const std::vector<ServiceTableEntry>& table) {
    if (table.empty()) return ERROR_INVALID_PARAMETER;
    auto& s = State();
    int fd;
    // Only an inherited descriptor is closed here; an override stays with its owner.
    bool inherited = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.active) return ERROR_SERVICE_ALREADY_RUNNING;
        fd = s.overrideFd;
        if (fd < 0) {
            fd = TakeInheritedChannel();
            inherited = true;
        }
        if (fd < 0) return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    ChannelMessage hello;
    hello.kind = MessageKind::Hello;
    for (const auto& e : table) hello.strings.push_back(e.name);
    bool closed = false;
    std::optional<ChannelMessage> start;
    if (SendMessage(fd, hello)) start = ReceiveMessage(fd, 30000, &closed);
    if (!start || start->kind != MessageKind::Start || start->strings.empty()) {
        if (inherited) ::close(fd);
        return ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
    }
    // A table of one entry runs whatever name Start carries: with only "A" in it, a Start for "B"
    // still runs A. In a larger table a name must match, and of duplicates the last wins.
    const ServiceTableEntry* entry = table.size() == 1 ? &table.front() : nullptr;
    for (const auto& e : table)
        if (SameName(e.name, start->strings.front())) entry = &e;
    if (!entry) {
        if (inherited) ::close(fd);
        return ERROR_SERVICE_DOES_NOT_EXIST;
    }
    {
        // This must precede the thread: the service main may register at once, and Register
        // refuses while active is false. The start-pending status keeps stopped() false until the
        // service reports otherwise.
        std::lock_guard lock(s.mutex);
        s.active = true;
        s.fd = fd;
        s.serviceName = entry->name;
        s.handler = nullptr;
        s.handle = 0;
        s.last = ServiceStatus{};
        s.last.currentState = SERVICE_START_PENDING;
    }

    std::atomic<bool> mainDone{false};
    std::vector<std::string> args = start->strings;
    std::thread mainThread([&] {
        entry->main(args);
        mainDone = true;
    });
    auto stopped = [&] {
        std::lock_guard lock(s.mutex);
        return s.last.currentState == SERVICE_STOPPED;
    };
    bool controllerGone = false;
    // Neither condition is enough alone: a main may return while the service lives on in its
    // handler, and a stopped status may be set while main is still finishing. Once the controller
    // is gone, the return of main suffices.
    while (!(mainDone && (stopped() || controllerGone))) {
        if (controllerGone) {
            // Nothing is left to take controls from; wait for ServiceMain to come back.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        bool malformed = false;
        // The 50 ms limit lets the loop recheck its end condition when no packet arrives.
        auto m = ReceiveMessage(fd, 50, &closed, &malformed);
        if (closed) {
            controllerGone = true;
            // Sent at most once, since later rounds no longer read the channel.
            if (!stopped()) Deliver(SERVICE_CONTROL_STOP, 0, nullptr);
            continue;
        }
        if (!m || m->kind != MessageKind::Control) continue;
        uint32_t result = Deliver(m->b, m->c, m->b == SERVICE_CONTROL_DEVICEEVENT ? &m->device : nullptr);
        ChannelMessage reply;
        reply.kind = MessageKind::Result;
        // Echoes the sequence number so the controller can pair the result with its control.
        reply.a = m->a;
        reply.b = result;
        SendMessage(fd, reply);
    }
    mainThread.join();
    {
        std::lock_guard lock(s.mutex);
        s.active = false;
        s.fd = -1;
        s.handler = nullptr;
        s.handle = 0;
    }
    if (inherited) ::close(fd);
    return ERROR_SUCCESS;
}

StatusHandle RegisterServiceCtrlHandler(std::string_view name, HandlerFunction handler, ServiceError* error) {
    // A plain handler returns nothing, so each control it receives is answered with success.
    HandlerExFunction ex = [h = std::move(handler)](uint32_t control, uint32_t, const DeviceEventData*) -> uint32_t {
        h(control);
        return ERROR_SUCCESS;
    };
    return Register(name, std::move(ex), false, error);
}

StatusHandle RegisterServiceCtrlHandlerEx(std::string_view name, HandlerExFunction handler, ServiceError* error) {
    return Register(name, std::move(handler), true, error);
}

ServiceError SetServiceStatus(StatusHandle handle, const ServiceStatus& status) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Zero needs its own test because s.handle is also 0 before registration.
    if (!s.active || handle == 0 || handle != s.handle) return ERROR_INVALID_HANDLE;
    // Recorded before sending and whether or not that succeeds, because the dispatcher loop reads
    // it to learn that the service has stopped.
    s.last = status;
    ChannelMessage m;
    m.kind = MessageKind::Status;
    m.status = status;
    SendMessage(s.fd, m);  // a controller that is gone has nothing to record it
    return ERROR_SUCCESS;
}

bool DeviceNotificationsAvailable() { return true; }

// Checks the request and hands out a number. Only the number is kept, and nothing is sent to the
// controller.
NotificationHandle RegisterDeviceNotification(StatusHandle recipient, uint32_t deviceType, uint64_t deviceHandle,
                                              std::string_view interfaceClass) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.active || recipient != s.handle) return 0;
    if (deviceType == DBT_DEVTYP_HANDLE && deviceHandle == 0) return 0;
    if (deviceType == DBT_DEVTYP_DEVICEINTERFACE && interfaceClass.empty()) return 0;
    if (deviceType != DBT_DEVTYP_HANDLE && deviceType != DBT_DEVTYP_DEVICEINTERFACE) return 0;
    NotificationHandle h = s.nextNotification++;
    s.notifications.insert(h);
    return h;
}

bool UnregisterDeviceNotification(NotificationHandle handle) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.notifications.erase(handle) == 1;
}

}  // namespace platform::service
