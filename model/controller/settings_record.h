#pragma once
// The records the controller commands and settings exchange with their callers: the
// consoles' 54-byte view of the settings, the fault bus options and states, the free id
// map of a channel and the flash access record.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/byte_record.h"
#include "model/controller/channel_record.h"

namespace model {

// Termination of a channel as the settings record gives it.
inline constexpr uint8_t TERMINATION_OFF = 0;
inline constexpr uint8_t TERMINATION_ON = 1;
inline constexpr uint8_t TERMINATION_UNKNOWN = 2;  // the controller marks the setting as not valid

// SettingsRecord: three bytes a channel (own id, termination valid, termination), then the
// BIOS settings and both option lists.
struct SettingsRecord : ByteRecord<54> {
    static constexpr size_t kMaxOptions = 15;
    static constexpr size_t kChannels = CONTROLLER_CHANNELS;

    uint8_t ownId(size_t ch) const { return ch < kChannels ? U8(3 * ch) : 0; }
    uint8_t terminationValid(size_t ch) const { return ch < kChannels ? U8(3 * ch + 1) : 0; }
    uint8_t termination(size_t ch) const { return ch < kChannels ? U8(3 * ch + 2) : 0; }
    void setOwnId(size_t ch, uint8_t v) {
        if (ch < kChannels) SetU8(3 * ch, v);
    }
    void setTerminationValid(size_t ch, uint8_t v) {
        if (ch < kChannels) SetU8(3 * ch + 1, v);
    }
    void setTermination(size_t ch, uint8_t v) {
        if (ch < kChannels) SetU8(3 * ch + 2, v);
    }

    uint8_t biosMode() const { return U8(18); }
    uint8_t biosWarningLevel() const { return U8(19); }
    uint8_t biosDrives() const { return U8(20); }
    uint8_t memoryTest() const { return U8(21); }
    uint8_t optionCount() const { return U8(22); }
    uint8_t options(size_t i) const { return i < kMaxOptions ? U8(23 + i) : 0; }
    uint8_t option2Count() const { return U8(38); }
    uint8_t options2(size_t i) const { return i < kMaxOptions ? U8(39 + i) : 0; }
    void setBiosMode(uint8_t v) { SetU8(18, v); }
    void setBiosWarningLevel(uint8_t v) { SetU8(19, v); }
    void setBiosDrives(uint8_t v) { SetU8(20, v); }
    void setMemoryTest(uint8_t v) { SetU8(21, v); }
    void setOptionCount(uint8_t v) { SetU8(22, v); }
    void setOption(size_t i, uint8_t v) {
        if (i < kMaxOptions) SetU8(23 + i, v);
    }
    void setOption2Count(uint8_t v) { SetU8(38, v); }
    void setOption2(size_t i, uint8_t v) {
        if (i < kMaxOptions) SetU8(39 + i, v);
    }
};

// SetFaultBusSettings: three option bytes and one flag a channel.
struct FaultBusOptions {
    std::array<uint8_t, 3> options{};
    std::array<bool, CONTROLLER_CHANNELS> channels{};
};

// ReadFaultBusStates: the channel asked for, four words of the answer and sixteen states
// (1 on, 2 slow, 3 fast blinking, 0 off, or the controller's word when it is none of
// the patterns).
struct FaultBusStates {
    uint8_t channel = 0;
    std::array<uint32_t, 4> words{};
    std::array<uint16_t, 16> states{};

    // Word 0: byte 1 nonzero while the fault bus is on, byte 2 while its shelf is sound; word
    // 1 counts the swaps.
    bool busOn() const { return (words[0] >> 8 & 0xFF) != 0; }
    bool shelfSound() const { return (words[0] >> 16 & 0xFF) != 0; }
    uint32_t swapCount() const { return words[1]; }
};

// GetFreeIds: byte 0 the channel, byte 1 the id count, byte 2 the ids examined (at most
// 128), a 16-byte bitmap of free ids from byte 4 (bit n of byte n / 8).
struct FreeIdRecord : ByteRecord<20> {
    static constexpr size_t kMapAt = 4;
    static constexpr size_t kMaxIds = 128;

    uint8_t channel() const { return U8(0); }
    uint8_t idCount() const { return U8(1); }
    uint8_t examined() const { return U8(2); }
    void setChannel(uint8_t v) { SetU8(0, v); }
    void setIdCount(uint8_t v) { SetU8(1, v); }
    void setExamined(uint8_t v) { SetU8(2, v); }
    bool IsFree(size_t id) const { return id < kMaxIds && (U8(kMapAt + id / 8) >> (id % 8) & 1) != 0; }
    void SetFree(size_t id, bool free) {
        if (id >= kMaxIds) return;
        const auto bit = static_cast<uint8_t>(1u << (id % 8));
        const uint8_t b = U8(kMapAt + id / 8);
        SetU8(kMapAt + id / 8, free ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit));
    }
};

// The 44-byte record of the flash access requests: u32 length 44, u32 1, the driver word,
// the flash handle; the rest zero.

}  // namespace model
