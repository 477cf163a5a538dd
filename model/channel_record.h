#pragma once
// ChannelRecord: what the controller object keeps of one of its (at most six) channels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
    // The channel information answer: byte 0 the channel index sent, the description text
    // from byte 1.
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

    std::string_view description() const {
        const auto* text = reinterpret_cast<const char*>(channelInfo.data() + 1);
        size_t n = 0;
        while (n < kInfoSize - 1 && text[n] != '\0') ++n;
        return std::string_view(text, n);
    }

    bool operator==(const ChannelRecord&) const = default;
};

}  // namespace model
