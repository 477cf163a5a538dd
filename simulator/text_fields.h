#pragma once
// The line-oriented text form the machine file is written in:
//
//   # comment
//   [section arg arg ...]
//   key = value
//
// Values are numbers (decimal, or hexadecimal with 0x), words, or quoted strings with
// \" \\ and \xNN escapes. The reader is bounded (file size, line length, counts) because the
// file is outside input: anybody may edit it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr size_t MaxTextBytes = 4u << 20;
inline constexpr size_t MaxLineBytes = 4096;
inline constexpr size_t MaxSectionCount = 20000;
inline constexpr size_t MaxKeysPerSection = 256;
inline constexpr size_t MaxSectionArgs = 8;

struct TextEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct TextSection {
    std::string name;
    std::vector<std::string> args;
    std::vector<TextEntry> entries;
    int line = 0;
};

// Splits text into sections. Lines before the first section are an error, as are unknown
// syntax, overlong lines and too many sections or keys. On failure `error` says where.
bool ReadTextSections(std::string_view text, std::vector<TextSection>& out, std::string& error);

// Value conversions; nullopt when the text is not a value of the kind or out of range.
std::optional<uint64_t> ParseUnsigned(std::string_view text, uint64_t max);
std::optional<int64_t> ParseSigned(std::string_view text, int64_t min, int64_t max);
std::optional<std::string> ParseQuoted(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);
// Bytes written as pairs of hexadecimal digits, at most `maxBytes` of them.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, size_t maxBytes);

// The words of a value, split at spaces and tabs.
std::vector<std::string_view> Words(std::string_view text);

// "line N: what": how every reader of the file places a fault.
std::string LineError(int line, std::string_view what);

// Formatting for the writer.
std::string Hex(uint64_t v, int digits = 0);
std::string Quote(std::string_view raw);
std::string HexBytes(const std::vector<uint8_t>& bytes);

}  // namespace sim
