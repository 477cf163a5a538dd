#pragma once
// HostInfoBlock: what a host knows about its system, copied by value into each of its
// controllers: how it is reached, and the system's operating-system and processor records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "access/system_records.h"
#include "model/fixed_text.h"

namespace model {

inline constexpr size_t HOST_MAX_PROCESSORS = 32;

struct HostOsRecord {
    uint8_t osFlags = 0;  // the platform: 4 NT, 5 Windows 9x
    uint8_t osMajor = 0;
    uint8_t osMinor = 0;
    uint16_t osBuild = 0;
    FixedText<64> osText{};

    bool operator==(const HostOsRecord&) const = default;
};

struct HostProcessorRecord {
    uint8_t architecture = 0;  // 1 for x86
    uint8_t family = 0;
    uint8_t model = 0;
    uint8_t stepping = 0;

    bool operator==(const HostProcessorRecord&) const = default;
};

struct HostSystemRecord {
    uint32_t memoryKB = 0;
    uint16_t word4 = 0;
    uint16_t processorCount = 0;  // as the system reports it; at most 32 are described
    std::array<HostProcessorRecord, HOST_MAX_PROCESSORS> processors{};

    bool operator==(const HostSystemRecord&) const = default;
};

struct HostInfoBlock {
    uint8_t remoteTransport = 0;  // the transport's display name does not begin with "("
    uint8_t loginRequired = 0;    // the system is not the local one
    uint8_t answered = 0;         // remote: the system answered discovery; local: 1
    // Zero until the host's connect reads them.
    HostOsRecord os;
    HostSystemRecord system;

    bool operator==(const HostInfoBlock&) const = default;
};

HostOsRecord OsRecordFrom(const ctrlaccess::OsInfo& info);
HostSystemRecord SystemRecordFrom(const ctrlaccess::SystemInfo& info);

}  // namespace model
