/*
 * Folds letter case by decoding a text one code point at a time, mapping each through the C
 * library's wide-character tables and encoding it again. A byte that starts no well-formed
 * sequence is copied and decoding resumes at the next one, so any input gives a result. The prefix
 * test compares two folded texts.
 */
#include "platform/machine/unicode_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "platform/machine/ascii_case.h"

namespace platform::machine {

namespace {

// The tables of the C library's built-in UTF-8 locale, whatever locale the program runs in.
locale_t Utf8Tables() {
    // Created once on first use and kept for the life of the program; null if the locale is not
    // available, which FoldCase checks.
    static const locale_t tables = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return tables;
}

}  // namespace

// `at` must be below s.size(). On a return of 0, cp may hold a partial value and must not be used.
size_t DecodeUtf8(std::string_view s, size_t at, uint32_t& cp) {
    const unsigned char c = uint8_t(s[at]);
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
    const size_t n = c < 0x80                   ? 1
                     : (c >= 0xC2 && c <= 0xDF) ? 2
                     : (c >= 0xE0 && c <= 0xEF) ? 3
                     : (c >= 0xF0 && c <= 0xF4) ? 4
                                                : 0;
    if (n == 0 || at + n > s.size()) return 0;
    // The mask keeps the payload bits of the lead byte: for n = 3 it is 0x0F, so E5 B1 B1 starts
    // with 5 and ends as U+5C71.
    cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((uint8_t(s[at + k]) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (uint8_t(s[at + k]) & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF, which the lead byte alone does
    // not rule out.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string FoldCase(std::string_view utf8) {
    const locale_t tables = Utf8Tables();
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        uint32_t cp = 0;
        const size_t n = DecodeUtf8(utf8, at, cp);
        if (n == 0) {
            out += utf8[at++];
            continue;
        }
        at += n;
        // Without the tables only ASCII letters fold.
        uint32_t folded = cp < 0x80 ? uint8_t(AsciiLower(char(cp))) : cp;
        if (tables) {
            // Upper case first is what joins "ς" and "σ": both become "Σ" and then "σ".
            const wint_t f = ::towlower_l(::towupper_l(wint_t(cp), tables), tables);
            // WEOF lies above this limit and leaves the character as it was.
            if (uint32_t(f) <= 0x10FFFF) folded = uint32_t(f);
        }
        AppendUtf8(folded, out);
    }
    return out;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return FoldCase(text).starts_with(FoldCase(prefix));
}

}  // namespace platform::machine
