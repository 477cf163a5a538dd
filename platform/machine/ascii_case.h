#pragma once
// Letter case of the ASCII names the machine files and the programs exchange (machine names,
// library names, mail addresses): other bytes are left as they are, whatever the locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace platform::machine {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace platform::machine
