#pragma once
// The exports the setup program calls by name. Each runs on the caller's thread, keeps no
// state and lets no exception out.

#include <cstdint>

extern "C" {

// Unregisters the old class library "<folder>\mfc42.dll" with regsvr32 /u /s. The stand-in's
// exit code; -1 for a null folder, a folder with a double quote or one too long for the
// command line, or when regsvr32 cannot start.
int UnRegMfc(const char* folder);

// Removes the registry keys that older driver and management software left locked: opens
// each to the administrators and deletes it. The result of deleting the old uninstall entry
// (0 deleted, 2 not there); a single step that fails on a key that exists does not change it
// and is written to standard error with its key and code.
int32_t LockedRegistryRemoval(void);

// Asks the user to confirm the removal of older software. "REM_I2O" or "REM_SYSMAN" (case
// counts): 1 OK, 2 Cancel. Any other keyword, or none: 0 and no box.
int Dialogs(const char* keyword, void* owner);
}
