#pragma once
// Result of every operation of the access library and of every transport: 0 is success,
// otherwise the high half names the layer that failed and the low half carries its code.

#include <cstdint>

namespace ctrlaccess {

using ResultCode = uint32_t;

inline constexpr ResultCode RESULT_OK = 0;

// Layers (high 16 bits).
inline constexpr uint16_t LAYER_CONTROLLER = 0x0100;     // firmware status of a firmware request
inline constexpr uint16_t LAYER_IOCTL_LIBRARY = 0x0200;  // the request layer itself
inline constexpr uint16_t LAYER_ABSTRACTION = 0x0400;    // the object library
inline constexpr uint16_t LAYER_DEVICE_DRIVER = 0x1000;
inline constexpr uint16_t LAYER_REMOTE_SERVER = 0x2000;
inline constexpr uint16_t LAYER_NETWORK = 0x4000;
inline constexpr uint16_t LAYER_TRANSPORT = 0x8000;

constexpr ResultCode MakeResult(uint16_t layer, uint16_t code) { return (static_cast<ResultCode>(layer) << 16) | code; }
constexpr uint16_t ResultLayer(ResultCode rc) { return static_cast<uint16_t>(rc >> 16); }
constexpr uint16_t ResultValue(ResultCode rc) { return static_cast<uint16_t>(rc & 0xFFFF); }

// Request layer.
inline constexpr uint16_t IOCTL_NO_MEMORY = 0xFFFE;
inline constexpr uint16_t IOCTL_BAD_PARAMETER = 0xFFFF;
inline constexpr ResultCode RC_IOCTL_NO_MEMORY = MakeResult(LAYER_IOCTL_LIBRARY, IOCTL_NO_MEMORY);
inline constexpr ResultCode RC_IOCTL_BAD_PARAMETER = MakeResult(LAYER_IOCTL_LIBRARY, IOCTL_BAD_PARAMETER);

// Device driver layer: any other low half is the driver's own return code.
inline constexpr uint16_t DRIVER_CALL_FAILED = 0xFFFF;  // the call failed, or the OS query did
inline constexpr uint16_t DRIVER_BUFFER_TOO_SMALL = 0x0001;
inline constexpr ResultCode RC_DRIVER_CALL_FAILED = MakeResult(LAYER_DEVICE_DRIVER, DRIVER_CALL_FAILED);
inline constexpr ResultCode RC_DRIVER_BUFFER_TOO_SMALL = MakeResult(LAYER_DEVICE_DRIVER, DRIVER_BUFFER_TOO_SMALL);

// Transport layer.
inline constexpr uint16_t TRANSPORT_BAD_HANDLE = 1;     // bad handle or unknown system name
inline constexpr uint16_t TRANSPORT_NO_RESOURCE = 2;    // out of memory in a transport
inline constexpr uint16_t TRANSPORT_NOT_SUPPORTED = 3;  // command, class or service not handled, ...
inline constexpr ResultCode RC_TRANSPORT_BAD_HANDLE = MakeResult(LAYER_TRANSPORT, TRANSPORT_BAD_HANDLE);
inline constexpr ResultCode RC_TRANSPORT_NO_RESOURCE = MakeResult(LAYER_TRANSPORT, TRANSPORT_NO_RESOURCE);
inline constexpr ResultCode RC_TRANSPORT_NOT_SUPPORTED = MakeResult(LAYER_TRANSPORT, TRANSPORT_NOT_SUPPORTED);

// The firmware's status word when it is not success (1).
constexpr ResultCode ControllerResult(uint16_t firmwareStatus) { return MakeResult(LAYER_CONTROLLER, firmwareStatus); }
// The driver's return code as a result: 0 and 1 are success.
constexpr ResultCode DriverResult(uint32_t returnCode) {
    return (returnCode == 0 || returnCode == 1)
               ? RESULT_OK
               : MakeResult(LAYER_DEVICE_DRIVER, static_cast<uint16_t>(returnCode & 0xFFFF));
}

}  // namespace ctrlaccess
