#pragma once
// The request record: one controller request as the request layer hands it to a transport.
//
// In memory the record refers to its data by spans, never by a raw pointer: `data` is the
// data block (for a firmware request the 64-byte FirmwareRequest body), and a firmware
// request also names the buffers that the body's pointer fields stand for (`block1`,
// `block2`). Only where a record crosses a wire is it encoded to its 24-byte form, whose
// data pointer is a plain 32-bit word with no meaning on the other side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ctrlaccess {

// Commands.
inline constexpr uint16_t REQ_DRIVER_VERSION = 0x01;
inline constexpr uint16_t REQ_OS_INFO = 0x02;
inline constexpr uint16_t REQ_SYSTEM_INFO = 0x03;
inline constexpr uint16_t REQ_DRIVER_FLAG = 0x04;
inline constexpr uint16_t REQ_DRIVER_VERSION_TEXT = 0x05;
inline constexpr uint16_t REQ_CONTROLLER_IDENTITY = 0x10;
inline constexpr uint16_t REQ_SUSPEND_DRIVES = 0x11;
inline constexpr uint16_t REQ_SUSPEND_CHANNEL = 0x12;
inline constexpr uint16_t REQ_DRIVER_STATISTICS = 0x14;
inline constexpr uint16_t REQ_READ_EVENT = 0x15;
inline constexpr uint16_t REQ_CONFIG_CHANGED = 0x17;
inline constexpr uint16_t REQ_LOCK = 0x18;
inline constexpr uint16_t REQ_FIRMWARE = 0x20;

// Classes of a firmware request.
inline constexpr uint8_t CLASS_RAW_COMMAND = 3;
inline constexpr uint8_t CLASS_FIRMWARE = 9;

// Services of a class 9 firmware request.
inline constexpr uint16_t SVC_READ_BLOCKS = 1;
inline constexpr uint16_t SVC_WRITE_BLOCKS = 2;
inline constexpr uint16_t SVC_FIRMWARE_REQUEST = 5;
// Services without data that only one transport passes on: 4, 10 and 11 the local one,
// 0 and 3 the sockets one (in class 3 as well).
inline constexpr uint16_t SVC_LOCAL_ONLY_4 = 4;
inline constexpr uint16_t SVC_LOCAL_ONLY_10 = 10;
inline constexpr uint16_t SVC_LOCAL_ONLY_11 = 11;
inline constexpr uint16_t SVC_REMOTE_ONLY_0 = 0;
inline constexpr uint16_t SVC_REMOTE_ONLY_3 = 3;

// The service of a class 3 firmware request.
inline constexpr uint16_t SVC_RAW_COMMAND = 2;

// The access byte: the highest session access level that may issue the request.
inline constexpr uint8_t ACCESS_CHANGE = 0;
inline constexpr uint8_t ACCESS_READ = 1;

// The class byte of REQ_LOCK: the lock kind in bits 0-6, bit 7 set to release.
inline constexpr uint8_t LOCK_KIND_MASK = 0x7F;
inline constexpr uint8_t LOCK_RELEASE = 0x80;

inline constexpr size_t REQUEST_RECORD_SIZE = 24;
inline constexpr size_t BLOCK_SIZE = 512;

struct RequestRecord {
    uint16_t command = 0;
    uint8_t access = 0;
    uint8_t requestClass = 0;  // firmware class, event read mode, suspend flag, selector, lock kind
    uint32_t parameter = 0;    // in and out, per command
    uint16_t dataLength = 0;   // length of the data block (64 for REQ_FIRMWARE)
    std::span<uint8_t> data;   // the data block
    // REQ_FIRMWARE only: the buffers the body's data pointers refer to.
    std::span<uint8_t> block1;  // the data block (class 9); data block 1 (class 3)
    std::span<uint8_t> block2;  // data block 2 (class 3)
};

// The 24-byte form of the record; the words between the fields are reserved.
struct RequestRecordWire {
    static constexpr size_t kCommandAt = 0;
    static constexpr size_t kAccessAt = 2;
    static constexpr size_t kClassAt = 3;
    static constexpr size_t kParameterAt = 4;
    static constexpr size_t kDataLengthAt = 12;
    static constexpr size_t kDataPointerAt = 16;

    uint16_t command = 0;
    uint8_t access = 0;
    uint8_t requestClass = 0;
    uint32_t parameter = 0;
    uint16_t dataLength = 0;
    uint32_t dataPointer = 0;

    bool operator==(const RequestRecordWire&) const = default;
};

// Reserved fields are written as zero and ignored when read.
void EncodeRequestRecord(const RequestRecordWire& record, std::span<uint8_t, REQUEST_RECORD_SIZE> out);
RequestRecordWire DecodeRequestRecord(std::span<const uint8_t, REQUEST_RECORD_SIZE> in);
std::array<uint8_t, REQUEST_RECORD_SIZE> EncodeRequestRecord(const RequestRecordWire& record);

// A REQ_FIRMWARE record: the 64-byte body as its data and the buffers the body's pointer
// fields stand for.
RequestRecord FirmwareRecord(uint8_t requestClass, uint8_t access, std::span<uint8_t> body, std::span<uint8_t> block1,
                             std::span<uint8_t> block2 = {});

// The wire form of an in-memory record; the data pointer word is the caller's choice.
RequestRecordWire ToWire(const RequestRecord& record, uint32_t dataPointer = 0);

}  // namespace ctrlaccess
