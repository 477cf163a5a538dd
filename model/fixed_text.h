#pragma once
// Bounded text for the fixed-width text fields of the object model. A field always keeps its
// terminating zero; text that does not fit is cut. Numbers are turned into text with
// std::to_chars, so no format string and no unbounded buffer is involved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace model {

template <size_t N>
using FixedText = std::array<char, N>;

// Copies `text` into `field`, cut so that the zero fits; the rest of the field is cleared.
void SetFixedText(std::span<char> field, std::string_view text);
// The field's text up to its first zero (the whole field when it has none).
std::string_view FixedTextView(std::span<const char> field);

// Decimal digits of `value`, at least `minDigits` of them (leading zeros).
std::string DecimalText(int64_t value, int minDigits = 1);
// Upper-case hexadecimal digits of `value`, at least `minDigits` of them.
std::string HexText(uint64_t value, int minDigits = 1);

}  // namespace model
