#pragma once
// The system's initialisation file: win.ini in the machine directory (the Windows directory).
// A missing file has no entries.

#include <string>
#include <string_view>

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def = {});
