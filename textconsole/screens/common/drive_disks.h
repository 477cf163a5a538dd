#pragma once
// What the rooms show or check of a drive around a change: the disks of a logical drive, and
// whether a host drive carries partitions.

#include "model/controller/controller.h"

namespace textconsole::screens {

// The disks of logical drive `logicalIndex`, until Esc.
bool ShowLogicalDriveDisks(model::CController& c, int logicalIndex);
// True when host drive `hostNumber` has no partition (or is not there, or the partition
// check is switched off).
bool HasNoPartitions(const model::CController& c, int hostNumber);

}  // namespace textconsole::screens
