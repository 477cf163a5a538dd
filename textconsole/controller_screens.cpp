/*
 * Passes each controller menu choice to the controller's RunScreen under a fixed item id and shows
 * the not-available notice when that answers false. RunControllerScreen maps a menu id to one of
 * these functions, so the notice is given in one way for all of them.
 */
#include "textconsole/controller_screens.h"

#include "textconsole/message_box.h"

namespace textconsole {
namespace {

void NotAvailable() { ShowMessage(kNotAvailableText); }

}  // namespace

void ConfigureHostDrives(ConsoleController& c) {
    if (!c.RunScreen(0)) NotAvailable();
}
void ConfigureController(ConsoleController& c) {
    if (!c.RunScreen(1)) NotAvailable();
}
void ConfigurePhysicalDevices(ConsoleController& c) {
    if (!c.RunScreen(2)) NotAvailable();
}
void ConfigureLogicalDrives(ConsoleController& c) {
    if (!c.RunScreen(3)) NotAvailable();
}
void ConfigureArrayDrives(ConsoleController& c) {
    if (!c.RunScreen(4)) NotAvailable();
}
void SaveInformation(ConsoleController& c) {
    if (!c.RunScreen(5)) NotAvailable();
}
void ViewStatistics(ConsoleController& controller) {
    if (!controller.RunScreen(MENU_VIEW_STATISTICS)) NotAvailable();
}
void ViewEvents(ConsoleController& c) {
    if (!c.RunScreen(8)) NotAvailable();
}
void ViewHardDiskInfo(ConsoleController& c) {
    if (!c.RunScreen(9)) NotAvailable();
}
void RepairArrayDrives(ConsoleController& c) {
    if (!c.RunScreen(10)) NotAvailable();
}
// RunControllerScreen has no case for this id (100), so this screen is reached by a direct call
// and not through the menu dispatch.
void FirmwareUpdate(ConsoleController& c) {
    if (!c.RunScreen(SCREEN_FIRMWARE_UPDATE)) NotAvailable();
}

// True means that the id names a screen, not that the screen did its work: the result is also true
// when the user saw the notice instead. The ids have a gap at 6, which falls to the default and
// gives false, as do negative ids and 100.
bool RunControllerScreen(int id, ConsoleController& controller) {
    switch (id) {
        case 0: ConfigureHostDrives(controller); return true;
        case 1: ConfigureController(controller); return true;
        case 2: ConfigurePhysicalDevices(controller); return true;
        case 3: ConfigureLogicalDrives(controller); return true;
        case 4: ConfigureArrayDrives(controller); return true;
        case 5: SaveInformation(controller); return true;
        case 7: ViewStatistics(controller); return true;
        case 8: ViewEvents(controller); return true;
        case 9: ViewHardDiskInfo(controller); return true;
        case 10: RepairArrayDrives(controller); return true;
        default: return false;
    }
}

}  // namespace textconsole
