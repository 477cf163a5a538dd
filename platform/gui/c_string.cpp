/*
 * Formats in two passes, one to measure the result and one to write it to a temporary buffer, then
 * assigns at most kMaxFormat characters.
 */
#include "platform/gui/c_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

void CString::Format(const char* format, ...) {
    if (!format) {
        clear();
        return;
    }
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up `args`, so the writing pass needs its own copy.
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(again);
        clear();
        return;
    }
    const size_t size = std::min<size_t>(size_t(needed), kMaxFormat);
    std::vector<char> buffer(size + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    va_end(again);
    assign(buffer.data(), size);
}
