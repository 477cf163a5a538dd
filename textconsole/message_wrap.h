#pragma once
// The lines of a message box: the popup breaks its text only at '\n' and clips what passes
// its room, so a longer line is broken beforehand at the last blank that keeps it within
// `columns` (within a word that alone is longer).

#include <string>
#include <string_view>

namespace textconsole {

std::string WrapMessageLines(std::string_view text, size_t columns);

}  // namespace textconsole
