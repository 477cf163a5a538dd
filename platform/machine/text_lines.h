#pragma once
// Reading the small line-based files of the machine directory one line at a time.

#include <string_view>

namespace platform::machine {

// Takes the first line off `text` (without its "\n" or "\r\n").
inline std::string_view TakeLine(std::string_view& text) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace platform::machine
