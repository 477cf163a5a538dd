#pragma once
// ChannelRecord: what the controller object keeps of one of its (at most six) channels.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/fixed_text.h"

namespace model {

inline constexpr size_t CONTROLLER_CHANNELS = 6;

inline constexpr uint8_t CHANNEL_KIND_SCSI = 2;
inline constexpr uint8_t CHANNEL_KIND_FIBRE = 3;

inline constexpr uint32_t CHANNEL_DEFAULT_ADDRESS = 0x20000;
inline constexpr uint16_t CHANNEL_DEFAULT_PORT_WORD = 0x806F;

struct ChannelRecord {
    static constexpr size_t kInfoSize = 20;
    static constexpr size_t kFcInfoSize = 138;
    static constexpr size_t kFcLinkSize = 40;

    // 1 when the channel's entry of the device count list has its last byte 0.
    uint8_t channelFlag = 0;
    // The channel information answer (record bytes 1 to 20): byte 0 the channel index sent,
    // then the channel's description: its I/O chip, bus type, connectors and terminators.
    // 255 in any of them: the channel does not report it.
    std::array<uint8_t, kInfoSize> channelInfo{};
    // These four come from the controller's channel description when it has one.
    uint32_t address = 0;
    uint8_t kind = 0;  // CHANNEL_KIND_SCSI or CHANNEL_KIND_FIBRE
    uint8_t port = 0;
    uint16_t portWord = 0;
    FixedText<16> label{};  // "SCSI-A", "FCAL-B", ...
    // Fibre Channel channels only; every byte 0xFF when the request failed.
    std::array<uint8_t, kFcInfoSize> fcInfo{};
    std::array<uint8_t, kFcLinkSize> fcLink{};

    // Offsets within `channelInfo` (the record's byte offset less one).
    static constexpr size_t kChipCodeAt = 1;  // I/O chip code; the bus type code of the disk screens
    static constexpr size_t kChipRevisionAt = 2;
    static constexpr size_t kBusTypeAt = 3;       // 0 single-ended, else LVDS
    static constexpr size_t kConnectorsAt = 4;    // internal 68 pin, internal 50 pin, external 68 pin, external 50 pin
    static constexpr size_t kTerminationAt = 12;  // narrow, wide
    static constexpr size_t kConnectorCount = 4;

    uint8_t chipCode() const { return channelInfo[kChipCodeAt]; }
    uint8_t chipRevision() const { return channelInfo[kChipRevisionAt]; }
    uint8_t busType() const { return channelInfo[kBusTypeAt]; }
    // Connector k (0 to 3): 1 connected, 0 not, 255 absent.
    uint8_t connector(size_t k) const { return k < kConnectorCount ? channelInfo[kConnectorsAt + k] : 255; }
    // Terminators: nonzero active, 0 inactive, 255 not reported.
    uint8_t narrowTermination() const { return channelInfo[kTerminationAt]; }
    uint8_t wideTermination() const { return channelInfo[kTerminationAt + 1]; }

    bool operator==(const ChannelRecord&) const = default;

    // Offsets within `fcInfo`.
    static constexpr size_t kFcLinkSpeedsAt = 4;  // u16 speeds in MBaud, up to kFcLinkSpeedCount, 0 ends
    static constexpr size_t kFcLinkSpeedCount = 8;
    static constexpr size_t kFcMediaTypesAt = 20;  // kFcMediaTypeCount u16 media type words, 0 for none
    static constexpr size_t kFcMediaTypeCount = 2;
    static constexpr size_t kFcChipNameAt = 36;  // kFcNameLength characters
    static constexpr size_t kFcChipRevisionAt = 68;
    static constexpr size_t kFcProcessorNameAt = 70;  // kFcNameLength characters
    static constexpr size_t kFcProcessorRevisionAt = 102;
    static constexpr size_t kFcNameLength = 32;
    static constexpr size_t kFcWorldWideNameHighAt = 104;
    static constexpr size_t kFcWorldWideNameLowAt = 108;
    static constexpr size_t kFcAnsiHighestAt = 112;  // version times ten
    static constexpr size_t kFcAnsiLowestAt = 113;
    static constexpr size_t kFcTopologiesAt = 114;  // kFcTopologyCount bytes
    static constexpr size_t kFcTopologyCount = 4;
    static constexpr size_t kFcProtocolsAt = 118;  // kFcProtocolCount bytes
    static constexpr size_t kFcProtocolCount = 8;
    static constexpr size_t kFcFrameSizeMinAt = 126;
    static constexpr size_t kFcFrameSizeMaxAt = 128;
    static constexpr size_t kFcServiceClassesAt = 130;  // kFcServiceClassCount bytes
    static constexpr size_t kFcServiceClassCount = 8;
    // Offsets within `fcLink` (u32 each).
    static constexpr size_t kFcLinkTopologyAt = 4;
    static constexpr size_t kFcLinkAddressAt = 8;
    static constexpr size_t kFcLinkSpeedAt = 12;
    static constexpr size_t kFcLinkStatusAt = 16;
};

}  // namespace model
