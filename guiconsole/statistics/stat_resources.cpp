/*
 * Supplies the chart menu's three commands, their help strings and the chart dialogs; the command
 * ids are the ones CStatDoc maps to its handlers.
 */
#include "guiconsole/statistics/stat_resources.h"

#include "guiconsole/statistics/chart_dialogs.h"
#include "guiconsole/statistics/stat_ids.h"

namespace guiconsole {
namespace {

// The text before the line break is the prompt, the text after it the tooltip.
const StringResource kStatStrings[] = {
    {ID_CHART_OPTIONS, "Set scale and polling rate.\nOptions"},
    {ID_CHART_ADD, "Add a new drive to chart.\nAdd to chart"},
    {ID_CHART_REMOVE, "Remove a drive from chart.\nRemove from chart"},
};

}  // namespace

std::vector<MenuItemResource> ChartPopup() {
    return {MenuCommand(ID_CHART_OPTIONS, "&Options"), MenuCommand(ID_CHART_ADD, "&Add"),
            MenuCommand(ID_CHART_REMOVE, "&Remove")};
}

void RegisterStatResources() {
    resources::RegisterStrings(kStatStrings);
    RegisterChartDialogs();
}

}  // namespace guiconsole
