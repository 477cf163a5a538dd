/*
 * Turns a controller's object lists into the table rows they appear as, each with its
 * sub-identifiers and the index of the object behind it. Drives are reduced to sorted, distinct
 * numbers, and devices to sorted places, because a walk through the MIB needs names in increasing
 * order. The caller's read lock on the controller keeps the lists steady meanwhile, and each
 * device is also locked while its place is read.
 */
#include "snmpagent/mib_rows.h"

#include "snmpagent/mib_access.h"

#include <algorithm>
#include <compare>

namespace snmpagent {

namespace {

constexpr uint32_t kDriveRows = 255;           // D = 1 to 255: drive numbers 0 to 254
constexpr uint32_t kHighLogicalFirst = 32767;  // and logical drives 32767 to 33022
constexpr uint32_t kHighLogicalLast = 33022;
constexpr int32_t kDeviceIds = 128;
constexpr int32_t kDeviceLuns = 8;

// Number 254 is the last ordinary one accepted; 255 is refused. The high range counts only when
// logical is true.
bool InDriveRange(uint32_t number, bool logical) {
    return number < kDriveRows || (logical && number >= kHighLogicalFirst && number <= kHighLogicalLast);
}

// Rows D = number + 1 of a drive list; a number listed twice shows its first object, as the
// controller's lookups do.
template <class Drives, class Find>
std::vector<MibRow> DriveRows(const Drives& drives, bool logical, Find find) {
    std::vector<uint32_t> numbers;
    numbers.reserve(drives.size());
    for (const auto& d : drives) {
        // Cut to 16 bits because the find functions take a number of that width.
        const uint32_t n = static_cast<uint32_t>(d.number) & 0xFFFF;
        if (InDriveRange(n, logical)) numbers.push_back(n);
    }
    // Sorting comes first because unique drops only equal neighbours. Array drives numbered 7, 2,
    // 7 and 300 leave 2 and 7, which become rows 3 and 8.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<MibRow> rows;
    rows.reserve(numbers.size());
    for (uint32_t n : numbers) {
        MibRow row;
        row.ids[0] = n + 1;
        row.count = 1;
        row.index = find(static_cast<uint16_t>(n));
        rows.push_back(row);
    }
    return rows;
}

// Rows H.I.L: for each id the luns count from the first up to the first one without a device.
// A place listed twice shows the first device of the list there, as the controller's lookup.
std::vector<MibRow> DeviceRows(const model::CController& c) {
    // A negative channel count gives no rows, and one above the model's limit is cut to it.
    const int32_t channels = std::clamp<int32_t>(c.channelCount, 0, static_cast<int32_t>(model::CONTROLLER_CHANNELS));
    // The order of the members is the sort order: channel, id and lun give the name order, and
    // index comes last so that of two devices at one place the one listed first is met first.
    struct Place {
        int32_t channel, targetId, lun, index;
        auto operator<=>(const Place&) const = default;
    };
    std::vector<Place> present;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const model::CDevice& d = c.devices[i];
        auto lock = d.ReadLock();
        // Devices outside these ranges, such as those with a negative position, get no row.
        if (d.channel >= 0 && d.channel < channels && d.targetId >= 0 && d.targetId < kDeviceIds && d.lun >= 0 &&
            d.lun < kDeviceLuns) {
            present.push_back({d.channel, d.targetId, d.lun, static_cast<int32_t>(i)});
        }
    }
    std::sort(present.begin(), present.end());
    std::vector<MibRow> rows;
    // The lun the current id must show next. Luns 0, 0, 1, 3 at one id give rows for 0 and 1: the
    // second 0 is skipped as a duplicate, and 3 is left out because 2 was expected. A new channel
    // or id starts again at 0.
    int32_t expectedLun = 0;
    for (size_t i = 0; i < present.size(); ++i) {
        const auto& p = present[i];
        const bool samePlace = i > 0 && p.channel == present[i - 1].channel && p.targetId == present[i - 1].targetId;
        if (samePlace && p.lun == present[i - 1].lun) continue;  // a later device at the same place
        if (!samePlace) expectedLun = 0;
        if (p.lun != expectedLun) continue;  // a gap below this lun hides it
        ++expectedLun;
        MibRow row;
        row.ids = {static_cast<uint32_t>(p.channel + 1), static_cast<uint32_t>(p.targetId + 1),
                   static_cast<uint32_t>(p.lun + 1)};
        row.count = 3;
        row.index = p.index;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// The index in each row is what the cell readers and writers later use to find the object, so it
// holds only as long as the lists do not change. An unknown group has no rows.
std::vector<MibRow> ListMibRows(const model::CController& c, uint32_t group, int32_t controllerIndex) {
    switch (group) {
        case MIB_GROUP_CONTROLLERS: {
            // The count stays 0: K alone names a controller's row, so no sub-identifiers follow
            // it.
            MibRow row;
            row.index = controllerIndex;
            return {row};
        }
        case MIB_GROUP_CHANNELS: {
            std::vector<MibRow> rows;
            const int32_t channels =
                std::clamp<int32_t>(c.channelCount, 0, static_cast<int32_t>(model::CONTROLLER_CHANNELS));
            for (int32_t h = 0; h < channels; ++h) {
                MibRow row;
                row.ids[0] = static_cast<uint32_t>(h + 1);
                row.count = 1;
                row.index = h;
                rows.push_back(row);
            }
            return rows;
        }
        case MIB_GROUP_HOST_DRIVES:
            return DriveRows(c.hostDrives, false, [&](uint16_t n) { return c.FindHostDrive(n); });
        case MIB_GROUP_ARRAY_DRIVES:
            return DriveRows(c.arrayDrives, false, [&](uint16_t n) { return c.FindArrayDrive(n); });
        case MIB_GROUP_MIRROR_DRIVES:
            return DriveRows(c.mirrorDrives, false, [&](uint16_t n) { return c.FindMirrorDrive(n); });
        case MIB_GROUP_LOGICAL_DRIVES:
            // Only logical drives may also use the high number range.
            return DriveRows(c.logicalDrives, true, [&](uint16_t n) { return c.FindLogicalDrive(n); });
        case MIB_GROUP_DEVICES: return DeviceRows(c);
        default: return {};
    }
}

}  // namespace snmpagent
