/*
 * Counts and cuts texts by stepping from character to character with CharLength, so that each cut
 * falls between two steps. A step is at least one byte, which lets the loops end on malformed
 * input too.
 */
#include "notifier/utf8_text.h"

#include <cstdint>

namespace notifier {

namespace {

bool Continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// The length of the character at `at`: its lead byte and the continuation bytes it calls for.
size_t CharLength(std::string_view text, size_t at) {
    const uint8_t lead = uint8_t(text[at]);
    // A stray continuation byte and the bytes C0, C1 and F5 to FF, which begin no valid character,
    // stand alone as one.
    const size_t want = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 1;
    // Stops at the first byte that does not continue: E2 82 followed by "A" is one character of
    // two bytes.
    size_t n = 1;
    while (n < want && at + n < text.size() && Continuation(text[at + n])) ++n;
    return n;
}

}  // namespace

size_t Utf8Chars(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += CharLength(text, at)) ++count;
    return count;
}

std::string Utf8Head(std::string_view text, size_t maxChars) {
    size_t at = 0;
    for (size_t n = 0; at < text.size() && n < maxChars; ++n) at += CharLength(text, at);
    return std::string(text.substr(0, at));
}

std::string Utf8Tail(std::string_view text, size_t maxChars) {
    const size_t chars = Utf8Chars(text);
    if (chars <= maxChars) return std::string(text);
    size_t at = 0;
    for (size_t n = 0; n < chars - maxChars; ++n) at += CharLength(text, at);
    return std::string(text.substr(at));
}

std::string Utf8HeadBytes(std::string_view text, size_t maxBytes) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t n = CharLength(text, at);
        if (at + n > maxBytes) break;
        at += n;
    }
    return std::string(text.substr(0, at));
}

std::string FitMiddle(std::string_view prefix, std::string_view middle, std::string_view suffix, size_t maxChars) {
    const size_t fixed = Utf8Chars(prefix) + Utf8Chars(suffix);
    const size_t room = maxChars > fixed ? maxChars - fixed : 0;
    std::string out(prefix);
    if (Utf8Chars(middle) <= room) {
        out += middle;
    } else if (room > 3) {
        // With 10 characters of room, 7 are kept: 4 from the head, 3 from the tail. With 3 or less
        // the middle is dropped.
        const size_t keep = room - 3;
        out += Utf8Head(middle, keep - keep / 2) + "..." + Utf8Tail(middle, keep / 2);
    }
    out += suffix;
    // Cuts only when prefix and suffix alone exceed the bound.
    return Utf8Head(out, maxChars);
}

}  // namespace notifier
