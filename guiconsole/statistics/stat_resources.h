#pragma once
// The statistics chart window's resources: the "&Chart" menu, its prompts and tooltips and the
// chart dialogs.

#include <vector>

#include "platform/gui/resources.h"

namespace guiconsole {

std::vector<MenuItemResource> ChartPopup();
void RegisterStatResources();

}  // namespace guiconsole
