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
        const uint64_t sign = uint64_t{1} << (bits_ - 1);
        const uint64_t masked = u_ & ((sign << 1) - 1);
        return (masked & sign) ? static_cast<int64_t>(masked) - static_cast<int64_t>(sign << 1) : static_cast<int64_t>(masked);
    }
    return 0;
}

uint64_t FormatArg::AsUnsigned() const {
    const uint64_t raw = kind_ == Kind::Signed ? static_cast<uint64_t>(s_) : kind_ == Kind::Unsigned ? u_ : 0;
    // A negative int printed by %x shows the int's own bits, not 64 of them.
    return bits_ >= 64 ? raw : raw & ((uint64_t{1} << bits_) - 1);
}

void FormatOutput(const std::function<void(char)>& sink, std::string_view f, std::span<const FormatArg> args, size_t limit) {
    size_t produced = 0;
    size_t next = 0;
    const auto out = [&](char c) {
        if (produced < limit) {
            sink(c);
            ++produced;
        }
    };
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
        bool left = false;
        char pad = ' ';
        if (i < f.size() && f[i] == '-') {
            left = true;
            ++i;
        }
        if (i < f.size() && f[i] == '0') {
            pad = '0';
            ++i;
        }
        const auto readNumber = [&]() {
            int64_t n = 0;
            while (i < f.size() && ((f[i] >= '0' && f[i] <= '9') || f[i] == '*')) {
                n = f[i] == '*' ? n * 10 + takeNumber() : n * 10 + (f[i] - '0');
                n = std::clamp<int64_t>(n, -kMaxNumber, kMaxNumber);
                ++i;
            }
            return static_cast<int>(n);
        };
        const int width = readNumber();
        int precision = 0;
        if (i < f.size() && f[i] == '.') {
            ++i;
            precision = readNumber();
        }
        char conv = 0;
        if (i < f.size() && (f[i] == 'l' || f[i] == 'L')) {
            conv = f[i++];  // stands as the conversion when the format ends here
        }
        if (i < f.size()) conv = f[i++];
        else if (conv == 0) break;  // a lone '%' at the end prints nothing

        std::string text;
        switch (conv) {
            case 'd': {
                const FormatArg* a = take();
                if (a && a->kind() == FormatArg::Kind::Text) {
                    text = "?";
                } else {
                    const int64_t v = a ? a->AsSigned() : 0;
                    text = v < 0 ? "-" + Digits(static_cast<uint64_t>(0) - static_cast<uint64_t>(v), 10, false)
                                 : Digits(static_cast<uint64_t>(v), 10, false);
                }
                break;
            }
            case 'u': case 'o': case 'x': case 'X': {
                const FormatArg* a = take();
                if (a && a->kind() == FormatArg::Kind::Text) {
                    text = "?";
                } else {
                    const unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
                    text = Digits(a ? a->AsUnsigned() : 0, base, conv == 'X');
                }
                break;
            }
            case 'c': {
                const FormatArg* a = take();
                pad = ' ';
                if (a && a->kind() == FormatArg::Kind::Text) text = a->text().substr(0, 1);
                else text.assign(1, static_cast<char>(a ? a->AsUnsigned() & 0xFF : 0));
                break;
            }
            case 's': {
                const FormatArg* a = take();
                pad = ' ';
                if (!a || (a->kind() == FormatArg::Kind::Text && a->IsNullText())) text = "(null)";
                else if (a->kind() != FormatArg::Kind::Text) text = "?";
                else text = a->text();
                if (precision > 0 && text.size() > static_cast<size_t>(precision)) text.resize(static_cast<size_t>(precision));
                break;
            }
            case 'e': case 'f': case 'g':
                pad = ' ';
                text = "?";
                break;
            default:
                text.assign(1, conv);
                break;
        }
        const int16_t counted = static_cast<int16_t>(width - static_cast<int>(std::min<size_t>(text.size(), kMaxNumber)));
        const int padCount = std::max<int>(counted, 0);
        if (left) {
            for (char t : text) out(t);
            for (int p = 0; p < padCount; ++p) out(pad);
        } else {
            size_t start = 0;
            if (pad == '0' && !text.empty() && text[0] == '-') {
                out('-');
                start = 1;
            }
            for (int p = 0; p < padCount; ++p) out(pad);
            for (size_t t = start; t < text.size(); ++t) out(text[t]);
        }
    }
}

std::string FormatStringV(std::string_view format, std::span<const FormatArg> args, size_t limit) {
    std::string s;
    FormatOutput([&](char c) { s.push_back(c); }, format, args, limit);
    return s;
}

size_t FormatStringToV(std::span<char> buffer, std::string_view format, std::span<const FormatArg> args) {
    if (buffer.empty()) return 0;
    size_t n = 0;
    FormatOutput([&](char c) { buffer[n++] = c; }, format, args, std::min(buffer.size() - 1, kFormatLimit));
    buffer[n] = '\0';
    return n;
}

std::string ExpandTabs(std::string_view text, int column) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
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
    WriteConsoleText(ExpandTabs(FormatStringV(format, args), TeletypeColumn()));
}

std::string UnsignedToText(uint32_t value) { return Digits(value, 10, false); }

std::string IntToText(int32_t value) {
    if (value < 0) return "-" + Digits(static_cast<uint64_t>(-static_cast<int64_t>(value)), 10, false);
    return Digits(static_cast<uint64_t>(value), 10, false);
}

int32_t TextToNumber(std::string_view text) {
    if (text.empty()) return -1;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(v);
}

}  // namespace twin
