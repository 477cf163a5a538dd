/*
 * Runs one reader thread that turns messages from the service's end of the channel into state
 * guarded by mutex_, and lets callers wait on changed_ for that state to move. Control sends from
 * the caller's thread, then waits until the reader has filed the result with the matching sequence
 * number. Once the channel closes, gone_ stays set and the waits end early.
 */
#include "service_controller.h"

#include <sys/socket.h>
#include <unistd.h>

#include "control_channel.h"

namespace platform::service {

ServiceController::ServiceController(int fd, std::vector<std::string> startArgs, StatusSink sink)
    : fd_(fd), startArgs_(std::move(startArgs)), sink_(std::move(sink)) {
    status_.currentState = SERVICE_START_PENDING;
    reader_ = std::thread([this] { ReadLoop(); });
}

ServiceController::~ServiceController() {
    // The reader sees stop_ once its current receive returns. The join comes before the close, so
    // the reader never uses a closed descriptor.
    stop_ = true;
    reader_.join();
    ::close(fd_);
}

void ServiceController::ReadLoop() {
    while (!stop_) {
        bool closed = false;
        auto m = ReceiveMessage(fd_, 50, &closed);
        if (closed) {
            std::lock_guard lock(mutex_);
            gone_ = true;
            changed_.notify_all();
            return;
        }
        if (!m) continue;
        switch (m->kind) {
            case MessageKind::Hello: {
                ChannelMessage start;
                start.kind = MessageKind::Start;
                start.strings = startArgs_;
                // Start goes out before hello_ is set: Control refuses until then, so no control
                // can overtake the start.
                SendMessage(fd_, start);
                std::lock_guard lock(mutex_);
                hello_ = true;
                changed_.notify_all();
                break;
            }
            case MessageKind::Handler: {
                std::lock_guard lock(mutex_);
                handler_ = true;
                changed_.notify_all();
                break;
            }
            case MessageKind::Status: {
                // The sink runs on the reader thread without mutex_, so it may call Status, which
                // still gives the previous state. A waiter woken by this status finds the sink
                // already done with it.
                if (sink_) sink_(m->status);
                std::lock_guard lock(mutex_);
                status_ = m->status;
                reported_ = true;
                history_.push_back(m->status);
                changed_.notify_all();
                break;
            }
            case MessageKind::Result: {
                std::lock_guard lock(mutex_);
                results_[m->a] = m->b;
                changed_.notify_all();
                break;
            }
            default: break;  // nothing else is meant for this end
        }
    }
}

bool ServiceController::WaitConnected(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return hello_ || gone_; });
    return hello_ && !gone_;
}

ServiceError ServiceController::Control(uint32_t code, uint32_t eventType, const DeviceEventData& data,
                                        std::chrono::milliseconds timeout) {
    uint32_t sequence;
    {
        std::lock_guard lock(mutex_);
        if (!hello_ || gone_ || status_.currentState == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
        bool stopControl = code == SERVICE_CONTROL_STOP;
        bool pauseControl = code == SERVICE_CONTROL_PAUSE || code == SERVICE_CONTROL_CONTINUE;
        // Only stop, pause and continue are checked against the pending states and the mask; other
        // codes go out to any connected service that is not stopped. With RUNNING and a mask of 1,
        // stop passes and pause gives ERROR_INVALID_SERVICE_CONTROL.
        if ((stopControl || pauseControl) &&
            (status_.currentState == SERVICE_START_PENDING || status_.currentState == SERVICE_STOP_PENDING))
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        if (stopControl && !(status_.controlsAccepted & SERVICE_ACCEPT_STOP)) return ERROR_INVALID_SERVICE_CONTROL;
        if (pauseControl && !(status_.controlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE))
            return ERROR_INVALID_SERVICE_CONTROL;
        // A number of its own for each call keeps a late result from being taken for the answer to
        // a later control.
        sequence = nextSequence_++;
    }
    ChannelMessage m;
    m.kind = MessageKind::Control;
    m.a = sequence;
    m.b = code;
    m.c = eventType;
    m.device = data;
    if (!SendMessage(fd_, m)) return ERROR_SERVICE_NOT_ACTIVE;
    std::unique_lock lock(mutex_);
    bool answered = changed_.wait_for(lock, timeout, [&] { return results_.count(sequence) || gone_; });
    if (!answered) return ERROR_SERVICE_REQUEST_TIMEOUT;
    auto it = results_.find(sequence);
    if (it == results_.end()) return ERROR_SERVICE_NOT_ACTIVE;
    ServiceError result = it->second;
    results_.erase(it);
    return result;
}

ServiceStatus ServiceController::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::vector<ServiceStatus> ServiceController::History() const {
    std::lock_guard lock(mutex_);
    return history_;
}

bool ServiceController::Connected() const {
    std::lock_guard lock(mutex_);
    return hello_ && !gone_;
}

bool ServiceController::Disconnected() const {
    std::lock_guard lock(mutex_);
    return gone_;
}

bool ServiceController::HandlerRegistered() const {
    std::lock_guard lock(mutex_);
    return handler_;
}

bool ServiceController::WaitForState(uint32_t state, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // reported_ keeps the START_PENDING set by the constructor from matching. The last status
    // outlives the channel, so a service that reports STOPPED and then closes still satisfies a
    // wait for STOPPED. A state passed through quickly can be missed here; History keeps it.
    changed_.wait_for(lock, timeout, [&] { return (reported_ && status_.currentState == state) || gone_; });
    return reported_ && status_.currentState == state;
}

bool ServiceController::WaitStarted(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Any reported state but START_PENDING ends the wait with true, so a start that ended in
    // STOPPED does too; Status tells the two apart.
    changed_.wait_for(lock, timeout,
                      [&] { return (reported_ && status_.currentState != SERVICE_START_PENDING) || gone_; });
    return reported_ && status_.currentState != SERVICE_START_PENDING;
}

bool ServiceController::WaitDisconnected(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return gone_; });
}

}  // namespace platform::service
