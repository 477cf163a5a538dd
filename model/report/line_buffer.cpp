/*
 * Holds one line of characters in a vector that Put grows on demand, so callers can place fields
 * at columns and read the result back through Prefix.
 */
#include "model/report/line_buffer.h"

#include <algorithm>

namespace model {

void CLineBuffer::Resize(int32_t size) {
    if (size <= 0) {
        // Swapping with an empty vector releases the capacity too, which resize(0) would keep.
        std::vector<char>().swap(data_);
        return;
    }
    data_.resize(static_cast<size_t>(size), '\0');
}

void CLineBuffer::Clear(char c) { std::fill(data_.begin(), data_.end(), c); }

void CLineBuffer::Put(int32_t column, std::string_view text) {
    const size_t at = column > 0 ? static_cast<size_t>(column) : 0;
    if (at + text.size() > data_.size()) {
        data_.resize(at + text.size(), ' ');
    }
    std::copy(text.begin(), text.end(), data_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::string_view CLineBuffer::Prefix(int32_t count) const {
    const size_t n = count > 0 ? std::min(static_cast<size_t>(count), data_.size()) : 0;
    return std::string_view(data_.data(), n);
}

}  // namespace model
