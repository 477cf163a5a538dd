#pragma once
// The console's own small printf engine. Arguments are typed values, so a conversion can
// never read what was not passed: a missing argument formats as 0 (or "(null)" for %s), a
// text given to a number conversion (or a number to %s) formats as "?". The size of a value
// comes from its C++ type, never from an 'l' in the format, so "%lX" of a 32-bit value is
// eight hexadecimal digits at most. Every result is bounded by kFormatLimit characters.
//
// Conversions: %[-][0][width][.precision][l|L]c with c one of d u o x X c s; e, f and g
// print "?" and take no argument; any other character prints itself ("%%" prints '%').
// A '*' in the width or precision multiplies the number read so far by 10 and adds the next
// argument. Padding comes from the width (counted in 16 bits); with '0' the zeros follow a
// leading '-', and left-justified output is padded with the pad character in effect.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace twin {

inline constexpr size_t kFormatLimit = 4096;

class FormatArg {
    // Types narrower than int are passed as int, as a variadic call would.
    template <typename T>
    struct Promoted {
        static constexpr bool isSigned = std::is_signed_v<T> || sizeof(T) < sizeof(int);
        static constexpr int bits = sizeof(T) < sizeof(int) ? 32 : static_cast<int>(sizeof(T) * 8);
    };

public:
    enum class Kind { Signed, Unsigned, Text };

    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v)  // NOLINT: implicit by design
        : kind_(Promoted<T>::isSigned ? Kind::Signed : Kind::Unsigned), bits_(Promoted<T>::bits) {
        if constexpr (Promoted<T>::isSigned) s_ = static_cast<int64_t>(v);
        else u_ = static_cast<uint64_t>(v);
    }
    FormatArg(bool v) : kind_(Kind::Signed), bits_(32), s_(v ? 1 : 0) {}
    FormatArg(const char* text)
        : kind_(Kind::Text), text_(text ? std::string_view(text) : std::string_view()), null_(!text) {}
    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}

    Kind kind() const { return kind_; }
    int bits() const { return bits_; }
    int64_t AsSigned() const;     // the value as its signed type would see it
    uint64_t AsUnsigned() const;  // the value's bits, at its own width
    std::string_view text() const { return text_; }
    bool IsNullText() const { return null_; }

private:
    Kind kind_;
    int bits_ = 0;
    int64_t s_ = 0;
    uint64_t u_ = 0;
    std::string_view text_;
    bool null_ = false;
};

// The engine: every produced character goes to `out`, at most `limit` of them.
void FormatOutput(const std::function<void(char)>& out, std::string_view format, std::span<const FormatArg> args,
                  size_t limit = kFormatLimit);

std::string FormatStringV(std::string_view format, std::span<const FormatArg> args, size_t limit = kFormatLimit);

template <typename... A>
std::string FormatString(std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatStringV(format, std::span<const FormatArg>(list, sizeof...(A)));
}

// Into a fixed buffer: the result is cut to fit and always zero-terminated; returns its length.
size_t FormatStringToV(std::span<char> buffer, std::string_view format, std::span<const FormatArg> args);
template <typename... A>
size_t FormatStringTo(std::span<char> buffer, std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    return FormatStringToV(buffer, format, std::span<const FormatArg>(list, sizeof...(A)));
}

// Formats to the console; a tab becomes blanks up to the next column that is a multiple of
// 8 (at least one blank).
void PrintConsoleV(std::string_view format, std::span<const FormatArg> args);
template <typename... A>
void PrintConsole(std::string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
    PrintConsoleV(format, std::span<const FormatArg>(list, sizeof...(A)));
}
// Tab expansion of PrintConsole from a given column (exposed for tests).
std::string ExpandTabs(std::string_view text, int column);

std::string UnsignedToText(uint32_t value);
std::string IntToText(int32_t value);
// The value of a text of digits only; -1 for an empty text, any other character, or a value
// beyond the range of a 32-bit int.
int32_t TextToNumber(std::string_view text);

}  // namespace twin
