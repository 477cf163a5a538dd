#pragma once
// The controller end of a service's channel: answers the dispatcher's hello with the
// start arguments, records every status the service reports, and sends controls with the
// checks Windows makes before it delivers one. Used by svcctl's supervisor and by the
// in-process manager.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service_types.h"

namespace platform::service {

class ServiceController {
public:
    using StatusSink = std::function<void(const ServiceStatus&)>;

    // Takes the descriptor (closed on destruction). `startArgs` are ServiceMain's
    // arguments, the service name first. `sink` sees each status as it arrives.
    ServiceController(int fd, std::vector<std::string> startArgs, StatusSink sink = {});
    ~ServiceController();
    ServiceController(const ServiceController&) = delete;
    ServiceController& operator=(const ServiceController&) = delete;

    // True once the dispatcher said hello and was given its start.
    bool WaitConnected(std::chrono::milliseconds timeout);

    // Delivers one control and waits for the handler's result. ERROR_SERVICE_NOT_ACTIVE
    // when the service is stopped or gone, ERROR_INVALID_SERVICE_CONTROL for stop, pause or
    // continue when not accepted, ERROR_SERVICE_CANNOT_ACCEPT_CTRL for those while a start
    // or stop is pending, ERROR_SERVICE_REQUEST_TIMEOUT when no result comes in time.
    ServiceError Control(uint32_t code, uint32_t eventType = 0, const DeviceEventData& data = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

    ServiceStatus Status() const;
    std::vector<ServiceStatus> History() const;
    bool Connected() const;     // said hello and not yet gone
    bool Disconnected() const;  // the service's end is closed
    bool HandlerRegistered() const;

    // Waits until the reported state is `state` (or the service is gone, then false).
    bool WaitForState(uint32_t state, std::chrono::milliseconds timeout) const;
    // Waits until the state is neither START_PENDING nor a state before any report.
    bool WaitStarted(std::chrono::milliseconds timeout) const;
    bool WaitDisconnected(std::chrono::milliseconds timeout) const;

private:
    void ReadLoop();

    int fd_;
    std::vector<std::string> startArgs_;
    StatusSink sink_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool hello_ = false;
    bool gone_ = false;
    bool handler_ = false;
    bool reported_ = false;
    ServiceStatus status_;
    std::vector<ServiceStatus> history_;
    std::map<uint32_t, uint32_t> results_;
    uint32_t nextSequence_ = 1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace platform::service
