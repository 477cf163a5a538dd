// The hot plug commands of the logical window: a newly plugged disk takes a failed array
// component's place or becomes the array's missing hot fix drive (Hot Plug: Replace Drive),
// or mirrors a drive (Hot Plug: Add RAID1 Component). Every failure is reported; nothing is
// changed outside maintenance mode, which is always left again.

#include "guiconsole/logical/drive_by_number.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_drive_change.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/logical/missing_component_cleanup.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/config_rescan.h"
#include "guiconsole/shared/hot_plug_dlgs.h"
#include "guiconsole/shared/hot_plug_prompt.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/host.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

constexpr uint32_t kHotPlugValue = 2;
constexpr uint8_t kReplaceableHotFixFlag = 4;

template <class Array>
auto* At(Array& array, int32_t index) {
    return index >= 0 && size_t(index) < array.size() ? &array[size_t(index)] : nullptr;
}

bool SharedCluster(const model::CController& c, const std::vector<int32_t>& hostDrives) {
    const model::CHostDrive* h = hostDrives.empty() ? nullptr : At(c.hostDrives, hostDrives.front());
    return h && h->clusterType == model::CLUSTER_SHARED;
}

enum class ClusterOf { ArrayOfLogical, Logical };

// The drive a hot plug works on: the node's logical drive, or a RAID-1 node's first member
// once its missing members are cleaned up, and whether the node's host drive is shared by a
// cluster.
struct Subject {
    uint16_t number = 0;  // the logical drive L
    bool cluster = false;
};

bool ClusterNode(const model::CController& c, const model::CLogicalDrive* l, const model::CMirrorDrive* m,
                 ClusterOf rule) {
    if (l) {
        const model::CArrayDrive* a = rule == ClusterOf::ArrayOfLogical ? At(c.arrayDrives, l->arrayIndex) : nullptr;
        return SharedCluster(c, a ? a->hostDrives : l->hostDriveIndices);
    }
    if (!m->hostDrives.empty()) return SharedCluster(c, m->hostDrives);
    const model::CArrayDrive* a = At(c.arrayDrives, m->arrayIndex);
    return a && SharedCluster(c, a->hostDrives);
}

// False when the command ends here (the user declined the clean-up, or it failed).
bool FindSubject(CLogDoc& doc, const LogItem& node, model::CController& c, ClusterOf rule, Subject& out) {
    model::CLogicalDrive* l = doc.LogicalDriveOf(node);
    model::CMirrorDrive* m = l ? nullptr : doc.MirrorDriveOf(node);
    if (!l && !m) return false;
    out.cluster = ClusterNode(c, l, m, rule);
    if (l) {
        out.number = l->number;
        return true;
    }
    const uint16_t mirrorNumber = m->number;
    if (m->missingCount != 0 && !Proceeds(RemoveMissingComponents(c, *m, -1))) return false;
    // The clean-up rescanned; a RAID-1 drive left with one member is that logical drive now.
    m = MirrorDriveNumbered(c, mirrorNumber);
    const model::CLogicalDrive* first = m && !m->logicalIndices.empty() ? At(c.logicalDrives, m->logicalIndices.front())
                                                                        : LogicalDriveNumbered(c, mirrorNumber);
    if (!first) return false;
    out.number = first->number;
    return true;
}

void ShowExclamation(const char* key) { AfxMessageBox(GetMessageText(key), MB_OK | MB_ICONEXCLAMATION); }

bool ConfirmCluster(bool cluster) {
    return !cluster || AfxMessageBox(GetMessageText("M2013"), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// The added disk's drive number, or -1 after a reported failure. The disk becomes a drive
// (not taken away again) and the controller is rescanned.
int32_t AddPluggedDisk(model::CController& c, int32_t channel, int32_t targetId) {
    CWaitCursor wait;
    model::HotPlugAddRecord record;
    record.channel = channel;
    record.targetId = targetId;
    record.maintenance = false;
    record.rescan = true;
    record.value = kHotPlugValue;
    if (c.HotPlugAddDisk(record)) return record.driveNumber;
    ReportLibraryError(c.status);
    return -1;
}

// The change's failure is reported with the status of the object that failed.
template <class Object>
bool Reported(bool ok, const Object& failing) {
    if (!ok) ReportLibraryError(failing.status);
    return ok;
}

// Starts the pause and tells the user where to plug; false when the command ends (the pause
// is over then).
bool PauseForPlug(model::CController& c, int32_t channel, int32_t targetId, int32_t logicalIndex, bool noDrive) {
    bool started = false;
    {
        CWaitCursor wait;
        started = c.HotPlugStart(channel, targetId, logicalIndex, noDrive, LockSwitch != 0);
    }
    if (!started) {
        ReportLibraryError(c.status);
        c.HotPlugResume();
        return false;
    }
    if (HotPlugPrompt(c, channel, targetId, LockSwitch != 0)) return true;
    c.HotPlugResume();
    return false;
}

// The plugged disk becomes a drive and the array's private hot fix drive.
void ReplaceHotFix(model::CController& c, uint16_t arrayNumber, int32_t channel, int32_t targetId) {
    const int32_t added = AddPluggedDisk(c, channel, targetId);
    if (added < 0) return;
    CWaitCursor wait;
    model::CArrayDrive* a = ArrayDriveNumbered(c, arrayNumber);
    if (!a) return ReportLibraryError(model::AbsResult(model::ABS_INVALID_PARAMETER));
    a->selected.clear();
    a->SelectDrive(c.FindLogicalDrive(uint16_t(added)));
    // No rescan inside: it would rebuild the array this call still reports on.
    (void)RunInMaintenance(c, arrayNumber, [&] { return Reported(a->AddHotFix(false, false), *a); });
}

// The plugged disk takes the failed (or the chosen) component's place and the array rebuilds.
void ReplaceComponent(model::CController& c, int32_t channel, int32_t targetId, int32_t logicalIndex,
                      uint32_t capacity) {
    CWaitCursor wait;
    int32_t id = targetId;
    if (!c.HotPlugDetectAndReplace(channel, id, logicalIndex, capacity, true)) ReportLibraryError(c.status);
}

// The new drive becomes a RAID-1 member of L, or of the RAID-1 drive L now belongs to.
void MirrorOntoNewDrive(model::CController& c, uint16_t number, uint16_t added) {
    CWaitCursor wait;
    model::CLogicalDrive* l = LogicalDriveNumbered(c, number);
    if (!l) return ReportLibraryError(model::AbsResult(model::ABS_INVALID_PARAMETER));
    const int32_t newIndex = c.FindLogicalDrive(added);
    if (model::CMirrorDrive* m = At(c.mirrorDrives, l->mirrorIndex)) {
        (void)RunInMaintenance(c, m->number, [&] {
            m->selected.clear();
            m->SelectDrive(newIndex);
            return Reported(m->AddComponents(false), *m);
        });
        return;
    }
    (void)RunInMaintenance(c, number, [&] {
        l->selected.clear();
        l->SelectDrive(newIndex);
        return Reported(l->AddMirrorComponents(false), *l);
    });
}

void EndHotPlugChange(model::CController& c) {
    static_cast<void>(c.EndConfigChange());  // not every firmware takes the notice
    RescanSelectedController(false);
}

}  // namespace

void CLogDoc::OnHotPlugReplaceDrive() {
    const LogItem* node = SelectedNode();
    if (!SelectedController || !node || !CheckNode(*node)) return;
    model::CController& c = *SelectedController;
    BusyFlagScope busy(m_busy);
    Subject s;
    if (!FindSubject(*this, *node, c, ClusterOf::ArrayOfLogical, s)) return;
    const model::CLogicalDrive* l = LogicalDriveNumbered(c, s.number);
    const model::CArrayDrive* a = l ? At(c.arrayDrives, l->arrayIndex) : nullptr;
    if (!a) return;
    const uint8_t state = a->record.state();
    if (state == model::ARRAY_STATE_REBUILD || state == model::ARRAY_STATE_REBUILD_2) return ShowExclamation("M5067");
    const bool hotFix = l->IsAnyHotFix();
    int32_t failed = -1, own = -1;
    for (size_t i = 0; i < a->record.Components(); ++i) {
        const uint8_t number = a->record.ComponentNumber(i);
        if (number == l->number) own = int32_t(i);
        const model::CLogicalDrive* entry = LogicalDriveNumbered(c, number);
        if (a->record.ComponentState(i) != 0 && entry && !entry->IsAnyHotFix()) failed = int32_t(i);
    }
    if (failed >= 0 && !hotFix && own != failed) return ShowExclamation("M5017");
    if (failed >= 0 && hotFix && a->record.ComponentState(size_t(failed)) != kReplaceableHotFixFlag)
        return ShowExclamation("M5061");
    if (!ConfirmCluster(s.cluster)) return;
    int32_t channel = -1, targetId = 0;
    if (const model::CDevice* first =
            l->IsMissing() || l->members.empty() ? nullptr : At(c.devices, l->members.front())) {
        channel = first->channel;
        targetId = first->targetId;
    }
    CHotPlugCoordDlg coordinates(channel, targetId, s.cluster);
    if (coordinates.DoModal() != IDOK) return;
    const uint16_t arrayNumber = a->number;
    const int32_t logicalIndex = c.FindLogicalDrive(s.number);
    const uint32_t capacity = l->record.capacity();
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    if (PauseForPlug(c, coordinates.m_channel, coordinates.m_id, hotFix ? -1 : logicalIndex, failed >= 0)) {
        if (hotFix) ReplaceHotFix(c, arrayNumber, coordinates.m_channel, coordinates.m_id);
        else ReplaceComponent(c, coordinates.m_channel, coordinates.m_id, logicalIndex, capacity);
    }
    EndHotPlugChange(c);
}

void CLogDoc::OnHotPlugAddRaid1Component() {
    const LogItem* node = SelectedNode();
    if (!SelectedController || !node || !CheckNode(*node)) return;
    model::CController& c = *SelectedController;
    BusyFlagScope busy(m_busy);
    Subject s;
    if (!FindSubject(*this, *node, c, ClusterOf::Logical, s) || !ConfirmCluster(s.cluster)) return;
    CHotPlugCoordDlg coordinates(-1, 0, s.cluster);
    if (coordinates.DoModal() != IDOK) return;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    if (PauseForPlug(c, coordinates.m_channel, coordinates.m_id, -1, false)) {
        const int32_t added = AddPluggedDisk(c, coordinates.m_channel, coordinates.m_id);
        if (added >= 0) MirrorOntoNewDrive(c, s.number, uint16_t(added));
    }
    EndHotPlugChange(c);
}

void CLogDoc::OnUpdateHotPlugReplaceDrive(CCmdUI* ui) {
    // Hot plug on another machine needs the Admin switch.
    if (AdminSwitch == 0 && SelectedHost && SelectedHost->info.remoteTransport != 0) return ui->Enable(false);
    CanReplaceDrive(ui, true);
}

void CLogDoc::OnUpdateHotPlugAddRaid1Component(CCmdUI* ui) { OnUpdateAddRaid1Component(ui); }

void CLogDoc::MapHotPlugCommands() {
    MapCommand(ID_HOT_PLUG_REPLACE_DRIVE, [this] { OnHotPlugReplaceDrive(); });
    MapUpdate(ID_HOT_PLUG_REPLACE_DRIVE, [this](CCmdUI* ui) { OnUpdateHotPlugReplaceDrive(ui); });
    MapCommand(ID_HOT_PLUG_ADD_RAID1_COMPONENT, [this] { OnHotPlugAddRaid1Component(); });
    MapUpdate(ID_HOT_PLUG_ADD_RAID1_COMPONENT, [this](CCmdUI* ui) { OnUpdateHotPlugAddRaid1Component(ui); });
}

}  // namespace guiconsole
