#pragma once
// The hexadecimal dump of a byte buffer (16 bytes a line: offset, bytes, characters) and the
// parse of an edited line of bytes, with its "*" form that repeats the bytes as a pattern.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace guiconsole {

inline constexpr size_t kHexLineBytes = 16;
inline constexpr size_t kHexOffsetWidth = 4;  // "%03X "
inline constexpr size_t kHexBytesWidth = kHexLineBytes * 3 - 1;

// "%03X " offset, "%02X " each byte, then the bytes between single quotes (32 to 127 as
// themselves, others as "."). A line past the buffer's end shows only the bytes it has.
std::string HexDumpLine(std::span<const uint8_t> buffer, size_t offset);
std::vector<std::string> HexDumpLines(std::span<const uint8_t> buffer);
// The 47 characters of a dump line's bytes (what the edit shows for a selected line).
std::string HexBytesOfLine(std::string_view line);

struct HexEdit {
    std::vector<uint8_t> bytes;  // at most 16
    bool pattern = false;        // "*" after the bytes: repeat them to the end of the buffer
};

// Upper-cased; blanks skipped before each byte; two hexadecimal digits a byte; stops at the
// first pair that is not one, after 16 bytes or at the end of the text.
HexEdit ParseHexEdit(std::string_view text);

// Writes the parsed bytes from `offset` (as a pattern to the end of the buffer when asked);
// nothing when no byte was parsed or the offset is outside the buffer.
void ApplyHexEdit(std::span<uint8_t> buffer, size_t offset, const HexEdit& edit);

}  // namespace guiconsole
