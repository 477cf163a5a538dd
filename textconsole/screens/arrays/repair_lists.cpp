/*
 * Sorts a controller's arrays and RAID-1 drives into the repair lists by reading their loaded
 * objects, without asking the controller anything. The result is therefore as fresh as the last
 * scan, and callers classify again after a change. An array's state picks its list, while a RAID-1
 * drive is judged by its counts of ready, failed and building members.
 */
#include "textconsole/screens/arrays/repair_lists.h"

#include "model/controller/child_index.h"
#include "model/drives/array_record.h"

namespace textconsole::screens {
namespace {

constexpr uint8_t kComponentMissing = 0x02;

void ClassifyArray(const model::CController& c, const model::CArrayDrive& a, RepairLists& l) {
    const RepairEntry e{RepairEntry::Kind::Array, a.number, -1};
    switch (a.record.state()) {
        case model::ARRAY_STATE_IDLE:
        case model::ARRAY_STATE_READY: break;
        case model::ARRAY_STATE_BUILD: l.build.push_back(e); break;
        case model::ARRAY_STATE_FAIL: l.fail.push_back(e); break;
        case model::ARRAY_STATE_REBUILD:
        case model::ARRAY_STATE_REBUILD_2: l.rebuild.push_back(e); break;
        default: l.error.push_back(e); break;
    }
    // This runs whatever the array's state is, so one array can stand in the fail list and also in
    // missingHotFix, once for each such drive.
    for (size_t i = 0; i < a.logicalIndices.size(); ++i) {
        const model::CLogicalDrive* component = model::ChildAt(c.logicalDrives, a.logicalIndices[i]);
        if (!component) continue;
        const model::CLogicalDrive& ld = *component;
        // Translates the position among the logical drives into the entry of the array record; a
        // negative result means no entry, and the state must not be read then.
        const int entry = a.FindComponent(static_cast<int32_t>(i));
        if (ld.IsPrivateHotFix() && entry >= 0 &&
            (a.record.ComponentState(static_cast<size_t>(entry)) & kComponentMissing) != 0)
            l.missingHotFix.push_back({RepairEntry::Kind::MissingHotFix, a.number, ld.number});
    }
}

}  // namespace

// A missing member shows in the count alone; a member that is present but failed shows only in bit
// 0x01 of its drive state.
bool HasFailedMember(const model::CController& c, const model::CMirrorDrive& m) {
    if (m.missingCount > 0) return true;
    for (int32_t li : m.logicalIndices)
        if (const model::CLogicalDrive* ld = model::ChildAt(c.logicalDrives, li);
            ld && (ld->record.driveState() & 0x01) != 0)
            return true;
    return false;
}

bool ClassifyArrays(const model::CController& c, RepairLists& lists) {
    lists.Clear();
    for (const model::CArrayDrive& a : c.arrayDrives)
        if (a.record.level() != 10) ClassifyArray(c, a, lists);
    for (const model::CMirrorDrive& m : c.mirrorDrives) {
        const RepairEntry e{RepairEntry::Kind::Mirror, m.number, -1};
        // The order decides: no ready member is an error even if members have failed, and a
        // failure outranks a running build. With one ready, one missing and one building member
        // the drive goes to `fail`.
        if (m.readyCount <= 0) lists.error.push_back(e);
        else if (HasFailedMember(c, m)) lists.fail.push_back(e);
        else if (m.buildingCount > 0) lists.build.push_back(e);
    }
    return true;
}

}  // namespace textconsole::screens
