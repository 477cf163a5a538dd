#pragma once
// Texts the controller keeps are Latin-1 bytes; the windows show UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace guiconsole {

std::string Latin1ToUtf8(std::string_view latin1);
// nullopt when the text holds a character outside Latin-1 or is not UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

}  // namespace guiconsole
