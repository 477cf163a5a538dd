#pragma once
// Records the transport writes about the machine itself (operating system, memory and
// processors) and the controller identity the driver reports.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ctrlaccess {

// Operating-system record of REQ_OS_INFO.
inline constexpr size_t OS_INFO_SIZE = 69;
inline constexpr size_t OS_INFO_TEXT_SIZE = 64;
inline constexpr uint8_t OS_PLATFORM_NT = 4;
inline constexpr uint8_t OS_PLATFORM_9X = 5;
inline constexpr char OS_INFO_TEXT[] = "Windows 9x/NT/2000";

struct OsInfo {
    static constexpr size_t kPlatformAt = 0;
    static constexpr size_t kMajorAt = 1;
    static constexpr size_t kMinorAt = 2;
    static constexpr size_t kBuildAt = 3;  // u16
    static constexpr size_t kTextAt = 5;   // OS_INFO_TEXT_SIZE bytes

    uint8_t platform = 0;  // OS_PLATFORM_NT or OS_PLATFORM_9X
    uint8_t major = 0;
    uint8_t minor = 0;
    uint16_t build = 0;
    std::string text;  // at most 63 characters are kept on the wire, then a zero

    bool operator==(const OsInfo&) const = default;
};

// `out` must hold OS_INFO_SIZE bytes.
void EncodeOsInfo(const OsInfo& info, std::span<uint8_t> out);
OsInfo DecodeOsInfo(std::span<const uint8_t> in);

// Machine record of REQ_SYSTEM_INFO: a 8-byte head, then 7 bytes per processor.
inline constexpr size_t SYSTEM_INFO_HEAD_SIZE = 8;
inline constexpr size_t SYSTEM_INFO_ENTRY_SIZE = 7;
inline constexpr size_t SYSTEM_INFO_MIN_SIZE = SYSTEM_INFO_HEAD_SIZE + SYSTEM_INFO_ENTRY_SIZE;

// Architecture numbers of the record (not the operating system's numbering).
inline constexpr uint8_t SYS_ARCH_OTHER = 0;
inline constexpr uint8_t SYS_ARCH_X86 = 1;
inline constexpr uint8_t SYS_ARCH_ALPHA = 2;
inline constexpr uint8_t SYS_ARCH_POWERPC = 3;
inline constexpr uint8_t SYS_ARCH_MIPS = 4;

struct ProcessorEntry {
    // Offsets within the 7-byte entry; bytes 3 and 6 are 0.
    static constexpr size_t kArchitectureAt = 0;
    static constexpr size_t kModelAt = 1;
    static constexpr size_t kReservedAt = 2;
    static constexpr size_t kZero3At = 3;
    static constexpr size_t kRevisionHighAt = 4;
    static constexpr size_t kRevisionLowAt = 5;
    static constexpr size_t kZero6At = 6;

    uint8_t architecture = 0;
    uint8_t model = 0;
    uint8_t reserved = 0;
    uint8_t revisionHigh = 0;
    uint8_t revisionLow = 0;

    bool operator==(const ProcessorEntry&) const = default;
};

struct SystemInfo {
    static constexpr size_t kMemoryKbAt = 0;
    static constexpr size_t kReservedAt = 4;        // u16
    static constexpr size_t kProcessorCountAt = 6;  // u16

    uint32_t memoryKb = 0;
    uint16_t reserved = 0;
    uint16_t processorCount = 0;
    std::vector<ProcessorEntry> processors;  // as many as the block has room for

    bool operator==(const SystemInfo&) const = default;
};

// Writes the head and as many entries as fit (entry i needs 15 + 7i bytes); `out` must
// hold at least SYSTEM_INFO_MIN_SIZE bytes.
void EncodeSystemInfo(const SystemInfo& info, std::span<uint8_t> out);
// Reads the head and min(processorCount, room) entries of a block of at least 8 bytes.
SystemInfo DecodeSystemInfo(std::span<const uint8_t> in);

// Controller identity of REQ_CONTROLLER_IDENTITY, rearranged from the driver's 17-byte
// record by the local transport.
inline constexpr size_t CONTROLLER_IDENTITY_SIZE = 16;
inline constexpr size_t DRIVER_IDENTITY_SIZE = 17;

struct ControllerIdentity {
    static constexpr size_t kWord0At = 0;
    static constexpr size_t kTypeCodeAt = 2;  // u16
    static constexpr size_t kValue4At = 4;    // u32; bytes 8-9 stay 0
    static constexpr size_t kWord10At = 10;
    static constexpr size_t kWord12At = 12;
    static constexpr size_t kWord14At = 14;

    uint16_t word0 = 0;     // record bytes 7-8
    uint16_t typeCode = 0;  // record byte 2
    uint32_t value4 = 0;    // record bytes 3-4
    uint16_t word10 = 0;    // record bytes 11-12
    uint16_t word12 = 0;    // record bytes 13-14
    uint16_t word14 = 0;    // record bytes 15-16

    bool operator==(const ControllerIdentity&) const = default;
};

void EncodeControllerIdentity(const ControllerIdentity& id, std::span<uint8_t, CONTROLLER_IDENTITY_SIZE> out);
ControllerIdentity DecodeControllerIdentity(std::span<const uint8_t, CONTROLLER_IDENTITY_SIZE> in);

// The driver's 17-byte identity record (DRV_CONTROLLER_INFO): the driver's controller
// number goes in, the identity comes back around it.
struct DriverIdentityRecord {
    static constexpr size_t kControllerAt = 0;  // u16, in
    static constexpr size_t kTypeCodeAt = 2;
    static constexpr size_t kValue3At = 3;   // u16
    static constexpr size_t kWord7At = 7;    // u16
    static constexpr size_t kWord11At = 11;  // u16
    static constexpr size_t kWord13At = 13;  // u16; DRIVER_IDENTITY_GENERIC_MARK calls for the fix-up
    static constexpr size_t kWord15At = 15;  // u16
};
// The marker of the controller family that reports a generic type, the type it really is,
// and the model prefix implied in its word 11.
inline constexpr uint16_t DRIVER_IDENTITY_GENERIC_MARK = 0x0600;
inline constexpr uint8_t DRIVER_IDENTITY_GENERIC_TYPE = 0xFD;
inline constexpr uint16_t DRIVER_IDENTITY_MODEL_PREFIX = 0x6000;

// The driver's identity record after the fix-up for controllers reporting 0x0600 at
// bytes 13-14, laid out as a ControllerIdentity.
ControllerIdentity IdentityFromDriverRecord(std::span<const uint8_t, DRIVER_IDENTITY_SIZE> record);

}  // namespace ctrlaccess
