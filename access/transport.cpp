/*
 * Writes and reads fixed-size name fields, with SystemEntry's accessors going through the same
 * pair of functions.
 */
#include "access/transport.h"

#include <algorithm>

namespace ctrlaccess {

void CopyFixedName(std::span<char> field, std::string_view text) {
    if (field.empty()) return;
    std::fill(field.begin(), field.end(), '\0');
    const size_t n = std::min(text.size(), field.size() - 1);
    std::copy_n(text.begin(), n, field.begin());
}

std::string_view FixedNameView(std::span<const char> field) {
    // With no zero in the field, find returns its end and the view covers the whole field.
    auto end = std::find(field.begin(), field.end(), '\0');
    return std::string_view(field.data(), static_cast<size_t>(end - field.begin()));
}

std::string_view SystemEntry::Name() const { return FixedNameView(name); }
void SystemEntry::SetName(std::string_view text) { CopyFixedName(name, text); }

}  // namespace ctrlaccess
