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
    uint8_t architecture = 0;
    uint8_t model = 0;
    uint8_t reserved = 0;
    uint8_t revisionHigh = 0;
    uint8_t revisionLow = 0;

    bool operator==(const ProcessorEntry&) const = default;
};

struct SystemInfo {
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

// The driver's identity record after the fix-up for controllers reporting 0x0600 at
// bytes 13-14, laid out as a ControllerIdentity.
ControllerIdentity IdentityFromDriverRecord(std::span<const uint8_t, DRIVER_IDENTITY_SIZE> record);

}  // namespace ctrlaccess
