#pragma once
// Quoting of texts for the one-line records of state and log files: a double-quoted string
// with the escapes \\ \" \n \r \t \xHH, so that a record never spans lines.

#include <string>
#include <string_view>

namespace platform::machine {

std::string QuoteText(std::string_view s);

// The quoted texts joined by single blanks.
std::string QuoteTexts(const auto& texts) {
    std::string out;
    for (const auto& t : texts) {
        if (!out.empty()) out += ' ';
        out += QuoteText(t);
    }
    return out;
}

}  // namespace platform::machine
