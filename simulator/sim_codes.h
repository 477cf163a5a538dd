#pragma once
// The values the simulated driver and firmware answer with. Success is driver ReturnCode 1
// and firmware status 1; every failure has its own value so that a test (or a user reading
// `ctrlsim journal`) can tell which check refused a request.
//
// Firmware statuses are the controller's signed 16-bit status codes, stored as u16 in the
// command block; the consoles have a text for each of -15 to 10. The firmware info word
// carries the offending value: the sub-opcode, the data length, the address word, the drive
// number or the firmware version.

#include <cstdint>

namespace sim {

// Driver control codes (SRB_IO_CONTROL ControlCode).
inline constexpr uint32_t DRV_VERSION = 0x4C01;
inline constexpr uint32_t DRV_CONTROLLER_INFO = 0x4C02;
inline constexpr uint32_t DRV_CONFIG_CHANGED = 0x4C04;
inline constexpr uint32_t DRV_SUSPEND_DRIVES = 0x4C06;
inline constexpr uint32_t DRV_SUSPEND_CHANNEL = 0x4C07;
inline constexpr uint32_t DRV_STATISTICS = 0x4C0D;
inline constexpr uint32_t DRV_FIRMWARE_COMMAND = 0x4C0E;
inline constexpr uint32_t DRV_READ_EVENT = 0x4C0F;
inline constexpr uint32_t DRV_LOCK = 0x4C11;

// Device I/O control codes.
inline constexpr uint32_t IOCTL_MINIPORT = 0x4D008;
inline constexpr uint32_t IOCTL_PROBE_9X = 0x80012140;

// Driver ReturnCode values.
inline constexpr uint32_t RC_SUCCESS = 1;
inline constexpr uint32_t RC_BAD_SIGNATURE = 0xE1;         // Signature is not "tezx000\0"
inline constexpr uint32_t RC_BAD_HEADER_LENGTH = 0xE2;     // HeaderLength is not 28
inline constexpr uint32_t RC_BAD_LENGTH = 0xE3;            // Length beyond the buffer, or too short for the code
inline constexpr uint32_t RC_UNKNOWN_CONTROL_CODE = 0xE4;  // ControlCode the driver does not know
inline constexpr uint32_t RC_NO_SUCH_CONTROLLER = 0xE5;    // the named controller is not on this device
inline constexpr uint32_t RC_BAD_COMMAND_BLOCK = 0xE6;     // firmware command framing: class, service, lengths
inline constexpr uint32_t RC_BAD_READ_MODE = 0xE7;         // DRV_READ_EVENT with a read mode the driver does not know
// 0xE8 and 0xE9 are the lock answers (firmware/config_holds.h).
inline constexpr uint32_t RC_BAD_SUSPEND = 0xEA;  // suspend/resume naming a host drive or channel the controller lacks

// Firmware status values (u16 view of the signed codes).
inline constexpr uint16_t FW_SUCCESS = 1;
inline constexpr uint16_t FW_UNKNOWN_OPERATION =
    0xFFFD;  // -3: unknown class, service or sub-opcode; info = sub-opcode (or service)
inline constexpr uint16_t FW_UNKNOWN_DEVICE = 0xFFFE;     // -2: bad address word; info = address word
inline constexpr uint16_t FW_ILLEGAL_OPERATION = 0xFFFA;  // -6: wrong data length; info = data length
inline constexpr uint16_t FW_NOT_INSTALLED =
    0xFFFB;  // -5: this firmware version lacks the request; info = firmware version
inline constexpr uint16_t FW_LOGICAL_FAILURE = 0xFFF9;  // -7: configuration change refused; info = sub-opcode
inline constexpr uint16_t FW_DRIVE_NOT_EXIST = 9;       //  9: bad drive number; info = drive number
inline constexpr uint16_t FW_COMMON_ERROR = 0xFFF1;     // -15: bad parameter value; info = the value
inline constexpr uint16_t FW_BUSY = 0xFFF7;             // -9: already running (pause, surface check); info = what runs
inline constexpr uint16_t FW_CHECK_CONDITION =
    2;  //  2: a raw SCSI command ended in check condition; info = SCSI status 2, sense block filled
inline constexpr uint16_t FW_NEEDS_PREPARATION = 0xFFF4;  // -12: the settings store needs the flash area prepared first

// Firmware command classes and services.
inline constexpr uint16_t CLASS_FIRMWARE = 9;
inline constexpr uint16_t CLASS_RAW_COMMAND = 3;
inline constexpr uint16_t SVC_READ_BLOCKS = 1;
inline constexpr uint16_t SVC_WRITE_BLOCKS = 2;
inline constexpr uint16_t SVC_FIRMWARE_REQUEST = 5;
inline constexpr uint16_t SVC_RAW_COMMAND = 2;  // class 3

}  // namespace sim
