/*
 * Turns Windows-1252 bytes into UTF-16 or UTF-8, one character at a time. Both conversions go
 * through CodePoint, so they agree on every byte, and neither can fail: a byte without a table
 * entry keeps its own number.
 */
#include "platform/os/ansi_code_page.h"

#include <cstdint>

namespace platform::os {

namespace {

// 0x80 to 0x9F; 0 where the code page leaves a byte undefined (taken as the C1 control).
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 0x80 gives 0x20AC, while 0x81 has a 0 in the table and stays 0x81.
char16_t CodePoint(unsigned char c) { return c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] ? kHigh[c - 0x80] : char16_t{c}; }

// Three bytes suffice, since CodePoint returns at most 0x2122. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) out += CodePoint(c);
    return out;
}

std::string AnsiToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) AppendUtf8(out, CodePoint(c));
    return out;
}

}  // namespace platform::os
