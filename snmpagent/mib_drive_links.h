#pragma once
// What the drive tables share: references to drive rows of other tables (their number
// columns and link columns), the base drive of a host drive, and the rate columns.

#include "model/controller/controller.h"
#include "snmpagent/mib_value.h"

#include <cstdint>
#include <vector>

namespace snmpagent {

// A drive row of group 3 to 6; group 0 names nothing.
struct DriveRef {
    uint32_t group = 0;
    int32_t index = -1;
    uint32_t number = 0;
};

DriveRef HostDriveRef(const model::CController& c, int32_t index);
DriveRef ArrayDriveRef(const model::CController& c, int32_t index);
DriveRef MirrorDriveRef(const model::CController& c, int32_t index);
DriveRef LogicalDriveRef(const model::CController& c, int32_t index);
// A logical drive, or the RAID-1 drive it is the master of when it belongs to one.
DriveRef ComponentRef(const model::CController& c, int32_t logicalIndex);

// The host drive's base drive: the array or RAID-1 drive its logical drive belongs to, else
// that logical drive.
DriveRef HostDriveBase(const model::CController& c, const model::CHostDrive& drive);
// The base drive's host drives; null for no base.
const std::vector<int32_t>* HostDrivesOf(const model::CController& c, const DriveRef& base);

// The entry after `value` in `list`, -1 when none.
int32_t NextAfter(const std::vector<int32_t>& list, int32_t value);
// The first entry, -1 for an empty list.
int32_t FirstOf(const std::vector<int32_t>& list);

// number + 1, 0 for no drive.
CMibValue DriveNumberValue(const DriveRef& ref);
// B.g.1.1.K.number+1, 0.0 for no drive.
CMibValue DriveLinkValue(const DriveRef& ref, uint32_t controllerK);
// The Gauge32 of rate column `column` (0 to 3 from the first rate column) of a drive block.
CMibValue DriveRateValue(const model::DriveStatistics& current, const model::DriveStatistics& previous,
                         uint32_t column);

}  // namespace snmpagent
