// Events for the trap hand-over between an agent and the service, on eventfd so that the
// service can poll the trap event beside its socket.

#include "platform/snmp/snmp_api.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>

namespace {

struct EventObject {
    int fd = -1;
    bool manualReset = false;
};

EventObject* FromHandle(HANDLE h) { return static_cast<EventObject*>(h); }

bool Drain(int fd) {
    uint64_t value = 0;
    for (;;) {
        ssize_t n = ::read(fd, &value, sizeof value);
        if (n == static_cast<ssize_t>(sizeof value)) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;  // EAGAIN: another waiter took the signal first
    }
}

}  // namespace

extern "C" {

HANDLE SnmpCreateEvent(BOOL manualReset, BOOL initialState) {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    auto* event = new (std::nothrow) EventObject{fd, manualReset != FALSE};
    if (!event) {
        ::close(fd);
        return nullptr;
    }
    if (initialState) SnmpSetEvent(event);
    return event;
}

BOOL SnmpSetEvent(HANDLE h) {
    EventObject* event = FromHandle(h);
    if (!event || event->fd < 0) return FALSE;
    uint64_t one = 1;
    for (;;) {
        ssize_t n = ::write(event->fd, &one, sizeof one);
        if (n == static_cast<ssize_t>(sizeof one)) return TRUE;
        if (n < 0 && errno == EINTR) continue;
        return FALSE;
    }
}

BOOL SnmpResetEvent(HANDLE h) {
    EventObject* event = FromHandle(h);
    if (!event || event->fd < 0) return FALSE;
    Drain(event->fd);
    return TRUE;
}

DWORD SnmpWaitForEvent(HANDLE h, DWORD timeoutMs) {
    EventObject* event = FromHandle(h);
    if (!event || event->fd < 0) return WAIT_FAILED;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    struct pollfd p {
        event->fd, POLLIN, 0
    };
    for (;;) {
        // INFINITE waits in slices, so a very long wait never overflows poll's int.
        long long left = 60000;
        if (timeoutMs != INFINITE) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left < 0) left = 0;
            if (left > 60000) left = 60000;
        }
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0) {
            if (errno == EINTR) continue;
            return WAIT_FAILED;
        }
        if (r > 0) {
            if (event->manualReset) return WAIT_OBJECT_0;
            if (Drain(event->fd)) return WAIT_OBJECT_0;
            // Another waiter took the signal first: wait on for what is left.
        }
        if (timeoutMs != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
    }
}

BOOL SnmpCloseEvent(HANDLE h) {
    EventObject* event = FromHandle(h);
    if (!event) return FALSE;
    if (event->fd >= 0) ::close(event->fd);
    delete event;
    return TRUE;
}

int SnmpEventDescriptor(HANDLE h) {
    EventObject* event = FromHandle(h);
    return event ? event->fd : -1;
}

}  // extern "C"
