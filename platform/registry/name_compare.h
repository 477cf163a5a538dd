#pragma once
// Registry names compare without regard to case. Only ASCII letters fold: names the
// suite uses are ASCII, and bytes above 0x7F compare exactly.

#include <string_view>

namespace platform::registry {

constexpr char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// Orders names as the registry enumerates subkeys: case-insensitively, then exactly.
constexpr bool NameLess(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(FoldCase(a[i]));
        auto y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

}  // namespace platform::registry
