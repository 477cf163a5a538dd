#pragma once
// CString: a std::string with a bounded, printf-style Format whose arguments the compiler
// checks.

#include <cstddef>
#include <string>
#include <utility>

class CString : public std::string {
public:
    using std::string::string;
    CString() = default;
    CString(std::string s) : std::string(std::move(s)) {}

    // Longer results are cut at this size.
    static constexpr size_t kMaxFormat = 64 * 1024;
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
};
