#pragma once
// SettingsBlock: the controller settings in the controller's own 380-byte format. The
// library names the bytes below; all others are kept and written back unchanged.

#include <cstddef>
#include <cstdint>

#include "model/byte_record.h"

namespace model {

struct SettingsBlock : ByteRecord<380> {
    static constexpr uint32_t kLength = 380;
    static constexpr size_t kMaxOptions = 15;
    static constexpr size_t kChannels = 6;

    uint32_t settingsLength() const { return U32(0); }
    void setSettingsLength(uint32_t v) { SetU32(0, v); }
    // -1 before a read; the controller's version word after it.
    uint32_t settingsVersion() const { return U32(4); }
    void setSettingsVersion(uint32_t v) { SetU32(4, v); }

    uint8_t biosMode() const { return U8(12); }          // 0 removed, 1 enabled, else disabled
    uint8_t biosWarningLevel() const { return U8(14); }  // 0 all messages, 1 fatal errors only
    uint8_t biosDrives() const { return U8(15); }
    // Bits 0-6 the controller's own id, bit 7 termination on.
    uint8_t channelOwnId(size_t channel) const { return channel < kChannels ? U8(16 + channel) : 0; }
    uint8_t channelTerminationValid(size_t channel) const {
        return channel < kChannels ? U8(36 + channel) : 0;
    }
    uint8_t memoryTest() const { return U8(100); }
    uint8_t optionCount() const { return U8(101); }
    uint8_t options(size_t i) const { return i < kMaxOptions ? U8(102 + i) : 0; }
    uint32_t clusterChannels() const { return U32(344); }
    // Sent only to firmware builds from 0x1C0000.
    uint8_t option2Count() const { return U8(364); }
    void setOption2Count(uint8_t v) { SetU8(364, v); }
    uint8_t options2(size_t i) const { return i < kMaxOptions ? U8(365 + i) : 0; }
};

}  // namespace model
