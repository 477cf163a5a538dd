#pragma once
// The service side of the control stand-in: what a service program calls. The dispatcher
// connects to the controller that started the program (svcctl, or the in-process manager
// of tests), runs ServiceMain on a thread of its own and delivers controls to the
// registered handler on the thread that called StartServiceCtrlDispatcher, as Windows does.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "service_types.h"

namespace platform::service {

using ServiceMainFunction = std::function<void(const std::vector<std::string>& args)>;

struct ServiceTableEntry {
    std::string name;
    ServiceMainFunction main;
};

using HandlerFunction = std::function<void(uint32_t control)>;
using HandlerExFunction = std::function<uint32_t(uint32_t control, uint32_t eventType, const DeviceEventData* data)>;
using StatusHandle = uint64_t;        // 0 is none
using NotificationHandle = uint64_t;  // 0 is none

// Returns when the service has reported SERVICE_STOPPED and its ServiceMain has returned.
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT when the program was not started by a
// controller. When the controller goes away, the handler gets a stop control.
ServiceError StartServiceCtrlDispatcher(const std::vector<ServiceTableEntry>& table);

// 0 with `error` set (ERROR_SERVICE_DOES_NOT_EXIST) when no dispatcher runs that service.
StatusHandle RegisterServiceCtrlHandler(std::string_view name, HandlerFunction handler, ServiceError* error = nullptr);
StatusHandle RegisterServiceCtrlHandlerEx(std::string_view name, HandlerExFunction handler,
                                          ServiceError* error = nullptr);

ServiceError SetServiceStatus(StatusHandle handle, const ServiceStatus& status);

// Device notifications: present in this stand-in (a controller injects the events).
bool DeviceNotificationsAvailable();
// For a handle notification give the device type DBT_DEVTYP_HANDLE and the device handle;
// for an interface class DBT_DEVTYP_DEVICEINTERFACE and the class.
NotificationHandle RegisterDeviceNotification(StatusHandle recipient, uint32_t deviceType, uint64_t deviceHandle,
                                              std::string_view interfaceClass);
bool UnregisterDeviceNotification(NotificationHandle handle);

// For the in-process manager: the dispatcher of this process uses this channel instead of
// an inherited one (-1 returns to the inherited one). The caller keeps the descriptor.
void UseServiceChannelForThisProcess(int fd);

}  // namespace platform::service
