#pragma once
// ControllerDescription: every field of a controller that its description read fills. A
// CController derives from it, so callers read the fields as controller members; a refresh
// fills a private copy and swaps it in whole (see CThreadPool::RefreshAndSwap).

#include <array>
#include <cstdint>

#include "access/result_code.h"
#include "model/controller/channel_record.h"
#include "model/controller/controller_records.h"
#include "model/controller/library_field.h"
#include "model/controller/settings_block.h"
#include "model/fixed_text.h"

namespace model {

// The bits of raidFlags (the fourth capability byte): the levels the firmware builds beyond
// chaining, RAID-0 over disks and RAID-1.
inline constexpr uint8_t RAID_FLAG_RAID0 = 0x01;  // RAID-0 over array drives (array stripes)
inline constexpr uint8_t RAID_FLAG_RAID10 = 0x02;
inline constexpr uint8_t RAID_FLAG_RAID4 = 0x10;
inline constexpr uint8_t RAID_FLAG_RAID5 = 0x20;
inline constexpr uint8_t RAID_FLAGS_RAID45 = RAID_FLAG_RAID4 | RAID_FLAG_RAID5;
inline constexpr uint8_t RAID_FLAGS_ALL = RAID_FLAG_RAID0 | RAID_FLAG_RAID10 | RAID_FLAGS_RAID45;

struct ControllerDescription {
    // The last result of an operation on the controller; swapped in together with the
    // fields the description read left behind.
    ctrlaccess::ResultCode status = 0;

    // Exchanged with the controller during the read (sent as 0).
    uint32_t driverWord = 0;

    // Identity and capabilities.
    uint8_t typeCode = 0;
    uint16_t subtype = 0;  // type 254: high byte 0x61 or 0x62, bits 4-6 the firmware family
    uint16_t identityWord1 = 0;
    uint16_t identityWord2 = 0;
    uint8_t raidFlags = 0;  // RAID_FLAG_* bits
    uint8_t raid1 = 0;
    uint8_t raid0 = 0;
    uint8_t chaining = 0;
    int32_t channelCount = 0;  // at most CONTROLLER_CHANNELS
    uint32_t targetLimit = 16;

    // Versions: major in the high byte, minor (x.NN) in the low byte.
    uint16_t firmwareVersion = 0;
    uint16_t driverVersion = 0;
    uint32_t driverDate = 0;
    uint16_t identityWord3 = 0;
    uint16_t pciLocation = 0;  // bus in the high byte, device in bits 3-7 of the low byte

    FixedText<16> pciText{};  // "[PCI bus/device]" for PCI controllers
    FixedText<16> name{};
    FixedText<16> firmwareText{};  // "2.30.05-R01A"
    FixedText<18> driverText{};

    ControllerInfoRecord info;
    uint32_t parameterWord = 0;  // first word of the parameter record (the version word)
    uint32_t cacheOn = 0;
    uint32_t delayedWrite = 0;
    BoardRecord board;
    int32_t enclosureCount = 0;
    int32_t enclosureWord = 0;
    SettingsBlock settings;
    SelectorRecord sel1Record;
    SelectorRecord sel2Record;
    SettingsBlock savedSettings;
    std::array<ChannelRecord, CONTROLLER_CHANNELS> channels{};
    uint16_t channelWord = 0;
    CacheSettingsRecord cacheSettings;
    uint32_t optionWord = 0;  // 0 when the controller has no option record
    uint8_t optionFlags = 0;  // bit 0: non-build mode on
};

}  // namespace model
