/*
 * Looks up one entry in win.ini, building a new ProfileFile at each call.
 */
#include "platform/gui/win_ini.h"

#include "platform/gui/profile_file.h"
#include "platform/machine/machine_root.h"

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def) {
    return ProfileFile(platform::machine::MachinePath("win.ini")).GetString(section, key, def);
}
