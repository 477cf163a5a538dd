#pragma once
// The logical drive a disk makes, for tests that plug or refuse a disk and look for its drive.

#include <algorithm>
#include <cstdint>

#include "model/controller/controller.h"

namespace guiconsole::testing {

// The number of the logical drive made of the disk at channel/target (LUN 0), -1 when none.
inline int32_t DriveOnDisk(const model::CController& c, int channel, int target) {
    const int32_t disk = c.FindDevice(channel, target, 0);
    if (disk < 0) return -1;
    for (const model::CLogicalDrive& l : c.logicalDrives)
        if (std::find(l.members.begin(), l.members.end(), disk) != l.members.end()) return l.number;
    return -1;
}

}  // namespace guiconsole::testing
