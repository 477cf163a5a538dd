/*
 * Keeps one formatted event text for each thread, replaced by every new formatting.
 */
#include "model/events/event_buffer.h"

#include <algorithm>
#include <string>

namespace model {

namespace {

std::string& Buffer() {
    thread_local std::string buffer;
    return buffer;
}

}  // namespace

int FormatToEventBuffer(size_t count, std::string_view format, std::span<const ctrlaccess::EventValue> values) {
    // The count is cut to the values given, as first() must not go past the span.
    Buffer() = ctrlaccess::FormatEventText(format, values.first(std::min(count, values.size())));
    return 1;
}

std::string_view EventBufferText() { return Buffer(); }

void ClearEventBuffer() { Buffer().clear(); }

}  // namespace model
