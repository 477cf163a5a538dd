#pragma once
// Records, states, control codes and result codes of the service control stand-in, with
// the values Windows gives them.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::service {

using ServiceError = uint32_t;

inline constexpr ServiceError ERROR_SUCCESS = 0;
inline constexpr ServiceError ERROR_FILE_NOT_FOUND = 2;
inline constexpr ServiceError ERROR_ACCESS_DENIED = 5;
inline constexpr ServiceError ERROR_INVALID_HANDLE = 6;
inline constexpr ServiceError ERROR_INVALID_PARAMETER = 87;
inline constexpr ServiceError ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr ServiceError ERROR_INVALID_NAME = 123;
inline constexpr ServiceError ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr ServiceError ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr ServiceError ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr ServiceError ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr ServiceError ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr ServiceError ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr ServiceError ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
inline constexpr ServiceError ERROR_SERVICE_SPECIFIC_ERROR = 1066;
inline constexpr ServiceError ERROR_PROCESS_ABORTED = 1067;
inline constexpr ServiceError ERROR_SERVICE_EXISTS = 1073;

// Service types, start types and error controls of a service record.
inline constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr uint32_t SERVICE_AUTO_START = 2;
inline constexpr uint32_t SERVICE_DEMAND_START = 3;
inline constexpr uint32_t SERVICE_DISABLED = 4;
inline constexpr uint32_t SERVICE_ERROR_NORMAL = 1;

// States.
inline constexpr uint32_t SERVICE_STOPPED = 1;
inline constexpr uint32_t SERVICE_START_PENDING = 2;
inline constexpr uint32_t SERVICE_STOP_PENDING = 3;
inline constexpr uint32_t SERVICE_RUNNING = 4;
inline constexpr uint32_t SERVICE_CONTINUE_PENDING = 5;
inline constexpr uint32_t SERVICE_PAUSE_PENDING = 6;
inline constexpr uint32_t SERVICE_PAUSED = 7;

// Controls accepted.
inline constexpr uint32_t SERVICE_ACCEPT_STOP = 1;
inline constexpr uint32_t SERVICE_ACCEPT_PAUSE_CONTINUE = 2;
inline constexpr uint32_t SERVICE_ACCEPT_SHUTDOWN = 4;

// Control codes.
inline constexpr uint32_t SERVICE_CONTROL_STOP = 1;
inline constexpr uint32_t SERVICE_CONTROL_PAUSE = 2;
inline constexpr uint32_t SERVICE_CONTROL_CONTINUE = 3;
inline constexpr uint32_t SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr uint32_t SERVICE_CONTROL_SHUTDOWN = 5;
inline constexpr uint32_t SERVICE_CONTROL_DEVICEEVENT = 11;
inline constexpr uint32_t SERVICE_USER_CONTROL_FIRST = 128;
inline constexpr uint32_t SERVICE_USER_CONTROL_LAST = 255;

// Device event types and device types of a device event.
inline constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr uint32_t DBT_DEVICEQUERYREMOVE = 0x8001;
inline constexpr uint32_t DBT_DEVICEQUERYREMOVEFAILED = 0x8002;
inline constexpr uint32_t DBT_DEVICEREMOVEPENDING = 0x8003;
inline constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr uint32_t DBT_DEVTYP_HANDLE = 6;

struct ServiceStatus {
    uint32_t serviceType = SERVICE_WIN32_OWN_PROCESS;
    uint32_t currentState = SERVICE_STOPPED;
    uint32_t controlsAccepted = 0;
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
    uint32_t checkPoint = 0;
    uint32_t waitHint = 0;
    bool operator==(const ServiceStatus&) const = default;
};

// What a device event carries: the device type and, for a handle event, the device
// handle and the notification it was registered under; for an interface event the name.
struct DeviceEventData {
    uint32_t deviceType = 0;
    uint64_t deviceHandle = 0;
    uint64_t notification = 0;
    std::string name;
};

// "RUNNING" for SERVICE_RUNNING; "UNKNOWN" for anything else.
std::string_view StateName(uint32_t state);
uint32_t ParseStateName(std::string_view name);  // 0 when unknown

// The registry key of a service's record, and of an event source.
inline constexpr std::string_view kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
inline constexpr std::string_view kEventSourcesKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

}  // namespace platform::service
