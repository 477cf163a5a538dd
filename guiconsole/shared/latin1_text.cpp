/*
 * Converts between Latin-1 and UTF-8. Latin-1 bytes equal the code points up to U+00FF, so one or
 * two UTF-8 bytes are enough.
 */
#include "guiconsole/shared/latin1_text.h"

namespace guiconsole {

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // The top two bits go into the lead byte, the low six into the second: 0xE9 becomes
            // 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // Two-byte sequences up to U+00FF only: lead byte 0xC2 or 0xC3.
        if ((c != 0xC2 && c != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Joins the bits again: 0xC3 0xA9 gives 0xE9.
        out += char(((c & 0x03) << 6) | (next & 0x3F));
        // Steps over the second byte, which would otherwise be refused as a lead byte.
        ++i;
    }
    return out;
}

}  // namespace guiconsole
