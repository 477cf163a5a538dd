// Add RAID1 Component and Remove RAID1 Component of the logical window: a logical drive or a
// RAID-1 drive is mirrored onto new disks, or members are taken out of a RAID-1 drive. Every
// step after a change looks its drives up again by number.

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_drive_change.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/missing_component_cleanup.h"
#include "guiconsole/logical/new_disk_preparation.h"
#include "guiconsole/logical/raid1_dialogs.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/controller/config_change.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/host_drive.h"
#include "platform/gui/message_box.h"

namespace guiconsole {
namespace {

// The host drive that decides for a logical drive: its array's first, else its own first.
const model::CHostDrive* DecidingHostDrive(const model::CController& c, const model::CLogicalDrive& l) {
    int32_t h = -1;
    if (l.arrayIndex >= 0 && size_t(l.arrayIndex) < c.arrayDrives.size() &&
        !c.arrayDrives[size_t(l.arrayIndex)].hostDrives.empty())
        h = c.arrayDrives[size_t(l.arrayIndex)].hostDrives.front();
    else if (!l.hostDriveIndices.empty()) h = l.hostDriveIndices.front();
    return h >= 0 && size_t(h) < c.hostDrives.size() ? &c.hostDrives[size_t(h)] : nullptr;
}

bool LogicalDriveMayMirror(const model::CController& c, const model::CLogicalDrive& l) {
    if (l.mirrorIndex != -1 || l.IsAnyHotFix()) return false;
    if (!model::HasClusterData(model::FirmwareMinor(c))) return true;
    const model::CHostDrive* h = DecidingHostDrive(c, l);
    // A cluster drive can be mirrored from the firmware build that mirrors cluster drives on.
    return !h || h->clusterType != model::CLUSTER_SHARED ||
           model::FirmwareBuild(c) >= model::FIRMWARE_BUILD_CLUSTER_MIRROR;
}

uint32_t CapacityOfFirstMember(const model::CController& c, const model::CMirrorDrive& m) {
    if (m.logicalIndices.empty()) return 0;
    const int32_t l = m.logicalIndices.front();
    return l >= 0 && size_t(l) < c.logicalDrives.size() ? c.logicalDrives[size_t(l)].record.capacity() : 0;
}

// The drive the command mirrors: a logical drive (kind 5) or a RAID-1 drive (6), by number.
struct DriveToMirror {
    uint32_t kind = 0;
    uint16_t number = 0;
    uint8_t format = 0;
    uint32_t minCapacity = 0;
};

// The new drives are selected on the drive and join it; a failure is reported with its status.
template <class Drive, class Join>
bool JoinSelected(model::CController& c, Drive* drive, const std::vector<uint16_t>& drives, Join join) {
    if (!drive) return false;
    drive->selected.clear();
    for (const uint16_t n : drives) drive->SelectDrive(c.FindLogicalDrive(n));
    if ((drive->*join)(false)) return true;
    ReportLibraryError(drive->status);
    return false;
}

// The new drives join the target found again by number.
bool JoinNewDrives(model::CController& c, const DriveToMirror& t, const std::vector<uint16_t>& drives) {
    if (t.kind == ITEM_LOGICAL_DRIVE)
        return JoinSelected(c, LogicalDriveNumbered(c, t.number), drives, &model::CLogicalDrive::AddMirrorComponents);
    return JoinSelected(c, MirrorDriveNumbered(c, t.number), drives, &model::CMirrorDrive::AddComponents);
}

}  // namespace

void CLogDoc::OnUpdateAddRaid1Component(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    bool enable = false;
    if (node && SelectedController) {
        if (const model::CLogicalDrive* l = LogicalDriveOf(*node))
            enable = LogicalDriveMayMirror(*SelectedController, *l);
        else if (const model::CMirrorDrive* m = MirrorDriveOf(*node))
            enable = m->IsConfigAllowed() && m->buildingCount == 0;
    }
    ui->Enable(enable);
}

void CLogDoc::OnUpdateRemoveRaid1Component(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CMirrorDrive* m = node ? MirrorDriveOf(*node) : nullptr;
    ui->Enable(m && m->IsConfigAllowed());
}

void CLogDoc::OnAddRaid1Component() {
    const LogItem* node = SelectedNode();
    if (!node || !SelectedController || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    model::CController& c = *SelectedController;
    DriveToMirror t{node->kind};
    if (model::CLogicalDrive* l = LogicalDriveOf(*node)) {
        t.number = l->number;
        t.format = WantedDiskFormat(c, l->HasOldDiskFormat());
        t.minCapacity = l->record.capacity();
    } else if (model::CMirrorDrive* m = MirrorDriveOf(*node)) {
        t.number = m->number;
        t.format = WantedDiskFormat(c, m->HasOldDiskFormat());
        if (!Proceeds(RemoveMissingComponents(c, *m, -1))) return;
        // The clean-up may have left a single drive.
        if (model::CMirrorDrive* again = MirrorDriveNumbered(c, t.number)) {
            t.minCapacity = CapacityOfFirstMember(c, *again);
        } else if (model::CLogicalDrive* single = LogicalDriveNumbered(c, t.number)) {
            t.kind = ITEM_LOGICAL_DRIVE;
            t.minCapacity = single->record.capacity();
        } else {
            return;
        }
    } else {
        return;
    }
    CAddRaid1ComponentDlg dialog;
    dialog.m_kind = int32_t(t.kind);
    dialog.m_minCapacity = t.minCapacity;
    dialog.m_target = t.number;
    if (dialog.DoModal() != IDOK || (dialog.m_devices.empty() && dialog.m_leftOver.empty())) return;
    if (!AskQuestion("M3008")) return;
    // Each disk needs a drive builder of its own: refused before anything changes.
    if (const ctrlaccess::ResultCode refused = CheckDriveBuilders(c, dialog.m_devices.size())) {
        ReportLibraryError(refused);
        return;
    }
    RunDriveChange(c, {t.number, false}, [&] {
        const NewDiskPreparation prepared = PrepareNewDisks(c, dialog.m_devices, t.format, true);
        if (prepared.failure != NewDiskPreparation::Failure::None) {
            ReportLibraryError(prepared.status);
            return false;
        }
        // Left-over drives the user took join first, then the drives just made.
        std::vector<uint16_t> joining = dialog.m_leftOver;
        joining.insert(joining.end(), prepared.driveNumbers.begin(), prepared.driveNumbers.end());
        return JoinNewDrives(c, t, joining);
    });
}

void CLogDoc::OnRemoveRaid1Component() {
    const LogItem* node = SelectedNode();
    model::CMirrorDrive* m = node && SelectedController && CheckNode(*node) ? MirrorDriveOf(*node) : nullptr;
    if (!m) return;
    BusyFlagScope busy(m_busy);
    model::CController& c = *SelectedController;
    const uint16_t number = m->number;
    const CleanupResult cleanup = RemoveMissingComponents(c, *m, number);
    if (!Proceeds(cleanup)) return;
    // After the clean-up's rescan the drive is read again; a single drive left has no members
    // to remove (the tree was rebuilt by the rescan).
    m = MirrorDriveNumbered(c, number);
    if (!m) return;
    CRemoveRaid1ComponentDlg dialog;
    dialog.m_mirror = m;
    if (dialog.DoModal() != IDOK || dialog.m_positions.empty()) return;
    if (!AskQuestion("M3007")) return;
    if (m->readyCount == 1 && dialog.m_positions.front() == 0) {
        AfxMessageBox(GetMessageText("M5023"), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    RunDriveChange(c, {number, true}, [&] {
        for (const int32_t position : dialog.m_positions) {
            if (!m->RemoveComponent(true, false, position)) {
                ReportLibraryError(m->status);
                return false;
            }
        }
        return true;
    });
}

}  // namespace guiconsole
