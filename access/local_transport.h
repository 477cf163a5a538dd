#pragma once
// The local driver transport: the controllers of this machine through the controller
// driver. Opening the local system finds the controllers and keeps one device handle per
// controller in a slot table; the library's controller number is the slot index, the slot
// keeps the driver's own number. OS and system information are answered from the
// operating system.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "access/transport.h"
#include "platform/driver/driver.h"

namespace ctrlaccess {

inline constexpr char LOCAL_TRANSPORT_NAME[] = "(Win. 9x/NT/2k)";
inline constexpr size_t HANDLE_SLOT_COUNT = 16;
inline constexpr uint16_t DRIVER_CONTROLLER_NONE = 15;

// Handles of the open local system: the platform.
inline constexpr SystemHandle LOCAL_HANDLE_NT = 0;
inline constexpr SystemHandle LOCAL_HANDLE_9X = 1;

// Device names.
inline constexpr char NT_DEVICE_PREFIX[] = "\\\\.\\Scsi";  // then the port and ':'
inline constexpr char WIN9X_DEVICE_NAME[] = "\\\\.\\riruvi";

// The largest driver buffer a firmware command may use.
inline constexpr size_t MAX_DRIVER_BUFFER = 65535;
inline constexpr int FIRMWARE_CALL_TRIES = 5;

// The size of the driver's statistics answer.
inline constexpr size_t DRIVER_STATISTICS_SIZE = 16;

struct HandleSlot {
    uint16_t driverController = DRIVER_CONTROLLER_NONE;
    platform::driver::DeviceHandle handle = platform::driver::INVALID_DEVICE_HANDLE;
};

[[nodiscard]] ResultCode LocalEnumerateSystems(std::span<SystemEntry> entries, uint32_t& count);
[[nodiscard]] ResultCode LocalOpen(std::string_view systemName, uint8_t& access, SystemHandle& handle,
                                   std::string_view user, std::string_view password);
[[nodiscard]] ResultCode LocalClose(SystemHandle handle);
[[nodiscard]] ResultCode LocalControllerCount(SystemHandle handle, uint32_t& count);
[[nodiscard]] ResultCode LocalRequest(SystemHandle handle, uint16_t controller, RequestRecord& record);

// The transport's entry for the transport table.
const TransportEntry& LocalTransportEntry();

// A copy of the slot table (diagnostics and tests).
std::array<HandleSlot, HANDLE_SLOT_COUNT> LocalHandleSlots();

// The driver reports how long ago an event happened in the record's first two words;
// non-zero ones become times (seconds since 1970) against `now`.
void EventAgesToTimes(std::span<uint8_t> record, uint32_t now);

// The NT device name of a SCSI port: "\\.\Scsi<port>:".
std::string NtDeviceName(int port);

}  // namespace ctrlaccess
