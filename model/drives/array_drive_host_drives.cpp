/*
 * Picks host drive numbers for logical drives that join or leave an array, reading the
 * controller's lists and changing nothing in them. Each function tries a preferred number first,
 * then a fallback, and can end with NO_DRIVE_NUMBER, which a caller must test for.
 */
#include "model/drives/array_drive_host_drives.h"

#include <algorithm>
#include <vector>

#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/controller/controller.h"
#include "model/drives/drive_change_support.h"
#include "model/drives/drive_geometry.h"

namespace model {

using ctrlaccess::ADDRESS_CONTROLLER;
using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// An index outside logicalDrives matches no drive, so a host drive without a valid link counts as
// belonging to none of the components.
bool OnDrive(const CController& c, const CHostDrive& h, uint16_t drive) {
    return h.logicalIndex >= 0 && static_cast<size_t>(h.logicalIndex) < c.logicalDrives.size() &&
           c.logicalDrives[static_cast<size_t>(h.logicalIndex)].number == drive;
}

}  // namespace

uint16_t NewArrayHostNumber(const CController& c, uint16_t arrayNumber, std::span<const uint16_t> components) {
    auto ofComponent = [&](const CHostDrive& h) {
        return std::any_of(components.begin(), components.end(), [&](uint16_t d) { return OnDrive(c, h, d); });
    };
    const bool taken = std::any_of(c.hostDrives.begin(), c.hostDrives.end(),
                                   [&](const CHostDrive& h) { return h.number == arrayNumber && !ofComponent(h); });
    if (!taken) return arrayNumber;
    // -1 means no component host drive found yet; with component host drives numbered 7 and 3 the
    // result is 3.
    int32_t lowest = -1;
    for (const CHostDrive& h : c.hostDrives)
        if (ofComponent(h) && (lowest < 0 || h.number < lowest)) lowest = h.number;
    if (lowest >= 0) return static_cast<uint16_t>(lowest);
    return c.PickDriveGroup(NO_DRIVE_NUMBER);
}

uint16_t LeavingDriveHostNumber(const CController& c, uint16_t drive, std::span<const int32_t> freed,
                                const std::set<int32_t>& given) {
    const bool held = std::any_of(c.hostDrives.begin(), c.hostDrives.end(), [&](const CHostDrive& h) {
        return h.number == drive && std::find(freed.begin(), freed.end(), h.number) == freed.end();
    });
    if (!held && given.count(drive) == 0) return drive;
    std::vector<int32_t> free;
    // Candidates are the builders' numbers: builders 4, 2 and 6 with 2 in `given` yield 4.
    for (const CDriveBuilder& b : c.builders)
        if (given.count(b.number) == 0) free.push_back(b.number);
    if (free.empty()) return NO_DRIVE_NUMBER;
    return static_cast<uint16_t>(*std::min_element(free.begin(), free.end()));
}

}  // namespace model
