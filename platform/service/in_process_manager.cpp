#include "in_process_manager.h"

#include <sys/socket.h>
#include <unistd.h>

#include "dispatcher.h"

namespace platform::service {

InProcessServiceManager::InProcessServiceManager(std::vector<std::string> startArgs) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        controller_ = std::make_unique<ServiceController>(-1, std::move(startArgs));
        return;
    }
    dispatcherFd_ = fds[0];
    UseServiceChannelForThisProcess(dispatcherFd_);
    controller_ = std::make_unique<ServiceController>(fds[1], std::move(startArgs));
}

InProcessServiceManager::~InProcessServiceManager() {
    // Closing the controller's end first tells a dispatcher still running that it is alone.
    controller_.reset();
    UseServiceChannelForThisProcess(-1);
    if (dispatcherFd_ >= 0) ::close(dispatcherFd_);
}

}  // namespace platform::service
