// The host drive commands of the logical window: Create New, Remove and Properties, with
// their update rules. Each holds the document busy while it runs; every library failure is
// shown, and after every rescan the objects are found again by number.

#include <algorithm>

#include "guiconsole/logical/host_drive_create.h"
#include "guiconsole/logical/host_drive_dlgs.h"
#include "guiconsole/logical/host_drive_rules.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/maintenance_refusal.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/controller/config_change.h"
#include "model/controller/firmware_builds.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

// DriveTypeOf turns a host drive into one of these values for the Properties dialog, and
// ClusterTypeOf turns the choice back into what is written, so both must change together with the
// dialog's own list.
constexpr int kTypeCluster = 0, kTypePrivate = 1, kTypePrivateOther = 2, kTypeDefault = 3;
// Both bits are negative: a set bit means the feature is off, so Properties ticks a box when its
// bit is clear. Attributes 0x04 show write back on and transaction tracking off; 0x05 shows both
// off.
constexpr uint8_t kWriteThroughBit = 0x01;
constexpr uint8_t kNoTransactionTrackingBit = 0x04;

// The dialog's drive type of a host drive.
int DriveTypeOf(const model::CHostDrive& h) {
    if (h.clusterType == model::CLUSTER_SHARED) return kTypeCluster;
    // One stored cluster type covers both private choices; a nonzero owner word alone tells them
    // apart.
    if (h.clusterType == model::CLUSTER_PRIVATE) return h.ownerWord != 0 ? kTypePrivateOther : kTypePrivate;
    return kTypeDefault;
}

// The cluster type a choice writes: 1 cluster, 2 for both private choices, 0 none.
uint8_t ClusterTypeOf(int driveType) {
    if (driveType == kTypeCluster) return model::CLUSTER_SHARED;
    // The two private choices write the same value, so the difference between them is not stored
    // by this step. A value outside the three tested, kTypeDefault among them, ends as no cluster
    // type.
    if (driveType == kTypePrivate || driveType == kTypePrivateOther) return model::CLUSTER_PRIVATE;
    return model::CLUSTER_NONE;
}

// Null when no host drive has the number. The pointer leads into c.hostDrives, so it must be
// looked up again after a rescan.
model::CHostDrive* HostDriveNumbered(model::CController& c, int32_t number) {
    const int32_t i = c.FindHostDrive(uint16_t(number));
    return i >= 0 ? &c.hostDrives[size_t(i)] : nullptr;
}

// New host drives on a cluster channel go without write back cache. True when any changed.
bool WriteThroughOnClusterChannels(model::CController& c, const std::vector<uint16_t>& numbers) {
    bool switched = false;
    for (uint16_t number : numbers) {
        model::CHostDrive* h = HostDriveNumbered(c, number);
        uint8_t onCluster = 0;
        // A drive that is gone, a failed channel query and a drive off the cluster channels are
        // all passed over silently.
        if (!h || !h->IsOnClusterChannel(onCluster) || onCluster == 0) continue;
        if (!h->SetWriteBack(false, false)) ReportLibraryError(h->status);
        // Set after a refused write too: the result tells the caller that a write was tried and
        // the configuration has to be read again.
        switched = true;
    }
    return switched;
}

}  // namespace

// ---- Create New ----

void CLogDoc::OnCreateHostDrive() {
    model::CController* c = SelectedController;
    if (!c) return;
    BusyFlagScope busy(m_busy);
    CNewHostDriveDlg dialog;
    // A cancelled dialog or an empty disk selection ends here, before anything is changed.
    if (dialog.DoModal() != IDOK || dialog.m_devices.empty()) return;
    HostDriveCreation creation(*c, dialog.m_devices, dialog.m_level);
    // Disk i takes drive builder i: more disks than builders cannot be built.
    if (!creation.EnoughBuilders()) return ReportLibraryError(model::AbsResult(model::ABS_NO_FREE_SPACE));
    if (AfxMessageBox(GetMessageText("M3006"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    CWaitCursor wait;
    // The leave below has to pass the same -1, and it runs whether or not the build succeeded.
    if (!c->EnterMaintenanceMode(-1)) return ReportMaintenanceRefusal(*c);
    const bool built = creation.Build();
    if (!c->LeaveMaintenanceMode(-1)) ReportLibraryError(c->status);
    // The order matters: the first rescan makes the new drives findable by number, then their
    // write back is switched off, and a second rescan runs only if that was tried. A failed first
    // rescan skips the cache step.
    if (built && RescanSelectedController(true) && WriteThroughOnClusterChannels(*c, creation.NewNumbers()))
        RescanSelectedController(true);
    // A failed build may have got part of the way, so the configuration is read again here as
    // well.
    if (!built) RescanSelectedController(true);
    if (!c->NotifyConfigChange(-1, false)) ReportLibraryError(c->status);
    RebuildConfigurationDocuments();
}

void CLogDoc::OnUpdateCreateHostDrive(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    ui->Enable(node && node->kind == ITEM_NEW_HOST_DRIVE);
}

// ---- Remove ----

// Maintenance for removing `h`: from x.23 for its own number, before that for the whole
// controller with every other host drive's base drive settled first. A failed walk leaves
// the mode again.
bool CLogDoc::EnterMaintenanceForRemove(model::CController& c, const model::CHostDrive& h) {
    // True means maintenance mode is held and the caller must leave it; on false the reason has
    // already been reported.
    if (model::UsesDriveMaintenance(c)) {
        if (c.EnterMaintenanceModeNew(h.number)) return true;
        ReportMaintenanceRefusal(c);
        return false;
    }
    if (!c.EnterMaintenanceModeOld()) {
        ReportMaintenanceRefusal(c);
        return false;
    }
    const std::vector<int32_t> carried = HostDrivesCarriedWith(c, h.logicalIndex);
    for (size_t i = 0; i < c.hostDrives.size(); ++i) {
        // The carried entries are indices into c.hostDrives, not drive numbers. With five host
        // drives and 2 and 3 carried, the walk prepares 0, 1 and 4.
        if (std::find(carried.begin(), carried.end(), int32_t(i)) != carried.end()) continue;
        if (c.PrepareHostDriveForMaintenance(c.hostDrives[i])) continue;
        // Reported before the leave, because that call reports through the same c.status and could
        // replace the reason.
        ReportLibraryError(c.status);
        if (!c.LeaveMaintenanceModeOld()) ReportLibraryError(c.status);
        return false;
    }
    return true;
}

void CLogDoc::OnRemoveHostDrive() {
    model::CController* c = SelectedController;
    const LogItem* node = SelectedNode();
    if (!c || !node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    model::CHostDrive* h = HostDriveOf(*node);
    // A mounted drive is turned down before the question is asked and before maintenance mode is
    // entered.
    if (h->mountedByOwner) {
        AfxMessageBox(GetMessageText("M5066"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // More than one carried entry means the removal reaches beyond a single host drive, so a
    // different question is asked.
    const bool several = HostDrivesCarriedWith(*c, h->logicalIndex).size() > 1;
    if (AfxMessageBox(GetMessageText(several ? "M3051" : "M3007"), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    CWaitCursor wait;
    if (!EnterMaintenanceForRemove(*c, *h)) return;
    // Copied now because the rescan below replaces the host drive objects, and leaving maintenance
    // mode still needs the number.
    const int32_t number = h->number;
    // Removed without the library's rescan: its status is read before the arrays change.
    if (!h->Remove(false, true)) ReportLibraryError(h->status);
    // Runs after a failed removal too, and while maintenance mode is still held.
    RescanSelectedController(true);
    if (!c->LeaveMaintenanceMode(number)) ReportLibraryError(c->status);
    if (!c->NotifyConfigChange(-1, false)) ReportLibraryError(c->status);
    RebuildConfigurationDocuments();
}

void CLogDoc::OnUpdateRemoveHostDrive(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CHostDrive* h = node ? HostDriveOf(*node) : nullptr;
    ui->Enable(h && MayRemoveHostDrive(*SelectedController, *h, AdminSwitch != 0));
}

// ---- Properties ----

void CLogDoc::OnHostDriveProperties() {
    model::CController* c = SelectedController;
    const LogItem* node = SelectedNode();
    if (!c || !node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    model::CHostDrive* h = HostDriveOf(*node);
    const int32_t number = h->number;
    CDrivePropertiesDlg dialog;
    dialog.m_driveType = DriveTypeOf(*h);
    dialog.m_writeBack = (h->entry.attributes() & kWriteThroughBit) == 0;
    dialog.m_transactionTracking = (h->entry.attributes() & kNoTransactionTrackingBit) == 0;
    // The starting values are kept so that only settings the user altered are written; OK without
    // a change writes nothing.
    const int initialType = dialog.m_driveType;
    const int initialWriteBack = dialog.m_writeBack;
    const int initialTracking = dialog.m_transactionTracking;
    if (dialog.DoModal() != IDOK) return;
    bool changed = false;
    // The cluster type goes first because its rescan replaces the object the cache attributes are
    // then written to. A refused write is reported, and the remaining changes are still tried.
    if (dialog.m_driveType != initialType) {
        if (!h->SetClusterType(ClusterTypeOf(dialog.m_driveType), false)) ReportLibraryError(h->status);
        changed = true;
        RescanSelectedController(true);
        h = HostDriveNumbered(*c, number);  // the rescan replaced the object
    }
    const bool tracking = dialog.m_transactionTracking != initialTracking;
    const bool writeBack = dialog.m_writeBack != initialWriteBack;
    // The drive can be null here only when the rescan after a cluster type change no longer found
    // its number; attribute changes still waiting are then reported as failed.
    if (h && (tracking || writeBack))
        changed |= ChangeHostDriveAttributes(*c, *h, dialog.m_writeBack != 0, dialog.m_transactionTracking != 0,
                                             writeBack, tracking);
    else if (!h && (tracking || writeBack)) ReportLibraryError(model::AbsResult(model::ABS_COMPONENT_MISSING));
    if (changed) RebuildConfigurationDocuments();
}

// Steps of Properties for the cache attributes; true when anything was written.
bool CLogDoc::ChangeHostDriveAttributes(model::CController& c, model::CHostDrive& h, bool writeBack, bool tracking,
                                        bool writeBackChanged, bool trackingChanged) {
    // This check covers the cache attributes only: a cluster type change made just before stays,
    // and false leaves the caller's own changed flag as it was.
    if (h.mountedByOwner) {
        AfxMessageBox(GetMessageText("M5066"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (trackingChanged) {
        // Turning tracking off on a mirror or array base brings up a notice with only an OK
        // button; the write follows regardless.
        if (!tracking && (h.baseKind & (model::HOST_BASE_MIRROR | model::HOST_BASE_ARRAY)) != 0)
            AfxMessageBox(GetMessageText("M5065"), MB_OK | MB_ICONINFORMATION);
        if (!h.SetTransactionTracking(tracking, false)) ReportLibraryError(h.status);
    }
    if (writeBackChanged && !h.SetWriteBack(writeBack, false)) ReportLibraryError(h.status);
    // One scan serves both writes. It comes last because h may no longer be valid after it.
    if (!c.ScanConfiguration()) ReportLibraryError(c.status);
    // Refused writes also end here, so the caller rebuilds the documents from what the scan read.
    return true;
}

void CLogDoc::OnUpdateHostDriveProperties(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CHostDrive* h = node ? HostDriveOf(*node) : nullptr;
    ui->Enable(h && MayEditHostDrive(*SelectedController, *h));
}

void CLogDoc::MapHostDriveCommands() {
    RegisterHostDriveDialogs();
    // The handlers capture this document, so the mapped commands must not be called after it is
    // destroyed.
    MapCommand(ID_HOST_DRIVE_CREATE, [this] { OnCreateHostDrive(); });
    MapCommand(ID_HOST_DRIVE_REMOVE, [this] { OnRemoveHostDrive(); });
    MapCommand(ID_HOST_DRIVE_PROPERTIES, [this] { OnHostDriveProperties(); });
    MapUpdate(ID_HOST_DRIVE_CREATE, [this](CCmdUI* ui) { OnUpdateCreateHostDrive(ui); });
    MapUpdate(ID_HOST_DRIVE_REMOVE, [this](CCmdUI* ui) { OnUpdateRemoveHostDrive(ui); });
    MapUpdate(ID_HOST_DRIVE_PROPERTIES, [this](CCmdUI* ui) { OnUpdateHostDriveProperties(ui); });
}

}  // namespace guiconsole
