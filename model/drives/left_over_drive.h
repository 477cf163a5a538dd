#pragma once
// A single-disk logical drive that nothing of the configuration uses: no array drive lists
// it (as component or private hot fix drive), it is no RAID-1 member or pool hot fix drive,
// no host drive lies on it, and it bears the name the drive builder gives a new disk of its
// place, or none yet. A change that makes its new component of a free disk first and is
// stopped before the change itself is sent leaves such a drive behind, holding the disk the
// next console would otherwise offer as free.

#include <cstdint>
#include <vector>

namespace model {

class CController;
class CLogicalDrive;

bool IsLeftOverDiskDrive(const CLogicalDrive& ld);
// The logical drive indices of the left-over drives of at least `minimumSectors`, in order.
std::vector<int32_t> LeftOverDiskDrives(const CController& c, uint32_t minimumSectors);

}  // namespace model
