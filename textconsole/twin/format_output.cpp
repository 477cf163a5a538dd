/*
 * Formats printf-like text from a list of typed arguments. FormatOutput walks the format:
 * ReadConversion parses one conversion, ConversionText makes its text, and PutField pads it and
 * hands it on character by character until the limit is reached. The string, buffer and console
 * variants differ in where the characters go. Since an argument knows its kind, a text given to %d
 * prints "?", and a missing number reads as 0.
 */
#include "textconsole/twin/format_output.h"

#include <algorithm>
#include <climits>

#include "textconsole/twin/screen.h"

namespace twin {
namespace {

// Width and precision beyond this are no sensible layout; they saturate here.
constexpr int kMaxNumber = 0xFFFF;

std::string Digits(uint64_t v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    // The body runs at least once, so 0 gives "0". Digits come out lowest first, hence the
    // reversal.
    do {
        s.push_back(set[v % base]);
        v /= base;
    } while (v != 0);
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

int64_t FormatArg::AsSigned() const {
    if (kind_ == Kind::Signed) return s_;
    if (kind_ == Kind::Unsigned) {
        // An unsigned value printed by %d reads as the signed type of its width.
        if (bits_ >= 64) return static_cast<int64_t>(u_);
        // For 16 bits and 0xFFFF the sign bit is 0x8000; it is set, so the result is 65535 - 65536
        // = -1.
        const uint64_t sign = uint64_t{1} << (bits_ - 1);
        const uint64_t masked = u_ & ((sign << 1) - 1);
        return (masked & sign) ? static_cast<int64_t>(masked) - static_cast<int64_t>(sign << 1)
                               : static_cast<int64_t>(masked);
    }
    return 0;
}

// A text reads as 0. Widths of 64 and more skip the mask, because shifting a 64-bit value by 64 is
// undefined; at 32 bits, -1 becomes 0xFFFFFFFF.
uint64_t FormatArg::AsUnsigned() const {
    const uint64_t raw = kind_ == Kind::Signed ? static_cast<uint64_t>(s_) : kind_ == Kind::Unsigned ? u_ : 0;
    // A negative int printed by %x shows the int's own bits, not 64 of them.
    return bits_ >= 64 ? raw : raw & ((uint64_t{1} << bits_) - 1);
}

namespace {

// One conversion as the format spells it: %[-][0][width][.precision][l|L]conv.
struct Conversion {
    bool left = false;
    char pad = ' ';
    int width = 0;
    // 0 also stands for no precision given; only %s looks at it.
    int precision = 0;
    char conv = 0;
};

// Reads the conversion after a '%' at `i`; '*' takes its number from `takeNumber`. False for a lone
// '%' at the end, which prints nothing.
template <class TakeNumber>
bool ReadConversion(std::string_view f, size_t& i, TakeNumber&& takeNumber, Conversion& field) {
    // Each flag is looked for once and in this order, the minus before the zero.
    if (i < f.size() && f[i] == '-') {
        field.left = true;
        ++i;
    }
    if (i < f.size() && f[i] == '0') {
        field.pad = '0';
        ++i;
    }
    const auto readNumber = [&]() {
        int64_t n = 0;
        while (i < f.size() && ((f[i] >= '0' && f[i] <= '9') || f[i] == '*')) {
            n = f[i] == '*' ? n * 10 + takeNumber() : n * 10 + (f[i] - '0');
            // Clamping after each step keeps n small, so a long run of digits cannot overflow.
            // Without any digit the number is 0.
            n = std::clamp<int64_t>(n, -kMaxNumber, kMaxNumber);
            ++i;
        }
        return static_cast<int>(n);
    };
    field.width = readNumber();
    if (i < f.size() && f[i] == '.') {
        ++i;
        field.precision = readNumber();
    }
    // The length letter is skipped, so %lX converts as X: the width of the value comes from the
    // argument itself.
    if (i < f.size() && (f[i] == 'l' || f[i] == 'L')) {
        field.conv = f[i++];  // stands as the conversion when the format ends here
    }
    if (i < f.size()) {
        field.conv = f[i++];
        return true;
    }
    // True for a format that ends in "%l", which then prints the l; false when nothing but flags
    // and numbers followed the percent sign.
    return field.conv != 0;
}

// Conversions not listed leave the argument list where it is, so neither %% nor the "?" printed
// for %f uses one up.
bool TakesArgument(char conv) {
    switch (conv) {
        case 'd':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'c':
        case 's': return true;
        default: return false;
    }
}

// The text of one conversion of `a` (null: the arguments ran out). Text conversions and the
// unsupported floating ones pad with blanks whatever the conversion asked.
std::string ConversionText(Conversion& field, const FormatArg* a) {
    const char conv = field.conv;
    switch (conv) {
        case 'd': {
            if (a && a->kind() == FormatArg::Kind::Text) return "?";
            const int64_t v = a ? a->AsSigned() : 0;
            // The magnitude is taken by unsigned subtraction, since the lowest int64_t has no
            // positive counterpart.
            return v < 0 ? "-" + Digits(static_cast<uint64_t>(0) - static_cast<uint64_t>(v), 10, false)
                         : Digits(static_cast<uint64_t>(v), 10, false);
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            if (a && a->kind() == FormatArg::Kind::Text) return "?";
            const unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
            return Digits(a ? a->AsUnsigned() : 0, base, conv == 'X');
        }
        case 'c':
            field.pad = ' ';
            if (a && a->kind() == FormatArg::Kind::Text) return std::string(a->text().substr(0, 1));
            return std::string(1, static_cast<char>(a ? a->AsUnsigned() & 0xFF : 0));
        case 's': {
            field.pad = ' ';
            std::string text;
            if (!a || (a->kind() == FormatArg::Kind::Text && a->IsNullText())) text = "(null)";
            else if (a->kind() != FormatArg::Kind::Text) text = "?";
            else text = a->text();
            // Precision is an upper bound on the length: %.3s prints "abc" for "abcdef".
            if (field.precision > 0 && text.size() > static_cast<size_t>(field.precision))
                text.resize(static_cast<size_t>(field.precision));
            return text;
        }
        case 'e':
        case 'f':
        case 'g': field.pad = ' '; return "?";
        // Any other letter prints itself, which is also how %% comes to print a percent sign.
        default: return std::string(1, conv);
    }
}

// `text` padded to the conversion's width; zeros go after a leading minus sign.
template <class Out>
void PutField(Out&& out, const Conversion& field, const std::string& text) {
    // Width 5 and text "42" leave 3 to pad. A text longer than the width gives a negative number
    // and no padding; it is not cut.
    const int16_t counted =
        static_cast<int16_t>(field.width - static_cast<int>(std::min<size_t>(text.size(), kMaxNumber)));
    const int padCount = std::max<int>(counted, 0);
    if (field.left) {
        for (char t : text) out(t);
        for (int p = 0; p < padCount; ++p) out(field.pad);
        return;
    }
    size_t start = 0;
    // -42 under %05d: the minus goes out first, then 5 - 3 = 2 zeros, then 42, giving -0042.
    if (field.pad == '0' && !text.empty() && text[0] == '-') {
        out('-');
        start = 1;
    }
    for (int p = 0; p < padCount; ++p) out(field.pad);
    for (size_t t = start; t < text.size(); ++t) out(text[t]);
}

}  // namespace

void FormatOutput(const std::function<void(char)>& sink, std::string_view f, std::span<const FormatArg> args,
                  size_t limit) {
    size_t produced = 0;
    size_t next = 0;
    // The limit is checked for each character, so a field can be cut in its middle.
    const auto out = [&](char c) {
        if (produced < limit) {
            sink(c);
            ++produced;
        }
    };
    // Arguments are used strictly in order, and null marks the end of the list.
    const auto take = [&]() -> const FormatArg* { return next < args.size() ? &args[next++] : nullptr; };
    const auto takeNumber = [&]() -> int64_t {
        const FormatArg* a = take();
        return (a && a->kind() != FormatArg::Kind::Text) ? a->AsSigned() : 0;
    };

    size_t i = 0;
    while (i < f.size() && produced < limit) {
        const char c = f[i++];
        if (c != '%') {
            out(c);
            continue;
        }
        Conversion field;
        if (!ReadConversion(f, i, takeNumber, field)) break;
        // ReadConversion has already taken the numbers for any '*', so the value comes after them:
        // %*d with 5 and 42 prints three blanks and 42.
        const FormatArg* a = TakesArgument(field.conv) ? take() : nullptr;
        const std::string text = ConversionText(field, a);
        PutField(out, field, text);
    }
}

std::string FormatStringV(std::string_view format, std::span<const FormatArg> args, size_t limit) {
    std::string s;
    FormatOutput([&](char c) { s.push_back(c); }, format, args, limit);
    return s;
}

size_t FormatStringToV(std::span<char> buffer, std::string_view format, std::span<const FormatArg> args) {
    // Without this, size() - 1 below would wrap round to a huge limit, and there would be no room
    // for the terminator.
    if (buffer.empty()) return 0;
    size_t n = 0;
    // One place is kept back for the terminator, so a buffer of 8 holds at most 7 characters; the
    // returned length leaves the terminator out.
    FormatOutput([&](char c) { buffer[n++] = c; }, format, args, std::min(buffer.size() - 1, kFormatLimit));
    buffer[n] = '\0';
    return n;
}

std::string ExpandTabs(std::string_view text, int column) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            // A tab always gives at least one blank: from column 3 it adds five to reach 8, and
            // from column 8 a full eight.
            do {
                out.push_back(' ');
                ++column;
            } while (column % 8 != 0);
        } else {
            out.push_back(c);
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return out;
}

void PrintConsoleV(std::string_view format, std::span<const FormatArg> args) {
    // The text may start in the middle of a line, so tab stops are counted from the column where
    // the console's output stands now.
    WriteConsoleText(ExpandTabs(FormatStringV(format, args), TeletypeColumn()));
}

std::string UnsignedToText(uint32_t value) { return Digits(value, 10, false); }

std::string IntToText(int32_t value) {
    // Widened before the sign is turned, because -INT32_MIN does not fit in 32 bits.
    if (value < 0) return "-" + Digits(static_cast<uint64_t>(-static_cast<int64_t>(value)), 10, false);
    return Digits(static_cast<uint64_t>(value), 10, false);
}

// Accepts digits only. An empty text, a sign, a blank or a value above INT32_MAX gives -1, which
// no accepted text can produce.
int32_t TextToNumber(std::string_view text) {
    if (text.empty()) return -1;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
        // Tested after every digit, so v stays far below the 64-bit range however long the text
        // is.
        if (v > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(v);
}

}  // namespace twin
