#pragma once
// Event texts are code page 1252 bytes: UTF-8 for message boxes, the inbox and mail.

#include <string>
#include <string_view>

namespace notifier {

std::string Cp1252ToUtf8(std::string_view text);

}  // namespace notifier
