#pragma once
// When the logical window's host drive commands apply to a host drive.

#include <cstdint>
#include <vector>

#include "model/controller/controller.h"

namespace guiconsole {

// The host drives carried with a logical drive: its array's, its RAID-1 drive's or its own
// (indices into the controller's host drives that it holds).
std::vector<int32_t> HostDrivesCarriedWith(const model::CController& c, int32_t logicalIndex);

// Drive Name and Properties: the host drive lies on a drive, and from x.30 it is no cluster
// drive mounted elsewhere.
bool MayEditHostDrive(const model::CController& c, const model::CHostDrive& h);

// Remove: the host drive lies on a drive, from x.30 it is neither a cluster drive mounted
// elsewhere nor another node's private drive, and without `admin` no host drive carried
// with it holds a partition.
bool MayRemoveHostDrive(const model::CController& c, const model::CHostDrive& h, bool admin);

// A valid partition table with at least one entry in use.
bool HoldsPartitions(const model::CHostDrive& h);

}  // namespace guiconsole
