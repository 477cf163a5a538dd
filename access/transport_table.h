#pragma once
// The process-wide transport table, the transport in use and the handle of the system it
// has open. Every request function hands its record to the current transport.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "access/transport.h"

namespace ctrlaccess {

inline constexpr size_t TRANSPORT_TABLE_SIZE = 4;
inline constexpr size_t TRANSPORT_NAME_SIZE = 16;
inline constexpr uint8_t OPEN_ACCESS_ANY = 255;

// What a loadable transport's entry function fills for code TRANSPORT_DESCRIBE. `size`
// must be TRANSPORT_DESCRIPTOR_SIZE on entry and on return.
inline constexpr uint16_t TRANSPORT_DESCRIPTOR_SIZE = 30;

struct TransportDescriptor {
    uint16_t size = 0;
    const char* displayName = nullptr;
    decltype(TransportEntry::enumerate) enumerate = nullptr;
    decltype(TransportEntry::open) open = nullptr;
    decltype(TransportEntry::close) close = nullptr;
    decltype(TransportEntry::request) request = nullptr;
    decltype(TransportEntry::controllerCount) controllerCount = nullptr;
    void* reserved = nullptr;
};

// Codes of a transport entry function.
inline constexpr uint32_t TRANSPORT_START = 0;
inline constexpr uint32_t TRANSPORT_STOP = 1;
inline constexpr uint32_t TRANSPORT_SESSION_NAME = 2;
inline constexpr uint32_t TRANSPORT_DESCRIBE = 256;

using TransportEntryFunction = ResultCode (*)(uint32_t code, void* argument);

// One entry of the list EnumerateSystems returns.
inline constexpr size_t SYSTEM_LIST_NAME_SIZE = 256;

struct SystemListEntry {
    uint8_t remoteFlag = 0;    // the transport's display name does not begin with "("
    uint8_t notLocalFlag = 0;  // the system is not the local one
    uint8_t answeredFlag = 0;  // the system answered discovery
    uint8_t reserved = 0;
    std::array<char, SYSTEM_LIST_NAME_SIZE> name{};  // always zero-terminated

    std::string_view Name() const { return FixedNameView(name); }
    void SetName(std::string_view text) { CopyFixedName(name, text); }
};

using TransportName = std::array<char, TRANSPORT_NAME_SIZE>;

// Starts access: with a nonzero flag registers the sockets transport first; makes the
// local transport current and opens the local system. 0 when the local system opened,
// -1 otherwise.
int AccessInit(int flag);

// Closes the open system and unloads the sockets transport; 0x0200FFFF before AccessInit.
// The current transport and handle keep their values.
[[nodiscard]] ResultCode AccessExit();

// Starts the sockets transport and, when it describes itself, puts it in entry 1.
void RegisterSocketTransport();
// Same for any loadable transport's entry function (the sockets transport's is the one
// RegisterSocketTransport uses); entry 1 is the place of the loadable transport.
void RegisterTransport(TransportEntryFunction entryFunction);
// Stops the loadable transport when it was started: the stop's result, 0 when none was started.
[[nodiscard]] ResultCode UnloadSocketTransport();

// Display names in table order, up to `count` and the room in `names`; `count` becomes
// the number copied.
[[nodiscard]] ResultCode ListTransportNames(uint16_t& count, std::span<TransportName> names);

// The systems a transport knows. The name in the first list entry, when given, asks
// the transport for that one system. `count` is the room in `list` on entry (bounded by
// its size) and the number of entries written on return.
[[nodiscard]] ResultCode EnumerateSystems(uint16_t transportIndex, uint16_t& count, std::span<SystemListEntry> list);

// Closes the open system and opens `name` through the transport at `transportIndex`.
[[nodiscard]] ResultCode ConnectSystem(uint16_t transportIndex, std::string_view name, std::string_view user,
                                       std::string_view password);

// Controllers of the open system; count 0 on failure.
[[nodiscard]] ResultCode GetControllerCount(uint16_t& count);

// Hands a record to the current transport (every request function ends here).
[[nodiscard]] ResultCode SendRequest(uint16_t controller, RequestRecord& record);

// The entry in use (nullptr before AccessInit) and the handle of the open system.
const TransportEntry* CurrentTransport();
SystemHandle CurrentHandle();
// The table's entry at `index`; nullptr beyond the table.
const TransportEntry* TransportAt(size_t index);

// The sockets transport's entry function (access/socket_transport.cpp).
[[nodiscard]] ResultCode SocketTransportEntry(uint32_t code, void* argument);

// Puts the table back in its start state (local transport only, none current, no system
// open, no transport started). For tests, which need each case to begin from scratch.
void ResetTransportTable();

}  // namespace ctrlaccess
