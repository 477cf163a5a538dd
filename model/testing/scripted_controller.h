#pragma once
// For tests: a controller of canned answers for the shared scripted transport, and the
// transport's names in this namespace.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "access/testing/scripted_transport.h"

namespace model::testing {

using ctrlaccess::testing::Answer;
using ctrlaccess::testing::Direct;
using ctrlaccess::testing::Fail;
using ctrlaccess::testing::Firmware;
using ctrlaccess::testing::KeyOf;
using ctrlaccess::testing::Reply;
using ctrlaccess::testing::ReplyParameter;
using ctrlaccess::testing::RequestKey;
using ctrlaccess::testing::RequestsWith;
using ctrlaccess::testing::SCRIPT_MEMORY_KB;
using ctrlaccess::testing::SCRIPT_PROCESSORS;
using ctrlaccess::testing::SCRIPT_UNANSWERED;
using ctrlaccess::testing::ScriptedController;
using ctrlaccess::testing::ScriptedOpen;
using ctrlaccess::testing::ScriptedRequest;
using ctrlaccess::testing::ScriptedSector;
using ctrlaccess::testing::ScriptedSectors;
using ctrlaccess::testing::ScriptedSystem;
using ctrlaccess::testing::ScriptedTransport;

// The values a working controller answers the description read with.
struct ControllerScript {
    uint16_t driverVersion = 0x0203;
    uint32_t firmwareVersion = 0x0221;
    uint8_t typeCode = 0xFE;
    uint16_t subtype = 0x6120;
    uint16_t pciLocation = 0x0220;
    uint16_t identityWord1 = 0x0001;
    uint16_t identityWord2 = 0x0200;
    uint16_t identityWord3 = 0x0008;
    std::array<uint8_t, 4> capabilities{1, 1, 1, 0x33};  // chaining, RAID-0, RAID-1, RAID flags
    uint8_t infoChannels = 2;
    uint8_t infoFlag = 0;
    uint32_t processorCode = 0;
    uint32_t firmwareBuild = 0x021E0105;
    uint32_t firmwareSuffix = 0x1A;
    std::string name = "RC-2000";
    std::optional<uint8_t> describedChannels = 2;  // none: the description request fails
    uint8_t describedKind = 2;                     // channel kind in the description entries
    uint32_t cacheOn = 1;
    uint32_t delayedWrite = 0;
};

// A channel's address in the scripted description.
constexpr uint32_t ScriptedChannelAddress(uint8_t channel) { return 0x00300000u + 0x10000u * channel; }

ScriptedController BuildController(const ControllerScript& script = {});

}  // namespace model::testing
