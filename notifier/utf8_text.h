#pragma once
// Cutting UTF-8 texts to the bounds of boxes, rings and fields without splitting a character.

#include <string>
#include <string_view>

namespace notifier {

// The number of characters (a byte that is not UTF-8 counts as one).
size_t Utf8Chars(std::string_view text);
// The first `maxChars` characters.
std::string Utf8Head(std::string_view text, size_t maxChars);
// The last `maxChars` characters.
std::string Utf8Tail(std::string_view text, size_t maxChars);
// At most `maxBytes` bytes, ending on a character boundary.
std::string Utf8HeadBytes(std::string_view text, size_t maxBytes);
// prefix + middle + suffix in at most `maxChars` characters: only the middle is cut, to its
// head and tail around "...", so that the end of the text (a reason, say) stays whole.
std::string FitMiddle(std::string_view prefix, std::string_view middle, std::string_view suffix, size_t maxChars);

}  // namespace notifier
