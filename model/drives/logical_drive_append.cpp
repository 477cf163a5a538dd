// The logical drive a console appends after a drive builder created it.
#include "model/controller/child_array_access.h"
#include "model/controller/controller.h"
#include "model/drives/drive_table.h"

namespace model {

CLogicalDrive* CController::AppendLogicalDrive(uint16_t driveNumber, bool refresh) {
    // A second entry of one number would hide from FindLogicalDrive behind the first.
    if (FindLogicalDrive(driveNumber) >= 0) return nullptr;
    return &Editable(logicalDrives).emplace_back(number, driveNumber, DriveTableEntry{}, this, refresh);
}

}  // namespace model
