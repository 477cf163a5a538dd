#pragma once
// The controller records the description read keeps whole: the information record, the
// board record, the cache settings, the two selector records and the hot plug work area.
// Only the fields the library reads are named.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/byte_record.h"

namespace model {

// Controller information record (84 bytes).
struct ControllerInfoRecord : ByteRecord<84> {
    static constexpr size_t kNameAt = 32;

    uint32_t serialNumber() const { return U32(0); }
    uint32_t processorCode() const { return U32(8); }
    uint32_t memoryBytes() const { return U32(12); }
    uint8_t channelCount() const { return U8(18); }
    uint8_t infoFlag() const { return U8(19); }
    // Compared by its low 24 bits with the build thresholds of the library.
    uint32_t firmwareBuild() const { return U32(24); }
    uint32_t firmwareSuffix() const { return U32(28); }
    std::string_view nameText() const { return Text(kNameAt, kSize - kNameAt); }
};

// Controller board record (237 bytes). Its last byte is preset to 255 before the read and
// stays so when the controller does not fill it.
struct BoardRecord : ByteRecord<237> {
    static constexpr size_t kTextAt = 40;
    static constexpr size_t kStemAt = 220;
    static constexpr size_t kBoardByteAt = 236;

    uint32_t features() const { return U32(20); }
    uint32_t clockRate() const { return U32(36); }  // time base of the statistics
    std::string_view firmwareStem() const { return Text(kStemAt, kBoardByteAt - kStemAt); }
    uint8_t boardByte() const { return U8(kBoardByteAt); }
};

// Cache settings record (72 bytes); byte 4 names the parameter set.
struct CacheSettingsRecord : ByteRecord<72> {
    static constexpr size_t kSetAt = 4;
    uint8_t parameterSet() const { return U8(kSetAt); }
};

using SelectorRecord = ByteRecord<16>;

}  // namespace model
