/*
 * Moves text in and out of fixed-width fields through the transport layer's fixed-name helpers,
 * and turns integers into zero-padded digits by way of a stack buffer and one shared padding step.
 */
#include "model/fixed_text.h"

#include <algorithm>
#include <charconv>

#include "access/transport.h"

namespace model {

namespace {

std::string Padded(std::string_view digits, bool negative, int minDigits) {
    std::string out;
    if (negative) out.push_back('-');
    // Zero or a negative minimum counts as 1 and anything above 32 as 32; longer digits are kept
    // whole. The sign is not counted, so -5 with a minimum of 3 becomes "-005".
    const auto width = static_cast<size_t>(std::clamp(minDigits, 1, 32));
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out.append(digits);
    return out;
}

}  // namespace

void SetFixedText(std::span<char> field, std::string_view text) { ctrlaccess::CopyFixedName(field, text); }

std::string_view FixedTextView(std::span<const char> field) { return ctrlaccess::FixedNameView(field); }

std::string DecimalText(int64_t value, int minDigits) {
    // The magnitude as unsigned, so that the most negative value has one too.
    const bool negative = value < 0;
    // Unsigned subtraction wraps, so -5 gives 5 and the lowest int64_t gives 2^63, which negating
    // the signed value could not.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    return Padded(std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())), negative,
                  minDigits);
}

std::string HexText(uint64_t value, int minDigits) {
    std::array<char, 20> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    std::string_view digits(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    std::string out = Padded(digits, false, minDigits);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

}  // namespace model
