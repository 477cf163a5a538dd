/*
 * Converts between a byte buffer and lines of hexadecimal text, in both directions and without
 * state of its own. An edit makes a round trip: HexBytesOfLine cuts the bytes out of a dump line,
 * ParseHexEdit reads the changed text, and ApplyHexEdit writes the result at the line's offset.
 */
#include "guiconsole/physical/hex_dump.h"

#include <algorithm>
#include <cstdio>

#include "platform/machine/hex_digit.h"

namespace guiconsole {
namespace {

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

}  // namespace

std::string HexDumpLine(std::span<const uint8_t> buffer, size_t offset) {
    char cell[8];
    // The mask keeps the offset at three digits, so the bytes start in the same column on every
    // line; offset 4096 would show as 000.
    std::snprintf(cell, sizeof cell, "%03X ", unsigned(offset & 0xFFF));
    std::string line = cell;
    const size_t end = std::min(buffer.size(), offset + kHexLineBytes);
    for (size_t i = offset; i < end; ++i) {
        std::snprintf(cell, sizeof cell, "%02X ", buffer[i]);
        line += cell;
    }
    line += '\'';
    for (size_t i = offset; i < end; ++i) line += buffer[i] >= 32 && buffer[i] <= 127 ? char(buffer[i]) : '.';
    line += '\'';
    return line;
}

std::vector<std::string> HexDumpLines(std::span<const uint8_t> buffer) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < buffer.size(); at += kHexLineBytes) lines.push_back(HexDumpLine(buffer, at));
    return lines;
}

std::string HexBytesOfLine(std::string_view line) {
    if (line.size() <= kHexOffsetWidth) return {};
    return std::string(line.substr(kHexOffsetWidth, kHexBytesWidth));
}

HexEdit ParseHexEdit(std::string_view text) {
    using platform::machine::HexDigit;
    HexEdit edit;
    size_t at = 0;
    while (edit.bytes.size() < kHexLineBytes) {
        at = SkipBlanks(text, at);
        // A byte needs two characters, so a single digit at the end of the text is dropped.
        if (at + 1 >= text.size()) break;
        const int high = HexDigit(text[at]), low = HexDigit(text[at + 1]);
        if (high < 0 || low < 0) break;
        edit.bytes.push_back(uint8_t(high * 16 + low));
        at += 2;
    }
    at = SkipBlanks(text, at);
    // A "*" ends the loop without being consumed, so it is still at this position when tested
    // here.
    edit.pattern = !edit.bytes.empty() && at < text.size() && text[at] == '*';
    return edit;
}

void ApplyHexEdit(std::span<uint8_t> buffer, size_t offset, const HexEdit& edit) {
    if (edit.bytes.empty() || offset >= buffer.size()) return;
    const size_t room = buffer.size() - offset;
    const size_t n = edit.pattern ? room : std::min(room, edit.bytes.size());
    // With AA 55 as a pattern at offset 16, byte 16 becomes AA, 17 becomes 55 and 18 is AA again.
    for (size_t i = 0; i < n; ++i) buffer[offset + i] = edit.bytes[i % edit.bytes.size()];
}

}  // namespace guiconsole
