// Group 7: the physical device table.

#include "model/controller/child_index.h"
#include "model/simple_string.h"
#include "snmpagent/mib_access.h"
#include "snmpagent/mib_drive_links.h"
#include "snmpagent/mib_groups.h"
#include "snmpagent/mib_names.h"
#include "snmpagent/mib_statistics.h"
#include "snmpagent/monitor_interval.h"

namespace snmpagent {

namespace {

constexpr uint8_t kScsi2 = 1;
constexpr uint8_t kScsi3 = 0x11;
constexpr int32_t kUnlistedRateValue = 15;

// Level bytes 0, 1 and 0x11 become 1, 2 and 3; any other byte reads 0. The write of column 19
// applies the same mapping backwards.
int32_t ScsiLevelValue(uint8_t level) {
    switch (level) {
        case 0: return 1;
        case kScsi2: return 2;
        case kScsi3: return 3;
        default: return 0;
    }
}

// The disk after this one in its logical drive's member list.
const model::CDevice* NextMember(const model::CController& c, const model::CDevice& d, int32_t self) {
    const model::CLogicalDrive* drive = model::ChildAt(c.logicalDrives, d.logicalIndex);
    if (!drive) return nullptr;
    // `self` is the device's index in the controller's list, the same kind of index that `members`
    // holds. After the last member the result is -1, which names no device, so the chain ends with
    // null.
    const int32_t next = NextAfter(drive->members, self);
    return model::ChildAt(c.devices, next);
}

// Holds the controller's lock for the lookup alone; the setters called on the result run after it
// is released.
model::CDevice* DeviceAt(const MibCell& cell) {
    auto lock = cell.controller.ReadLock();
    return model::ChildAt(cell.controller.devices, cell.row);
}

}  // namespace

// The first switch serves the columns that need the controller's lists, and the second those that
// read the device's own data. The split matters for locking: MibPlaceText takes the lock of the
// device it is given, so column 1 must be finished before this function locks the same device.
void ReadDeviceCell(uint32_t column, const MibCell& cell, CMibValue& out) {
    const model::CController& c = cell.controller;
    auto lock = c.ReadLock();
    const model::CDevice* found = model::ChildAt(c.devices, cell.row);
    if (!found) return;
    const model::CDevice& d = *found;
    switch (column) {
        case 1: out = CMibValue(MibPlaceText(&d)); return;
        case 7: out = CMibValue(static_cast<int32_t>(cell.controllerK)); return;
        case 8: out = CMibValue(MibName({MIB_GROUP_CONTROLLERS, 1, 1, cell.controllerK})); return;
        case 9: out = DriveNumberValue(LogicalDriveRef(c, d.logicalIndex)); return;
        case 10: out = DriveLinkValue(LogicalDriveRef(c, d.logicalIndex), cell.controllerK); return;
        case 11: out = CMibValue(LogicalDriveRef(c, d.logicalIndex).group != 0 ? 1 : 0); return;
        case 12: out = CMibValue(MibPlaceText(NextMember(c, d, cell.row))); return;
        case 13: out = MibPlaceLink(NextMember(c, d, cell.row), cell.controllerK); return;
        case 14: out = CMibValue(NextMember(c, d, cell.row) ? 1 : 0); return;
        case 15: out = CMibValue(d.refreshInterval.load()); return;
        case 17: {
            const int32_t index = d.GetSyncRateIndex();
            // Indexes above 15 are folded into 15: index 7 reads 7, index 20 reads 15.
            out = CMibValue(index > kUnlistedRateValue ? kUnlistedRateValue : index);
            return;
        }
        default: break;
    }
    auto device = d.ReadLock();
    const model::DeviceParameters& p = d.params;
    const uint8_t level = p.scsiLevel();
    switch (column) {
        case 2: {
            // The vendor is brought to a width of 8 first, so the product name starts at the same
            // position in each row.
            std::string text(model::CSimpleString(p.vendor()).FixedWidth(8, true).View());
            text += p.product();
            out = CMibValue(text);
            break;
        }
        // Drops the top bit of the type byte: 0x85 reads 5.
        case 3: out = CMibValue(p.deviceType() & 127); break;
        case 4: out = CMibValue(d.channel); break;
        case 5: out = CMibValue(d.targetId); break;
        case 6: out = CMibValue(d.lun); break;
        case 16: out = CMibValue(static_cast<int32_t>(p.capacityBlocks() / 2048)); break;
        case 18: out = CMibValue(int32_t{p.disconnect()}); break;
        case 19: out = CMibValue(ScsiLevelValue(level)); break;
        // 2 means that the setting does not apply: at level byte 0 the flag is not reported, here
        // and in column 21. Otherwise a nonzero flag byte reads as 1.
        case 20: out = CMibValue(level != 0 ? (p.cacheFlags() != 0 ? 1 : 0) : 2); break;
        case 21: out = CMibValue(level != 0 ? int32_t{p.taggedQueues()} : 2); break;
        case 22: out = CMibValue(static_cast<int32_t>(p.lastStatus())); break;
        case 23: out = CMibValue(CMibValue::Counter32, d.stats[model::DeviceStatisticsWords::kRetriesWord]); break;
        case 24: out = CMibValue(CMibValue::Counter32, d.stats[model::DeviceStatisticsWords::kReassignsWord]); break;
        case 25:
        case 26:
        case 27:
        case 28:
            // Columns 25 to 28 pick entries 0 to 3 of the rate table.
            out = CMibValue(CMibValue::Gauge32, DeviceRate(d.stats, d.prevStats, MIB_RATE_COLUMN_KINDS[column - 25]));
            break;
        default: break;
    }
}

// Returns false for an absent row or a column without a setter; otherwise the device's own setter
// decides.
bool WriteDeviceCell(uint32_t column, const MibCell& cell, const CMibValue& in) {
    model::CDevice* d = DeviceAt(cell);
    if (!d) return false;
    switch (column) {
        case 15: return WriteMonitorInterval(*d, in.intValue);
        case 17: return d->SetSyncRateIndex(in.intValue);
        case 18: return d->SetParameterByte1(in.intValue != 0);
        case 19:
            switch (in.intValue) {
                case 1: return d->SetParameterByte0(0);
                case 2: return d->SetParameterByte0(kScsi2);
                case 3: return d->SetParameterByte0(kScsi3);
                // Takes other values without changing the level. That includes the 0 which an
                // unlisted level reads as, so a row can be written back as it was read.
                default: return true;
            }
        // These switches take any nonzero value as on.
        case 20: return d->SetParameterByte3(in.intValue != 0);
        case 21: return d->SetParameterByte4(in.intValue != 0);
        default: return false;
    }
}

}  // namespace snmpagent
