#pragma once
// The screens the controller main menu opens. Until a screen is built it shows a notice
// that the function is not available yet, so every menu item stays enabled and answers.

#include "textconsole/console_model.h"

namespace textconsole {

inline constexpr const char* kNotAvailableText = "This function is not available yet.";

void ConfigureHostDrives(ConsoleController& controller);
void ConfigureController(ConsoleController& controller);
void ConfigurePhysicalDevices(ConsoleController& controller);
void ConfigureLogicalDrives(ConsoleController& controller);
void ConfigureArrayDrives(ConsoleController& controller);
void SaveInformation(ConsoleController& controller);
void ViewStatistics(ConsoleController& controller);
void ViewEvents(ConsoleController& controller);
void ViewHardDiskInfo(ConsoleController& controller);
void RepairArrayDrives(ConsoleController& controller);
void FirmwareUpdate(ConsoleController& controller);

// The screen of a main menu item id (0 to 10); false for an id without one.
bool RunControllerScreen(int id, ConsoleController& controller);

}  // namespace textconsole
