#pragma once
// Which sections of an image a controller takes: one flag per section id, chosen by the
// controller's board byte or, when the board does not say, by its family.

#include <array>
#include <cstdint>

#include "model/firmware/firmware_image.h"

namespace model {

// Low bits of a section flag.
inline constexpr uint8_t SECTION_KEEP = 0;      // keep the controller's copy: read back, written back
inline constexpr uint8_t SECTION_REQUIRED = 1;  // must come from the file
inline constexpr uint8_t SECTION_SKIP = 2;      // not downloaded (also: already handled)
inline constexpr uint8_t SECTION_OPTIONAL = 3;  // downloaded when the file has it
// High bit: may be placed in the second flash area.
inline constexpr uint8_t SECTION_SECOND_AREA = 0x80;

using SectionFlags = std::array<uint8_t, FIRMWARE_SECTION_IDS>;

inline constexpr uint8_t BOARD_BYTE_UNSET = 255;
inline constexpr uint8_t BOARD_ROW_LAST = 12;

// The flags for a controller: by family when the board byte is 255 (families 34 and 35 one
// table, every other family the other, with the family 35 and 37 amendments), else the
// board's row. False for a board byte above 12, which names no row.
[[nodiscard]] bool ChooseSectionFlags(uint8_t boardByte, int32_t family, SectionFlags& flags);

}  // namespace model
