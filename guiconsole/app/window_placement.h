#pragma once
// Window placements in profile section Settings: "flags,show,minX,minY,maxX,maxY,left,top,
// right,bottom". An empty or missing value means no placement.

#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/gui_types.h"

namespace guiconsole {

// The ten numbers, or nullopt unless all ten are there and fit.
std::optional<WINDOWPLACEMENT> ParseWindowPlacement(std::string_view text);
std::string FormatWindowPlacement(const WINDOWPLACEMENT& placement);

// True only when "Settings"/key holds a placement; the record is left untouched otherwise.
bool LoadWindowPlacement(WINDOWPLACEMENT* placement, const char* key);
bool SaveWindowPlacement(const WINDOWPLACEMENT& placement, const char* key);

}  // namespace guiconsole
