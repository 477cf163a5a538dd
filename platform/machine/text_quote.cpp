/*
 * Builds the quoted form in one pass, escaping backslash, quote and control bytes and copying
 * every other byte, so UTF-8 text stays readable.
 */
#include "text_quote.h"

namespace platform::machine {

std::string QuoteText(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        // Where char is signed, 0xC3 would be negative and pass for a control byte below 0x20.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    out += "\\x";
                    // High nibble first: byte 0x1B is written as \x1B.
                    out += kHex[u >> 4];
                    out += kHex[u & 15];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace platform::machine
