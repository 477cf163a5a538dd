#pragma once
// The controller driver's I/O control buffer: the 28-byte SRB_IO_CONTROL header, the
// driver's control codes, and the 76-byte firmware command block that heads the data of
// a firmware command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "access/firmware_request.h"

namespace ctrlaccess {

inline constexpr size_t SRB_HEADER_SIZE = 28;
inline constexpr std::array<uint8_t, 8> SRB_SIGNATURE = {'t', 'e', 'z', 'x', '0', '0', '0', 0};
inline constexpr uint32_t REQUEST_TIMEOUT_SECONDS = 60;
inline constexpr uint32_t PROBE_TIMEOUT_SECONDS = 10;

// Control codes in the header.
inline constexpr uint32_t DRV_VERSION = 0x4C01;
inline constexpr uint32_t DRV_CONTROLLER_INFO = 0x4C02;
inline constexpr uint32_t DRV_CONFIG_CHANGED = 0x4C04;
inline constexpr uint32_t DRV_SUSPEND_DRIVES = 0x4C06;
inline constexpr uint32_t DRV_SUSPEND_CHANNEL = 0x4C07;
inline constexpr uint32_t DRV_STATISTICS = 0x4C0D;
inline constexpr uint32_t DRV_FIRMWARE_COMMAND = 0x4C0E;
inline constexpr uint32_t DRV_READ_EVENT = 0x4C0F;
inline constexpr uint32_t DRV_LOCK = 0x4C11;

// The data blocks of the driver calls other than the firmware command (the event read
// sends an EventRequest, the identity probe a driver identity record).
struct DriverVersionBlock {
    static constexpr size_t kVersionAt = 0;  // u16, in and out
    static constexpr size_t kSize = 2;
};
struct SuspendDrivesBlock {
    static constexpr size_t kControllerAt = 0;  // u16, the driver's controller number
    static constexpr size_t kClassAt = 2;
    static constexpr size_t kCountAt = 3;  // drives in the list
    static constexpr size_t kDrivesAt = 4;
    static constexpr size_t kDriveSize = 2;      // u16 drive numbers
    static constexpr size_t kReservedBytes = 2;  // after the list
};
struct SuspendChannelBlock {
    static constexpr size_t kControllerAt = 0;  // u16, the driver's controller number
    static constexpr size_t kClassAt = 2;
    static constexpr size_t kChannelAt = 3;
    static constexpr size_t kSize = 4;
};
struct StatisticsBlock {
    static constexpr size_t kClassAt = 0;
    static constexpr size_t kParameterBits16At = 1;  // bits 16-23 of the parameter
    static constexpr size_t kParameterBits8At = 2;   // bits 8-15
    static constexpr size_t kParameterBits0At = 3;   // bits 0-7
    static constexpr size_t kParameterLowAt = 4;     // u16, the low half
    static constexpr size_t kAnswerAt = 6;           // the 16 bytes of the answer
};
struct LockBlock {
    static constexpr size_t kKindAt = 0;
    static constexpr size_t kLockAt = 1;  // 1 lock, 0 release
    static constexpr size_t kLowAt = 2;   // u16 each, the parameter's halves
    static constexpr size_t kHighAt = 4;
    static constexpr size_t kSize = 6;
};

// The driver's return code for success.
inline constexpr uint32_t DRIVER_RETURN_SUCCESS = 1;

struct SrbHeader {
    static constexpr size_t kHeaderLengthAt = 0;  // always SRB_HEADER_SIZE
    static constexpr size_t kSignatureAt = 4;
    static constexpr size_t kTimeoutAt = 12;
    static constexpr size_t kControlCodeAt = 16;
    static constexpr size_t kReturnCodeAt = 20;
    static constexpr size_t kLengthAt = 24;

    uint32_t timeout = REQUEST_TIMEOUT_SECONDS;
    uint32_t controlCode = 0;
    uint32_t returnCode = 0;
    uint32_t length = 0;  // bytes of data after the header
};

void EncodeSrbHeader(const SrbHeader& header, std::span<uint8_t> out);
// Reads the fields the caller relies on (control code, return code, length, timeout).
SrbHeader DecodeSrbHeader(std::span<const uint8_t> in);

// A driver buffer: header and `dataLength` bytes of data, zeroed. `Data()` is the part
// after the header. The buffer is what goes in and what comes back.
class DriverBuffer {
public:
    DriverBuffer(uint32_t controlCode, size_t dataLength, uint32_t timeout = REQUEST_TIMEOUT_SECONDS);

    std::span<uint8_t> Bytes() { return bytes_; }
    std::span<uint8_t> Data() { return std::span<uint8_t>(bytes_).subspan(SRB_HEADER_SIZE); }
    uint32_t ReturnCode() const;
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// Firmware command block.
inline constexpr size_t FIRMWARE_COMMAND_BLOCK_SIZE = 76;

struct FirmwareCommandBlock {
    static constexpr size_t kControllerAt = 0;
    static constexpr size_t kClassAt = 2;
    static constexpr size_t kOneAt = 4;
    static constexpr size_t kFirmwareStatusAt = 6;
    static constexpr size_t kInfoWordAt = 8;
    static constexpr size_t kRequestAt = 12;

    uint16_t controller = 0;      // the driver's controller number
    uint16_t requestClass = 0;    // 9 or 3
    uint16_t one = 1;             // always 1
    uint16_t firmwareStatus = 0;  // out; 1 is success
    uint32_t infoWord = 0;        // out
    FirmwareRequest request;      // the caller's body
};

inline constexpr uint16_t FIRMWARE_STATUS_SUCCESS = 1;

void EncodeFirmwareCommandBlock(const FirmwareCommandBlock& block, std::span<uint8_t> out);
FirmwareCommandBlock DecodeFirmwareCommandBlock(std::span<const uint8_t> in);

}  // namespace ctrlaccess
