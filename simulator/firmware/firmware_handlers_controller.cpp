// Requests on the controller itself: identity and capability records, parameters,
// settings and cache records, options, alarm.
#include <algorithm>
#include <cstring>

#include "simulator/firmware/firmware.h"
#include "simulator/le_bytes.h"
#include "simulator/record_layouts.h"

namespace sim {
namespace {

// 4 bytes: chaining, RAID-0, RAID-1 and the RAID capability byte.
void ReadCapabilities(FirmwareCall& c) {
    using namespace capabilities;
    Put8(c.data, ChainingAt, c.controller.chaining);
    Put8(c.data, Raid0At, c.controller.raid0);
    Put8(c.data, Raid1At, c.controller.raid1);
    Put8(c.data, RaidFlagsAt, c.controller.raidFlags);
}

void ReadAlarmState(FirmwareCall& c) { Put8(c.data, alarm_state::StateAt, c.controller.alarmState); }

void SetAlarmState(FirmwareCall& c) {
    uint8_t v = Get8(c.data, alarm_state::StateAt);
    if (v != c.controller.alarmState) {
        c.controller.alarmState = v;
        c.changed = true;
    }
}

// 36 bytes: the firmware version word (the record's first word, which a write sends back
// as its parameter word), cache on, delayed write: the same places the 12-byte write
// fills, so a read after a write shows what was written.
void ReadParameterBlock(FirmwareCall& c) {
    Zero(c.data);
    Put32(c.data, parameter_block::VersionAt, c.controller.firmwareVersion);
    Put32(c.data, parameter_block::CacheOnAt, c.controller.cacheOn);
    Put32(c.data, parameter_block::DelayedWriteAt, c.controller.delayedWrite);
}

// 12 bytes: the parameter word, cache on, delayed write.
void WriteParameterBlock(FirmwareCall& c) {
    Controller& k = c.controller;
    k.parameterWord = Get32(c.data, parameter_block::ParameterWordAt);
    k.cacheOn = Get32(c.data, parameter_block::CacheOnAt);
    k.delayedWrite = Get32(c.data, parameter_block::DelayedWriteAt);
    c.changed = true;
}

// The 84-byte information record.
void ReadInfo(FirmwareCall& c) {
    const Controller& k = c.controller;
    Zero(c.data);
    namespace at = info_record;
    Put32(c.data, at::SerialNumberAt, k.serialNumber);
    Put32(c.data, at::ProcessorCodeAt, k.processorCode);
    Put32(c.data, at::MemoryBytesAt, k.memoryBytes);
    Put8(c.data, at::ChannelCountAt, static_cast<uint8_t>(k.channels.size()));
    Put8(c.data, at::InfoFlagAt, k.infoFlag);
    Put32(c.data, at::FirmwareBuildAt, k.firmwareBuild);
    Put32(c.data, at::FirmwareSuffixAt, k.firmwareSuffix);
    PutText(c.data, at::NameAt, at::NameBytes, k.name);
    Put8(c.data, at::MemoryBanksAt, k.ramBanks);
    Put8(c.data, at::ModulesAt, k.modules);
    // The controller has a fault bus (on some channel).
    bool faultBus = false;
    for (const Channel& ch : k.channels) faultBus = faultBus || ch.faultBus;
    Put8(c.data, at::FaultBusAt, faultBus ? 1 : 0);
    Put8(c.data, at::HardwareLevelValidAt, k.hardwareLevel ? 1 : 0);
    Put8(c.data, at::HardwareLevelAt, k.hardwareLevel);
}

// The serial presence bytes of a 64 MB PC100 SDRAM module with ECC, as the board reports
// them (board record bytes 116 to 179).
constexpr uint8_t kSdramParameters[64] = {0x80, 0x08, 0x04, 0x0C, 0x09, 0x01, 0x48, 0x00, 0x01, 0xA0, 0x60, 0x02, 0x80,
                                          0x08, 0x08, 0x01, 0x8F, 0x04, 0x06, 0x01, 0x01, 0x00, 0x0E, 0xA0, 0x60, 0x00,
                                          0x00, 0x14, 0x0F, 0x14, 0x32, 0x10, 0x20, 0x10, 0x20, 0x10, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0xB4};

// Board bytes 180-183: a set byte for the 64-bit memory bus, primary and secondary PCI
// bus, and for ACPI; 188 and 189 the PCI speeds (0 33 MHz, 1 66 MHz, 2 unknown); 190 set
// when 191 holds a battery state; from 192 the battery backed DIMM's text (up to the
// firmware word at 216).
void PutBoardBus(std::span<uint8_t> r, const Controller& k) {
    namespace at = board_record;
    for (size_t i = 0; i < k.busBits.size(); ++i) Put8(r, at::BusWidthsAt + i, k.busBits[i] == 64 ? 1 : 0);
    Put8(r, at::AcpiAt, k.acpi ? 1 : 0);
    for (size_t i = 0; i < k.pciMhz.size(); ++i)
        Put8(r, at::PciSpeedsAt + i, k.pciMhz[i] == 33 ? 0 : k.pciMhz[i] == 66 ? 1 : 2);
    Put8(r, at::BatteryPresentAt, k.batteryState != 0 ? 1 : 0);
    Put8(r, at::BatteryStateAt, k.batteryState);
    PutText(r, at::BatteryDimmAt, BatteryTextBytes, k.batteryDimm);
}

// The 237-byte board record; the caller presets its last byte, which the firmware fills.
// Byte 4 bit 0: the controller serves enclosures.
void ReadBoard(FirmwareCall& c) {
    const Controller& k = c.controller;
    Zero(c.data);
    namespace at = board_record;
    Put8(c.data, at::EnclosuresAt, k.enclosures.empty() && k.plainEnclosures.empty() ? 0 : 1);
    Put32(c.data, at::FeaturesAt, k.features);
    Put32(c.data, at::ClockRateAt, k.clockRate);
    Put8(c.data, at::MemoryTypeAt, k.ramType);
    Put8(c.data, at::MemoryCheckAt, k.ramCheck);
    Put8(c.data, at::MemorySpeedAt, k.ramSpeed);
    Put32(c.data, at::BoardId1At, k.boardId1);
    Put32(c.data, at::BoardId2At, k.boardId2);
    Put32(c.data, at::BaseFlashKbAt, k.baseFlashKb);
    if (k.ramType == at::MemoryTypeSdram)
        for (size_t i = 0; i < sizeof kSdramParameters; ++i)
            Put8(c.data, at::SdramParametersAt + i, kSdramParameters[i]);
    Put32(c.data, at::ExtensionFlashKbAt, k.flash.extensionKb);
    PutText(c.data, at::TextAt, at::TextBytes, k.boardText);
    PutText(c.data, at::StemAt, at::StemBytes, k.firmwareStem);
    Put8(c.data, at::BoardByteAt, k.flash.boardRow);  // filled (not the caller's 255): the flag table row
    // One byte a channel: the channel has a fault bus.
    for (size_t ch = 0; ch < k.channels.size() && ch < MaxChannels; ++ch)
        Put8(c.data, at::FaultBusAt + ch, k.channels[ch].faultBus ? 1 : 0);
    PutBoardBus(c.data, k);
}

// Records kept whole as they were written (settings blocks). Before the first write the firmware answers a
// block with its length and version words set.
void ReadBlob(FirmwareCall& c, const std::vector<uint8_t>& blob, uint32_t version) {
    if (!blob.empty()) {
        std::copy(blob.begin(), blob.end(), c.data.begin());
        return;
    }
    Zero(c.data);
    Put32(c.data, settings_block::LengthAt, static_cast<uint32_t>(c.data.size()));
    Put32(c.data, settings_block::VersionAt, version);
}

void WriteBlob(FirmwareCall& c, std::vector<uint8_t>& blob) {
    blob.assign(c.data.begin(), c.data.end());
    c.changed = true;
}

// A block never written carries what a controller leaves its factory with: the BIOS enabled
// and the ids the channels run with (termination automatic).
void ReadSettingsBlock(FirmwareCall& c, const std::vector<uint8_t>& blob) {
    ReadBlob(c, blob, 0x50001);
    if (!blob.empty()) return;
    namespace at = settings_block;
    Put8(c.data, at::BiosModeAt, at::BiosEnabled);
    const Controller& k = c.controller;
    for (size_t ch = 0; ch < k.channels.size() && ch < MaxChannels; ++ch)
        Put8(c.data, at::OwnIdAt + ch, static_cast<uint8_t>(k.channels[ch].ownId & at::OwnIdMask));
}

void ReadSettings(FirmwareCall& c) { ReadSettingsBlock(c, c.controller.settings); }
void ReadSavedSettings(FirmwareCall& c) { ReadSettingsBlock(c, c.controller.savedSettings); }

void WriteSettings(FirmwareCall& c) { WriteBlob(c, c.controller.settings); }
// Requests whose answer carries nothing this controller has: zeros.
void ReadZeros(FirmwareCall& c) { Zero(c.data); }
void AcceptIgnored(FirmwareCall&) {}

// 10-byte option record: byte 8 0 reads, 1 sets the option value in byte 9. Either way the
// answer carries the option word at 0 and the option flags in byte 9, where a set puts them.
void ControllerOption(FirmwareCall& c) {
    Controller& k = c.controller;
    using namespace option_record;
    uint8_t mode = Get8(c.data, ModeAt);
    if (mode == 1) {
        uint8_t v = Get8(c.data, ValueAt);
        if (v > 1) return c.Fail(FW_COMMON_ERROR, v);
        k.optionFlags = static_cast<uint8_t>((k.optionFlags & ~1u) | v);
        c.changed = true;
    } else if (mode != 0) {
        return c.Fail(FW_COMMON_ERROR, mode);
    }
    Put32(c.data, WordAt, k.optionWord);
    Put8(c.data, FlagsAt, k.optionFlags);
}

// 16 bytes a selector (u32 at 0, kept): selector 1 the main flash area (size, base) and
// whether there is a second store, selector 2 the serial number and the second area's base.
void ReadSelectorRecord(FirmwareCall& c) {
    const Controller& k = c.controller;
    using namespace selector_record;
    uint32_t selector = Get32(c.data, SelectorAt);
    if (selector != 1 && selector != 2) return c.Fail(FW_COMMON_ERROR, selector);
    Zero(c.data, MainSizeAt);
    if (selector == 1) {
        Put32(c.data, MainSizeAt, k.flash.mainSize);
        Put32(c.data, MainBaseAt, k.flash.mainBase);
        Put32(c.data, SecondStoreAt, k.flash.secondStoreWord);
    } else {
        Put32(c.data, SerialNumberAt, k.serialNumber);
        Put32(c.data, SecondBaseAt, k.flash.secondBase);
    }
}

// u32 selector 0x30000 (in), u32 number of enclosures without processor, u32 the slots of
// each (0 when there are none).
void ReadEnclosureCount(FirmwareCall& c) {
    using namespace enclosure_count;
    uint32_t selector = Get32(c.data, SelectorAt);
    if (selector != EnclosureSelector) return c.Fail(FW_COMMON_ERROR, selector);
    const auto& plain = c.controller.plainEnclosures;
    Zero(c.data, CountAt);
    Put32(c.data, CountAt, static_cast<uint32_t>(plain.size()));
    Put32(c.data, SlotsAt, plain.empty() ? 0 : plain.front().slots);
}

// Data for the configuration report: u32 the bytes the firmware filled, then a text line.

constexpr FirmwareHandler kControllerHandlers[] = {
    {.subOpcode = 0x4,
     .name = "read parameter block",
     .minLength = 36,
     .maxLength = 36,
     .address = kCtl,
     .run = ReadParameterBlock},
    {.subOpcode = 0x5,
     .name = "write parameter block",
     .minLength = 12,
     .maxLength = 12,
     .address = kCtl,
     .run = WriteParameterBlock},
    {.subOpcode = 0x15,
     .name = "read capabilities",
     .minLength = 4,
     .maxLength = 4,
     .address = kCtl,
     .run = ReadCapabilities},
    {.subOpcode = 0x16,
     .name = "read alarm state",
     .minLength = 1,
     .maxLength = 1,
     .address = kCtl,
     .run = ReadAlarmState},
    {.subOpcode = 0x17,
     .name = "set alarm state",
     .minLength = 1,
     .maxLength = 1,
     .address = kCtl,
     .run = SetAlarmState},
    {.subOpcode = 0x28,
     .name = "read information record",
     .minLength = 84,
     .maxLength = 84,
     .address = kCtl,
     .run = ReadInfo},
    {.subOpcode = 0x29,
     .name = "read settings",
     .minLength = 380,
     .maxLength = 380,
     .address = kCtl,
     .run = ReadSettings},
    {.subOpcode = 0x2A,
     .name = "read saved settings",
     .minLength = 380,
     .maxLength = 380,
     .address = kCtl,
     .run = ReadSavedSettings},
    {.subOpcode = 0x2B,
     .name = "write settings",
     .minLength = 380,
     .maxLength = 380,
     .address = kCtl,
     .run = WriteSettings},
    {.subOpcode = 0x34,
     .name = "read cache limits",
     .minLength = 16,
     .maxLength = 16,
     .address = kCtl,
     .run = ReadZeros},
    {.subOpcode = 0x4E,
     .name = "read selector record",
     .minLength = 16,
     .maxLength = 16,
     .address = kCtl,
     .run = ReadSelectorRecord},
    {.subOpcode = 0x5F,
     .name = "read board record",
     .minLength = 237,
     .maxLength = 237,
     .address = kCtl,
     .run = ReadBoard},
    {.subOpcode = 0x6E,
     .name = "controller option",
     .minLength = 10,
     .maxLength = 10,
     .address = kCtl,
     .run = ControllerOption},
    {.subOpcode = 0x20023,
     .name = "read enclosure count",
     .minLength = 12,
     .maxLength = 12,
     .address = kCtl,
     .run = ReadEnclosureCount},
    {.subOpcode = 0x2000002F,
     .name = "write driver word",
     .minLength = 4,
     .maxLength = 4,
     .address = AddressKind::ControllerWide,
     .run = AcceptIgnored},
};

}  // namespace

std::span<const FirmwareHandler> ControllerHandlers() { return kControllerHandlers; }

}  // namespace sim
