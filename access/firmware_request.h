#pragma once
// The 64-byte body of a firmware request. It is kept in its encoded form because its
// bytes mean different things per class and service (and the raw command form of class 3
// carries bytes that belong to the firmware alone); the accessors read and write the
// little-endian fields at their fixed offsets.
//
// The pointer fields (offsets 20, 24 and 56) stay 0 in memory: the buffers they stand for
// travel beside the body in the RequestRecord.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "access/request_record.h"

namespace ctrlaccess {

inline constexpr size_t FIRMWARE_REQUEST_SIZE = 64;

// Address words of service 5.
inline constexpr uint32_t ADDRESS_CONTROLLER = 0xFFFF;        // the controller itself
inline constexpr uint32_t ADDRESS_CONTROLLER_WIDE = 0x2FFFF;  // fixed target of log and flash requests
inline constexpr uint32_t ADDRESS_WHOLE_CHANNEL = 0xFFFF;     // low half: the channel as a whole

class FirmwareRequest {
public:
    // Field offsets. Services 1 and 2 keep the host drive, first block and block count
    // where service 5 keeps the data length, sub-opcode and address word.
    static constexpr size_t kParameterAt = 0;
    static constexpr size_t kServiceAt = 8;
    static constexpr size_t kDataLengthAt = 10;
    static constexpr size_t kSubOpcodeAt = 12;
    static constexpr size_t kAddressAt = 16;
    static constexpr size_t kDataPointerAt = 20;    // class 9
    static constexpr size_t kBlock1PointerAt = 24;  // class 3
    static constexpr size_t kBlock1LengthAt = 28;   // class 3
    static constexpr size_t kBlock2LengthAt = 52;   // class 3
    static constexpr size_t kBlock2PointerAt = 56;  // class 3
    // The raw command's own bytes of the class 3 body.
    static constexpr size_t kRawDirectionAt = 12;      // u32: RAW_DIRECTION_IN_FLAG for data in
    static constexpr size_t kRawCommandLengthAt = 32;  // u32
    static constexpr size_t kRawCommandAt = 36;
    static constexpr size_t kRawCommandBytes = 12;
    static constexpr size_t kRawTargetAt = 48;
    static constexpr size_t kRawLunAt = 49;
    static constexpr size_t kRawBusAt = 50;

    std::array<uint8_t, FIRMWARE_REQUEST_SIZE> bytes{};

    // Class 9, service 5.
    static FirmwareRequest ForFirmware(uint32_t parameter, uint16_t dataLength, uint32_t subOpcode, uint32_t address);
    // Class 9, services 1 and 2.
    static FirmwareRequest ForBlocks(uint16_t service, uint16_t hostDrive, uint32_t firstBlock, uint32_t blockCount);
    // A body from the first bytes of a buffer (at most 64; the rest stays zero).
    static FirmwareRequest FromBytes(std::span<const uint8_t> in);

    // Common head.
    uint32_t Parameter() const;
    uint16_t Service() const;
    void SetParameter(uint32_t v);
    void SetService(uint16_t v);

    // Service 5.
    uint16_t DataLength() const;
    uint32_t SubOpcode() const;
    uint32_t Address() const;
    void SetDataLength(uint16_t v);
    void SetSubOpcode(uint32_t v);
    void SetAddress(uint32_t v);

    // Services 1 and 2.
    uint16_t HostDrive() const;
    uint32_t FirstBlock() const;
    uint32_t BlockCount() const;

    // Class 3 raw command.
    uint32_t Block1Length() const;
    uint32_t Block2Length() const;
    void SetBlock1Length(uint32_t v);
    void SetBlock2Length(uint32_t v);

    std::span<uint8_t> Span() { return bytes; }
    std::span<const uint8_t> Span() const { return bytes; }
};

// The record of a class 9 firmware request: `body`, and `block1` as its data block.
RequestRecord FirmwareRecord(uint8_t access, FirmwareRequest& body, std::span<uint8_t> block1);

}  // namespace ctrlaccess
