#pragma once
// For unit tests: the control manager inside the test process. It makes a channel, points
// this process's dispatcher at one end and controls the service through the other, so a
// test runs a service's StartServiceCtrlDispatcher on a thread and drives it from another.

#include <memory>
#include <string>
#include <vector>

#include "service_controller.h"

namespace platform::service {

class InProcessServiceManager {
public:
    // `startArgs`: ServiceMain's arguments, the service name first.
    explicit InProcessServiceManager(std::vector<std::string> startArgs);
    ~InProcessServiceManager();  // closes the channel; the dispatcher sees its controller go
    InProcessServiceManager(const InProcessServiceManager&) = delete;
    InProcessServiceManager& operator=(const InProcessServiceManager&) = delete;

    // Valid until Disconnect.
    ServiceController& Controller() { return *controller_; }
    // Closes the controller's end, as a control manager that went away; the dispatcher
    // stops its service and returns. Join the dispatcher's thread before destruction.
    void Disconnect() { controller_.reset(); }
    bool Ready() const { return dispatcherFd_ >= 0; }

private:
    int dispatcherFd_ = -1;
    std::unique_ptr<ServiceController> controller_;
};

}  // namespace platform::service
