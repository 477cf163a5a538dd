/*
 * Routes each firmware request to the one handler function that answers it. The handler tables are
 * joined on first use into a shared index keyed by class, service and sub-opcode. A dispatch first
 * lets a planted status fault answer in the handler's place, then looks up the row and checks
 * firmware version, data length and address against it before running it. The address lookups here
 * serve both that check and the handlers themselves.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "simulator/firmware/firmware.h"

namespace sim {
namespace {

// Class fills bits 48 to 63, service 32 to 47, sub-opcode the low 32, so two keys are equal only
// when all three parts are. Class 3, service 2, sub-opcode 0 gives 0x0003000200000000.
uint64_t HandlerKey(uint16_t fwClass, uint16_t service, uint32_t subOpcode) {
    return (static_cast<uint64_t>(fwClass) << 48) | (static_cast<uint64_t>(service) << 32) | subOpcode;
}

// Every table of handlers the firmware has.
constexpr std::span<const FirmwareHandler> (*kTables[])() = {
    ControllerHandlers,      ChannelHandlers,  ChangeHandlers, DriveHandlers,      BlockHandlers,
    StatisticsHandlers,      ProgressHandlers, DeviceHandlers, EnclosureHandlers,  EnclosureWriteHandlers,
    EnclosureTableHandlers,  ReportHandlers,   ConfigHandlers, ArrayHandlers,      HotPlugHandlers,
    DeviceOperationHandlers, SettingsHandlers, FlashHandlers,  DriveAdminHandlers, RawCommandHandlers,
};

// A second row for a request is a fault of the tables, never a silent choice of one of them:
// every driver call fails, saying which rows collide.
const FirmwareHandlerIndex& Registry() {
    // Built once, on the first lookup. A throw leaves the static uninitialised, so the next lookup
    // builds again and throws again.
    static const FirmwareHandlerIndex map = [] {
        FirmwareHandlerIndex m;
        std::string error;
        for (auto table : FirmwareHandlerTables())
            if (!IndexFirmwareHandlers(table, m, error)) throw std::logic_error("firmware handler tables: " + error);
        return m;
    }();
    return map;
}

// Handlers rely on this check: the device statistics read uses the result of ChannelAt without a
// null test, because its row asks for a channel address.
bool AddressFits(const FirmwareHandler& h, Controller& c, uint32_t address) {
    switch (h.address) {
        case AddressKind::Any: return true;
        case AddressKind::Controller: return address == 0xFFFF;
        case AddressKind::ControllerWide: return address == 0x2FFFF;
        case AddressKind::Channel: return ChannelAt(c, address) != nullptr;
        case AddressKind::Device: return DeviceAt(c, address) != nullptr;
        case AddressKind::ChannelOrDevice: return ChannelAt(c, address) || DeviceAt(c, address);
    }
    return false;
}

// The first entry that matches sub-opcode and controller decides alone; a negative controller
// number matches any controller. With skip 2 and count 1, two requests pass, the third fails and
// the entry goes. A skipped request also sets changed, since the skip count is machine state.
bool TakeStatusFault(FirmwareCall& call) {
    auto& faults = call.machine.firmwareFaults;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->subOpcode != call.subOpcode) continue;
        if (it->controller >= 0 && it->controller != call.controller.number) continue;
        call.changed = true;
        if (it->skip > 0) {
            --it->skip;  // this one passes; the fault waits for a later equal request
            return false;
        }
        call.Fail(it->status, it->info);
        if (--it->count == 0) faults.erase(it);
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::span<const FirmwareHandler>> FirmwareHandlerTables() {
    std::vector<std::span<const FirmwareHandler>> tables;
    for (auto table : kTables) tables.push_back(table());
    return tables;
}

// The index keeps pointers into the rows, so their storage must outlive it. On a duplicate key the
// earlier row stays, and rows added before the collision remain in the index.
bool IndexFirmwareHandlers(std::span<const FirmwareHandler> rows, FirmwareHandlerIndex& index, std::string& error) {
    for (const FirmwareHandler& h : rows) {
        auto [at, added] = index.emplace(HandlerKey(h.fwClass, h.service, h.subOpcode), &h);
        if (added) continue;
        error = "'" + std::string(h.name) + "' has the key of '" + at->second->name + "' (class " +
                std::to_string(h.fwClass) + ", service " + std::to_string(h.service) + ", sub-opcode " +
                std::to_string(h.subOpcode) + ")";
        return false;
    }
    return true;
}

// The low half must be 0xFFFF and the high half is the channel's own address: 0x2FFFF finds the
// channel at 0x20000.
Channel* ChannelAt(Controller& c, uint32_t address) {
    if ((address & 0xFFFF) != 0xFFFF) return nullptr;
    for (Channel& ch : c.channels)
        if (ch.address == (address & 0xFFFF0000u)) return &ch;
    return nullptr;
}

// The low half is the device's entry on the channel, so 0x20003 is entry 3 at 0x20000; 0xFFFF is
// reserved for the channel itself. The channel output is written only on a match.
PhysicalDevice* DeviceAt(Controller& c, uint32_t address, Channel** channel) {
    if ((address & 0xFFFF) == 0xFFFF) return nullptr;
    for (Channel& ch : c.channels) {
        if (ch.address != (address & 0xFFFF0000u)) continue;
        for (PhysicalDevice& d : ch.devices) {
            if (d.entry == (address & 0xFFFF)) {
                if (channel) *channel = &ch;
                return &d;
            }
        }
    }
    return nullptr;
}

const FirmwareHandler* FindFirmwareHandler(uint16_t fwClass, uint16_t service, uint32_t subOpcode) {
    const auto& map = Registry();
    auto it = map.find(HandlerKey(fwClass, service, subOpcode));
    return it == map.end() ? nullptr : it->second;
}

void DispatchFirmware(FirmwareCall& call) {
    // Cleared first, so a handler that succeeds has no status to set.
    call.status = FW_SUCCESS;
    call.info = 0;
    if (call.fwClass == CLASS_FIRMWARE && call.service == SVC_FIRMWARE_REQUEST && TakeStatusFault(call)) return;

    const FirmwareHandler* h = FindFirmwareHandler(call.fwClass, call.service, call.subOpcode);
    const auto& lacks = call.controller.lacks;
    if (call.fwClass == CLASS_FIRMWARE && call.service == SVC_FIRMWARE_REQUEST &&
        std::find(lacks.begin(), lacks.end(), call.subOpcode) != lacks.end())
        h = nullptr;  // an older series: this firmware never had the request
    if (!h) {
        // Service 5 names its request by sub-opcode; the other services by the service.
        bool bySubOpcode = call.fwClass == CLASS_FIRMWARE && call.service == SVC_FIRMWARE_REQUEST;
        return call.Fail(FW_UNKNOWN_OPERATION, bySubOpcode ? call.subOpcode : call.service);
    }
    // Only the low byte is compared: version 0x0219 counts as 25. The failure reports the whole
    // version.
    uint8_t minor = static_cast<uint8_t>(call.controller.firmwareVersion & 0xFF);
    if (minor < h->minFirmware || minor > h->maxFirmware)
        return call.Fail(FW_NOT_INSTALLED, call.controller.firmwareVersion);
    uint32_t length = static_cast<uint32_t>(call.data.size());
    // Handlers read fixed offsets of the data without checking its size, so this must come before
    // the run.
    if (length < h->minLength || length > h->maxLength) return call.Fail(FW_ILLEGAL_OPERATION, length);
    if (!AddressFits(*h, call.controller, call.address)) return call.Fail(FW_UNKNOWN_DEVICE, call.address);
    if (!h->run) return call.Fail(FW_LOGICAL_FAILURE, call.subOpcode);
    h->run(call);
}

}  // namespace sim
