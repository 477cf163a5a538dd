#pragma once
// The firmware behind the driver: DRV_FIRMWARE_COMMAND requests go to handlers found by
// class, service and sub-opcode. Each handler declares what it accepts (data length, kind
// of address word, firmware versions that have it); the dispatcher checks those before the
// handler runs, so a handler only does its own work.
//
// Adding a request is a row in a handler table (firmware_handlers_*.cpp); the tables are
// listed once, in firmware_registry.cpp.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulator/machine/machine.h"

namespace sim {

enum class AddressKind : uint8_t {
    Any,             // not looked at
    Controller,      // 0xFFFF: the controller itself
    ControllerWide,  // 0x2FFFF: the fixed target of log and flash requests
    Channel,         // a channel address with 0xFFFF in the low half
    Device,          // a channel address with a device entry in the low half
    ChannelOrDevice,
};

struct FirmwareCall {
    Machine& machine;
    Controller& controller;
    uint16_t fwClass = 0;
    uint16_t service = 0;
    uint32_t parameter = 0;
    uint32_t subOpcode = 0;
    uint32_t address = 0;
    std::span<const uint8_t> request{};  // the 64-byte FirmwareRequest
    std::span<uint8_t> data{};           // block 1, filled in place
    std::span<uint8_t> data2{};          // block 2 (class 3 only)
    int64_t now = 0;

    uint16_t status = FW_SUCCESS;
    uint32_t info = 0;
    bool changed = false;  // the handler changed the machine; it is saved after the call

    void Fail(uint16_t s, uint32_t infoWord) {
        status = s;
        info = infoWord;
    }
};

// The logical drive a request names; null, with the call failed as "no such drive", when
// there is none.
LogicalDrive* Logical(FirmwareCall& c, uint32_t number);

// A handler row's `maxLength` for requests whose data may be as long as the block allows.
inline constexpr uint32_t kAnyLength = 0xFFFF;

struct FirmwareHandler {
    uint16_t fwClass = CLASS_FIRMWARE;
    uint16_t service = SVC_FIRMWARE_REQUEST;
    uint32_t subOpcode = 0;
    const char* name = "";
    uint32_t minLength = 0;  // accepted data lengths, inclusive
    uint32_t maxLength = 0;
    AddressKind address = AddressKind::Controller;
    uint8_t minFirmware = 0;  // firmware minor versions (low byte of the version word) that have it
    uint8_t maxFirmware = 0xFF;
    void (*run)(FirmwareCall&) = nullptr;  // null: a configuration change not simulated yet
};

// Short forms for the address column of the handler tables.
inline constexpr AddressKind kCtl = AddressKind::Controller;
inline constexpr AddressKind kAny = AddressKind::Any;

// The channel a channel address word (low half 0xFFFF) names, null when none.
Channel* ChannelAt(Controller& c, uint32_t address);
// The device a device address word names, null when none; `channel` gets its channel.
PhysicalDevice* DeviceAt(Controller& c, uint32_t address, Channel** channel = nullptr);

// Record layouts change with the firmware generation (the parameter record's version word).
enum class Generation : uint8_t { Oldest, Middle, Newest };
inline Generation GenerationOf(const Controller& c) {
    if (c.firmwareVersion == 0x106) return Generation::Oldest;
    if (c.firmwareVersion == 0x107 || c.firmwareVersion == 0x200) return Generation::Middle;
    return Generation::Newest;
}

// The firmware minor version: the low byte of the version word.
inline uint8_t FirmwareMinor(const Controller& c) { return static_cast<uint8_t>(c.firmwareVersion & 0xFF); }

// Runs one firmware call: picks the handler, checks it, runs it. A pending firmware status
// fault for the sub-opcode answers instead.
void DispatchFirmware(FirmwareCall& call);

// The handler for a key, null when the firmware has none.
const FirmwareHandler* FindFirmwareHandler(uint16_t fwClass, uint16_t service, uint32_t subOpcode);

// Handler rows by key (class, service, sub-opcode). Adding a row whose key another row has
// is refused: false, `error` names both rows, and the rows after it are not added.
using FirmwareHandlerIndex = std::unordered_map<uint64_t, const FirmwareHandler*>;
bool IndexFirmwareHandlers(std::span<const FirmwareHandler> rows, FirmwareHandlerIndex& index, std::string& error);
// Every handler table of the firmware, as the registry indexes them.
std::vector<std::span<const FirmwareHandler>> FirmwareHandlerTables();

// The handler tables, one per group of requests.
std::span<const FirmwareHandler> ControllerHandlers();
std::span<const FirmwareHandler> BlockHandlers();
std::span<const FirmwareHandler> ChannelHandlers();
std::span<const FirmwareHandler> ChangeHandlers();
std::span<const FirmwareHandler> DriveHandlers();
std::span<const FirmwareHandler> StatisticsHandlers();
std::span<const FirmwareHandler> ProgressHandlers();
std::span<const FirmwareHandler> DeviceHandlers();
std::span<const FirmwareHandler> EnclosureHandlers();
std::span<const FirmwareHandler> EnclosureWriteHandlers();
std::span<const FirmwareHandler> EnclosureTableHandlers();
std::span<const FirmwareHandler> ReportHandlers();
std::span<const FirmwareHandler> ConfigHandlers();
std::span<const FirmwareHandler> ArrayHandlers();
std::span<const FirmwareHandler> HotPlugHandlers();
std::span<const FirmwareHandler> DeviceOperationHandlers();
std::span<const FirmwareHandler> SettingsHandlers();
std::span<const FirmwareHandler> FlashHandlers();
std::span<const FirmwareHandler> DriveAdminHandlers();
std::span<const FirmwareHandler> RawCommandHandlers();

}  // namespace sim
