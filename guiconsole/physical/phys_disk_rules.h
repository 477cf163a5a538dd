#pragma once
// What the Disk commands of the physical window decide before they touch a disk: which of
// them a disk offers, and the transfer parameters the settings dialog's choice stands for.

#include <cstdint>

#include "model/controller/controller.h"

namespace guiconsole {

enum class DiskCommand { ScsiParameters, Format, CheckSurface, Deinitialize, Progress, Lock, Unlock };

// A disk the Disk commands may act on: a disk, and not (from firmware x.30) one whose usage
// record has bytes 4 and 6 set. Reads the usage record.
bool IsUsableDisk(const model::CController& c, model::CDevice& d);
// Whether a surface check runs on the disk (asks the controller).
bool SurfaceCheckRuns(model::CDevice& d);
bool DiskCommandEnabled(DiskCommand command, const model::CController& c, model::CDevice& d);

// The maximum synchronous rate in kB/s for the I/O chip of the disk's channel and the index
// chosen in the dialog's rate list.
uint32_t SyncRateOf(uint8_t chipCode, int rateIndex);

struct DriveSettingsChoice {
    int rateIndex = 0;
    bool disconnect = false;
    bool syncTransfer = false;
    bool readCache = false;
    bool writeCache = false;
    bool taggedQueues = false;
    bool domainValidation = false;
};

// The parameter record of CDevice::SetParameters, its fields in the order the user enters
// them: kind, disconnect, sync transfer, caches, tagged queues; rate, transfer flags, mode 2.
model::DeviceParameterInput ParameterInputOf(const model::CController& c, const model::CDevice& d,
                                             const DriveSettingsChoice& choice);

}  // namespace guiconsole
