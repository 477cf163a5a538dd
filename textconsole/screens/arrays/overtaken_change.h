#pragma once
// A change the firmware or another program made while brimlet's questions were open: the
// configuration is read again, the change that is no longer possible is left alone, and the
// user reads what happened instead of the controller's refusal.

#include <cstdint>
#include <vector>

#include "model/controller/controller.h"

namespace textconsole::screens {

extern const char* const kTakenByHotFixText;
extern const char* const kNoLongerFailedText;
// Filled with the disk's inquiry text, channel label and id.
extern const char* const kDiskTakenText;
// Filled with the logical drive's number.
extern const char* const kDriveTakenText;

// Reads the configuration again; true when logical drive `number` is still a failed component
// of array drive `arrayNumber`, with `logicalIndex` its index now. Otherwise says what became
// of it (a pool hot fix drive took its place, or the array was changed otherwise).
bool StillFailedComponent(model::CController& c, int arrayNumber, int number, int& logicalIndex);

// After a refused change of the free disks `devices` (device indices of the last scan): reads
// the configuration again and, when one of them is no longer free (another program took it
// since the list was read), says so and gives true. False leaves the refusal to be shown.
bool SayDisksTaken(model::CController& c, const std::vector<int>& devices);

// The same for free logical drives, by their numbers, after a refused array or RAID-1 drive
// of them.
bool SayDrivesTaken(model::CController& c, const std::vector<int>& numbers);

}  // namespace textconsole::screens
