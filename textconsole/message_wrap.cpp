/*
 * Splits a text at its own '\n' breaks and cuts each piece wider than the given columns, joining
 * everything again with '\n'.
 */
#include "textconsole/message_wrap.h"

namespace textconsole {

std::string WrapMessageLines(std::string_view text, size_t columns) {
    if (columns == 0) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t start = 0;;) {
        const size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        while (line.size() > columns) {
            // The search starts at index `columns` itself: with 10 columns, a blank at index 10
            // still leaves a full line of 10.
            size_t cut = line.rfind(' ', columns);
            const bool atBlank = cut != std::string_view::npos && cut > 0;
            if (!atBlank) cut = columns;
            out.append(line.substr(0, cut));
            out.push_back('\n');
            line.remove_prefix(atBlank ? cut + 1 : cut);
        }
        out.append(line);
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        start = nl + 1;
    }
    return out;
}

}  // namespace textconsole
