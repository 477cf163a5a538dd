// The hot fix commands of the logical window: pool access of an array or RAID-1 drive,
// free disks made spares of it, and spares taken away again. After maintenance mode was
// entered the commands always leave it, rescan and redraw, so that partly done work shows.

#include <algorithm>
#include <optional>

#include "guiconsole/logical/disk_initialisation.h"
#include "guiconsole/logical/hot_fix_dlgs.h"
#include "guiconsole/logical/log_doc.h"
#include "guiconsole/logical/log_resources.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/busy_flag.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/maintenance_refusal.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/drive_change_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

bool Ask(const char* key) { return AfxMessageBox(GetMessageText(key), MB_YESNO | MB_ICONQUESTION) == IDYES; }

bool DiskFormatBuild(const model::CController& c) {
    return (c.info.firmwareBuild() & 0xFFFFFF) >= model::FIRMWARE_BUILD_DISK_FORMAT;
}

const model::CHostDrive* FirstHostDrive(const model::CController& c, const std::vector<int32_t>& hostDrives) {
    if (hostDrives.empty() || hostDrives.front() < 0 || size_t(hostDrives.front()) >= c.hostDrives.size())
        return nullptr;
    return &c.hostDrives[size_t(hostDrives.front())];
}

// What Add Hot Fix learned of the drive before its dialog opens.
struct HotFixTarget {
    uint32_t kind = 0;
    uint16_t number = 0;
    uint8_t format = kOldDiskFormat;
    uint8_t oldFormat = 0;
    uint32_t minCapacity = 0;
    bool clusterDrive = false;
};

HotFixTarget ArrayTarget(const model::CController& c, const model::CArrayDrive& a) {
    HotFixTarget t{ITEM_ARRAY_DRIVE, a.number};
    if (DiskFormatBuild(c)) {
        if (a.HasOldDiskFormat()) t.oldFormat = 1;
        else t.format = kNewDiskFormat;
    }
    t.minCapacity = SpareMinimumCapacity(a.record.level(), a.record.dataCount(), a.record.capacity());
    const model::CHostDrive* h = FirstHostDrive(c, a.hostDrives);
    t.clusterDrive = h && h->clusterType == 1;
    return t;
}

model::CMirrorDrive* MirrorNumbered(model::CController& c, uint16_t number) {
    const int32_t i = c.FindMirrorDrive(number);
    return i < 0 ? nullptr : &c.mirrorDrives[size_t(i)];
}

model::CArrayDrive* ArrayNumbered(model::CController& c, uint16_t number) {
    const int32_t i = c.FindArrayDrive(number);
    return i < 0 ? nullptr : &c.arrayDrives[size_t(i)];
}

// Takes the missing members out of the RAID-1 drive first; false when the command ends.
bool RemoveMissingMembers(model::CController& c, uint16_t number) {
    if (!Ask("M3031")) return false;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    if (!c.EnterMaintenanceMode(number)) {
        ReportMaintenanceRefusal(c);
        static_cast<void>(c.EndConfigChange());
        return false;
    }
    CWaitCursor wait;
    model::CMirrorDrive* m = MirrorNumbered(c, number);
    const bool removed = m && m->RemoveFailedComponents(false);
    const ctrlaccess::ResultCode status = m ? m->status : 0;
    const bool left = c.LeaveMaintenanceMode(number);
    const ctrlaccess::ResultCode leaveStatus = c.status;
    // A failed read leaves no RAID-1 drive, which ends the command below.
    const bool read = c.Rescan();
    const ctrlaccess::ResultCode readStatus = c.status;
    static_cast<void>(c.EndConfigChange());
    // Of the change and the leave the first failure is the one shown; a failed read after.
    if (!removed) ReportLibraryError(status);
    else if (!left) ReportLibraryError(leaveStatus);
    if (!read) ReportLibraryError(readStatus);
    return MirrorNumbered(c, number) != nullptr;
}

std::optional<HotFixTarget> MirrorTarget(model::CController& c, uint16_t number, bool& rescanned) {
    HotFixTarget t{ITEM_RAID1_DRIVE, number};
    model::CMirrorDrive* m = MirrorNumbered(c, number);
    if (!m) return std::nullopt;
    if (DiskFormatBuild(c)) {
        if (m->HasOldDiskFormat()) {
            AfxMessageBox(GetMessageText("M4057"), MB_OK | MB_ICONSTOP);
            return std::nullopt;
        }
        t.format = kNewDiskFormat;
    }
    if (m->missingCount != 0) {
        rescanned = true;
        if (!RemoveMissingMembers(c, number)) return std::nullopt;
        m = MirrorNumbered(c, number);
    }
    const int32_t first = m->logicalIndices.empty() ? -1 : m->logicalIndices.front();
    if (first >= 0 && size_t(first) < c.logicalDrives.size())
        t.minCapacity = c.logicalDrives[size_t(first)].record.capacity();
    const model::CHostDrive* h = FirstHostDrive(c, m->hostDrives);
    t.clusterDrive = h && h->clusterType == 1;
    return t;
}

// Each disk becomes a single-disk drive through its own drive builder, appended to the
// controller's logical drives so that the hot fix step finds it before any rescan. The new
// drive numbers; nullopt after a failure, which has been shown.
std::optional<std::vector<uint16_t>> MakeSpareDrives(model::CController& c, const std::vector<int32_t>& disks,
                                                     uint8_t format) {
    for (int32_t i : disks) {
        model::CDevice& d = c.devices[size_t(i)];
        if (!InitialiseDiskForDrive(c, d, format)) {
            ReportLibraryError(d.status);
            return std::nullopt;
        }
    }
    c.flags |= model::CONTROLLER_CONFIG_CHANGED;
    std::vector<uint16_t> numbers;
    for (size_t i = 0; i < disks.size(); ++i) {
        model::CDriveBuilder& b = c.builders[i];
        const uint16_t number = uint16_t(b.number);
        b.AddDevice(disks[i]);
        if (!b.CreateAndName(0, false)) {
            ReportLibraryError(b.status);
            return std::nullopt;
        }
        model::CLogicalDrive* made = c.AppendLogicalDrive(number, true);
        // The builder gave the drive a host drive of its number, which no scan has seen yet;
        // the entry without a record stands for it, so that making the drive a spare takes
        // it away first (the controller refuses a spare that carries one).
        if (made != nullptr && model::HasHostDriveLists(c)) made->hostDriveIndices.push_back(-1);
        numbers.push_back(number);
    }
    return numbers;
}

// False once the failure has been shown.
template <class Drive>
bool AddSpares(model::CController& c, Drive& drive, const std::vector<uint16_t>& numbers, bool pool) {
    for (uint16_t n : numbers)
        if (const int32_t l = c.FindLogicalDrive(n); l >= 0) drive.SelectDrive(l);
    bool ok = false;
    if constexpr (std::is_same_v<Drive, model::CArrayDrive>) ok = drive.AddHotFix(pool, false);
    else ok = drive.AddHotFix(false);
    if (!ok) ReportLibraryError(drive.status);
    return ok;
}

bool DisksValid(const model::CController& c, const std::vector<int32_t>& disks) {
    return std::all_of(disks.begin(), disks.end(), [&](int32_t i) { return i >= 0 && size_t(i) < c.devices.size(); });
}

}  // namespace

void CLogDoc::OnHotFixPoolAccess() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    BusyFlagScope busy(m_busy);
    const LogItem selected = *node;
    model::CArrayDrive* a = ArrayDriveOf(selected);
    model::CMirrorDrive* m = MirrorDriveOf(selected);
    if (!a && !m) return;
    CHotFixPoolDlg dialog;
    dialog.m_enabled = (a ? a->poolAccess : m->poolAccess) != 0;
    if (dialog.DoModal() != IDOK) return;
    if (a && !a->SetHotFixPoolAccess(dialog.m_enabled != 0)) ReportLibraryError(a->status);
    if (m && !m->SetHotFixPoolAccess(dialog.m_enabled != 0)) ReportLibraryError(m->status);
}

void CLogDoc::OnAddHotFix() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    model::CController& c = *SelectedController;
    BusyFlagScope busy(m_busy);
    bool rescanned = false;
    std::optional<HotFixTarget> target;
    if (const model::CArrayDrive* a = ArrayDriveOf(*node)) target = ArrayTarget(c, *a);
    else if (const model::CMirrorDrive* m = MirrorDriveOf(*node)) target = MirrorTarget(c, m->number, rescanned);
    // The clean-up's rescan replaced the objects the tree's nodes name.
    struct RebuildAfterRescan {
        CLogDoc& doc;
        const bool& rescanned;
        ~RebuildAfterRescan() {
            if (rescanned) doc.BuildTree();
        }
    } rebuild{*this, rescanned};
    if (!target) return;
    CAddHotFixDlg dialog;
    dialog.m_kind = target->kind;
    dialog.m_clusterDrive = target->clusterDrive;
    dialog.m_minCapacity = target->minCapacity;
    dialog.m_oldFormat = target->oldFormat;
    if (dialog.DoModal() != IDOK || dialog.m_devices.empty() || !DisksValid(c, dialog.m_devices)) return;
    // One drive builder per new drive: more disks than free drive numbers make nothing.
    if (dialog.m_devices.size() > c.builders.size()) {
        ReportLibraryError(model::AbsResult(model::ABS_NO_FREE_SPACE));
        return;
    }
    if (!Ask("M3008")) return;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    CWaitCursor wait;
    if (!c.EnterMaintenanceMode(target->number)) {
        ReportMaintenanceRefusal(c);
        static_cast<void>(c.EndConfigChange());
        return;
    }
    bool ok = false;
    if (const auto numbers = MakeSpareDrives(c, dialog.m_devices, target->format)) {
        if (model::CArrayDrive* a = target->kind == ITEM_ARRAY_DRIVE ? ArrayNumbered(c, target->number) : nullptr)
            ok = AddSpares(c, *a, *numbers, dialog.m_hotFixType == kPoolHotFix);
        else if (model::CMirrorDrive* m = MirrorNumbered(c, target->number)) ok = AddSpares(c, *m, *numbers, true);
    }
    // A failure to leave maintenance mode is news only after a success.
    if (!c.LeaveMaintenanceMode(target->number) && ok) ReportLibraryError(c.status);
    if (!c.Rescan()) ReportLibraryError(c.status);
    static_cast<void>(c.EndConfigChange());
    rescanned = true;
}

void CLogDoc::OnRemoveHotFix() {
    const LogItem* node = SelectedNode();
    if (!node || !CheckNode(*node)) return;
    model::CController& c = *SelectedController;
    BusyFlagScope busy(m_busy);
    const model::CArrayDrive* a = ArrayDriveOf(*node);
    const model::CMirrorDrive* m = MirrorDriveOf(*node);
    if (!a && !m) return;
    const uint16_t number = a ? a->number : m->number;
    CRemoveHotFixDlg dialog;
    dialog.m_kind = node->kind;
    dialog.m_array = a;
    if (dialog.DoModal() != IDOK || dialog.m_drives.empty() || !Ask("M3007")) return;
    static_cast<void>(c.BeginConfigChange());  // not every firmware takes the notice
    CWaitCursor wait;
    if (!c.EnterMaintenanceMode(number)) {
        ReportMaintenanceRefusal(c);
        static_cast<void>(c.EndConfigChange());
        return;
    }
    bool removedAll = true;
    for (int32_t l : dialog.m_drives) {
        model::CArrayDrive* array = a ? ArrayNumbered(c, number) : nullptr;
        model::CMirrorDrive* mirror = a ? nullptr : MirrorNumbered(c, number);
        const bool ok = array ? array->RemoveHotFix(l, true, false) : mirror && mirror->RemoveHotFix(l, true, false);
        if (!ok) {
            ReportLibraryError(array ? array->status : mirror ? mirror->status : 0);
            removedAll = false;
            break;
        }
    }
    if (!c.LeaveMaintenanceMode(number) && removedAll) ReportLibraryError(c.status);
    if (!c.Rescan()) ReportLibraryError(c.status);
    static_cast<void>(c.EndConfigChange());
    BuildTree();
}

void CLogDoc::OnUpdateHotFixPoolAccess(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CArrayDrive* a = node ? ArrayDriveOf(*node) : nullptr;
    ui->Enable((node && MirrorDriveOf(*node)) || (a && a->record.level() != 0));
}

void CLogDoc::OnUpdateAddHotFix(CCmdUI* ui) {
    const LogItem* node = SelectedNode();
    const model::CArrayDrive* a = node ? ArrayDriveOf(*node) : nullptr;
    const model::CMirrorDrive* m = node ? MirrorDriveOf(*node) : nullptr;
    ui->Enable((a && a->IsConfigAllowed() && a->record.level() != 0) || (m && m->IsConfigAllowed()));
}

void CLogDoc::MapHotFixCommands() {
    RegisterHotFixDialogs();
    MapCommand(ID_HOT_FIX_POOL_ACCESS, [this] { OnHotFixPoolAccess(); });
    MapCommand(ID_ADD_HOT_FIX, [this] { OnAddHotFix(); });
    MapCommand(ID_REMOVE_HOT_FIX, [this] { OnRemoveHotFix(); });
    MapUpdate(ID_HOT_FIX_POOL_ACCESS, [this](CCmdUI* ui) { OnUpdateHotFixPoolAccess(ui); });
    MapUpdate(ID_ADD_HOT_FIX, [this](CCmdUI* ui) { OnUpdateAddHotFix(ui); });
    MapUpdate(ID_REMOVE_HOT_FIX, [this](CCmdUI* ui) { OnUpdateAddHotFix(ui); });
}

}  // namespace guiconsole
