#pragma once
// What a transport offers the access library: the seven operations of a transport entry,
// and the system records its enumerate fills.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "access/request_record.h"
#include "access/result_code.h"

namespace ctrlaccess {

// The handle of an open system; NO_SYSTEM when none is open.
using SystemHandle = int32_t;
inline constexpr SystemHandle NO_SYSTEM = -1;

inline constexpr char LOCAL_SYSTEM_NAME[] = "Local_Sys";

// One entry of a transport's list of systems.
inline constexpr size_t SYSTEM_ENTRY_NAME_SIZE = 80;

struct SystemEntry {
    uint8_t localFlag = 0;                            // 1 for the local system
    uint8_t answeredFlag = 0;                         // 1 when the system answered discovery
    std::array<char, SYSTEM_ENTRY_NAME_SIZE> name{};  // always zero-terminated

    std::string_view Name() const;
    // Keeps at most 79 characters and the terminating zero.
    void SetName(std::string_view text);
};

struct TransportEntry {
    const char* displayName = nullptr;  // a null name ends the table
    ResultCode (*enumerate)(std::span<SystemEntry> entries, uint32_t& count) = nullptr;
    void* reserved = nullptr;
    ResultCode (*open)(std::string_view systemName, uint8_t& access, SystemHandle& handle, std::string_view user,
                       std::string_view password) = nullptr;
    ResultCode (*close)(SystemHandle handle) = nullptr;
    ResultCode (*controllerCount)(SystemHandle handle, uint32_t& count) = nullptr;
    ResultCode (*request)(SystemHandle handle, uint16_t controller, RequestRecord& record) = nullptr;
};

// Copies text into a fixed zero-terminated field, truncated so the zero always fits;
// the rest of the field is cleared.
void CopyFixedName(std::span<char> field, std::string_view text);
std::string_view FixedNameView(std::span<const char> field);

}  // namespace ctrlaccess
