#pragma once
// The texts the drive lists show: where a host drive lies, the owner columns of host,
// logical, RAID-1 and array drives, and the rows of the drive list template.

#include <string>

#include "model/controller/controller.h"

namespace textconsole::screens {

// The drive a host drive lies on.
struct DriveBase {
    enum class Kind { None, Logical, Mirror, Array };
    Kind kind = Kind::None;
    int index = -1;  // in the controller's array of that kind
};
DriveBase BaseOf(const model::CController& c, const model::CHostDrive& h);
// The drive a host drive lies on, as the one object of its kind (the others nullptr; all
// nullptr when it has no base, or its link points past the controller's drives).
struct BaseDrive {
    const model::CArrayDrive* array = nullptr;
    const model::CMirrorDrive* mirror = nullptr;
    const model::CLogicalDrive* logical = nullptr;
};
BaseDrive BaseDriveOf(const model::CController& c, const model::CHostDrive& h);

std::string FormatHostDriveOwner(const model::CController& c, const model::CHostDrive& h);
std::string FormatDriveLabel(const model::CController& c, const model::CLogicalDrive& ld);
std::string FormatMirrorOwner(const model::CController& c, const model::CMirrorDrive& m);
std::string FormatArrayOwner(const model::CController& c, const model::CArrayDrive& a);

// The row of a host drive in the host drive list.
std::string HostDriveRow(const model::CController& c, const model::CHostDrive& h);
// The row of a logical drive: `mark` first, 's' for a number with bit 15, then its texts and
// `owner`.
std::string LogicalDriveRow(const model::CController& c, const model::CLogicalDrive& ld, char mark,
                            const std::string& state, const std::string& type, const std::string& owner);
// The row of an array drive and of a RAID-1 drive (with its first logical drive's name and
// access).
std::string ArrayDriveRow(const model::CController& c, const model::CArrayDrive& a);
std::string MirrorDriveRow(const model::CController& c, const model::CMirrorDrive& m);

// The first host drive number of a drive's host drive index list, -1 when it has none.
int FirstHostNumber(const model::CController& c, const std::vector<int32_t>& hostIndices);
// The logical drive of a RAID-1 drive's master, null when missing.
const model::CLogicalDrive* MasterOf(const model::CController& c, const model::CMirrorDrive& m);

std::string Text(std::span<const char> field);

}  // namespace textconsole::screens
