#pragma once
// CLineBuffer: the resizable character buffer in which the report writer lays out a line.

#include <cstdint>
#include <string_view>
#include <vector>

namespace model {

class CLineBuffer {
public:
    CLineBuffer() = default;
    virtual ~CLineBuffer() = default;

    // Keeps the common prefix; new characters are '\0'. A size of 0 or less frees the data.
    void Resize(int32_t size);

    int32_t Size() const { return static_cast<int32_t>(data_.size()); }
    char* Data() { return data_.data(); }
    const char* Data() const { return data_.data(); }

    // Sets every character to `c`.
    void Clear(char c);
    // Writes `text` at `column`, growing the buffer with blanks when it does not fit. A
    // negative column counts as 0.
    void Put(int32_t column, std::string_view text);
    // The first `count` characters (all when count exceeds the size, none below 0).
    std::string_view Prefix(int32_t count) const;

private:
    std::vector<char> data_;
};

}  // namespace model
