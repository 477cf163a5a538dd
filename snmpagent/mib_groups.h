#pragma once
// The group handlers of the private MIB: one reader and one writer a table. A reader takes
// the controller's and the object's read locks itself; a writer reads what it needs under
// them and calls the library's setter with no lock held (setters may rescan). A writer
// returns false when the library refuses the change.

#include "model/controller/controller.h"
#include "snmpagent/mib_value.h"

#include <cstdint>
#include <string>

namespace snmpagent {

// One row of a table: its controller, K (the controller's position + 1) and the row index
// (the object's index in the controller's list; the channel index for channels).
struct MibCell {
    model::CController& controller;
    uint32_t controllerK;
    int32_t row;
};

void ReadControllerCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteControllerCell(uint32_t column, const MibCell& cell, const CMibValue& in);
void ReadChannelCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteChannelCell(uint32_t column, const MibCell& cell, const CMibValue& in);
void ReadHostDriveCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteHostDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in);
void ReadArrayDriveCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteArrayDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in);
void ReadMirrorDriveCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteMirrorDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in);
void ReadLogicalDriveCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteLogicalDriveCell(uint32_t column, const MibCell& cell, const CMibValue& in);
void ReadDeviceCell(uint32_t column, const MibCell& cell, CMibValue& out);
bool WriteDeviceCell(uint32_t column, const MibCell& cell, const CMibValue& in);

// The first 8 characters of a name SET, the length the firmware keeps.
std::string MibDriveName(const CMibValue& in);

// Channel + 1, id + 1 and lun + 1 of a device as three bytes (255 each for none), and the
// link to its device row (0.0 for none). The caller holds the controller's read lock.
std::string MibPlaceText(const model::CDevice* device);
CMibValue MibPlaceLink(const model::CDevice* device, uint32_t controllerK);

}  // namespace snmpagent
