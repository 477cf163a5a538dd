/*
 * Holds the questions asked around a new host drive: which disks and level, which stripe size, how
 * much capacity per drive, and which properties. The levels on offer come from one table of
 * minimum disk counts and controller capabilities, evaluated again whenever the selection of disks
 * changes. Each dialog leaves its answer in its members for the caller to read once it has closed.
 * Level numbers, table rows, labels and radio button IDs all follow the same order and must change
 * together.
 */
#include "guiconsole/logical/host_drive_dlgs.h"

#include <array>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "guiconsole/shared/dialog_controls.h"
#include "guiconsole/shared/resource_ids.h"
#include "model/controller/config_change.h"
#include "model/controller/controller_description.h"
#include "model/controller/firmware_builds.h"
#include "platform/gui/ddx.h"
#include "platform/gui/resources.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

// Sectors of 512 bytes for the drop-down list's 16, 32, 64 and 128 KB.
constexpr std::array<uint32_t, 4> kStripeSectors = {32, 64, 128, 256};

using model::FirmwareMinor;

// The least number of disks of each level and the capability it needs.
struct LevelRule {
    int minimum;
    bool (*capable)(const model::CController&);
};
// Indexed by level number. Each hot fix row asks for one disk more than its plain level. RAID-0
// accepts either of two capabilities, and HostDriveCreation later uses the flag among them to
// decide between an array and a stripe.
const LevelRule kLevelRules[kLevelCount] = {
    {1, [](const model::CController&) { return true; }},
    {2, [](const model::CController& c) { return c.chaining != 0; }},
    {2, [](const model::CController& c) { return c.raid0 != 0 || (c.raidFlags & model::RAID_FLAG_RAID0) != 0; }},
    {2, [](const model::CController& c) { return c.raid1 != 0; }},
    {3, [](const model::CController& c) { return c.raid1 != 0; }},
    {3, [](const model::CController& c) { return (c.raidFlags & model::RAID_FLAG_RAID4) != 0; }},
    {4, [](const model::CController& c) { return (c.raidFlags & model::RAID_FLAG_RAID4) != 0; }},
    {3, [](const model::CController& c) { return (c.raidFlags & model::RAID_FLAG_RAID5) != 0; }},
    {4, [](const model::CController& c) { return (c.raidFlags & model::RAID_FLAG_RAID5) != 0; }},
    {4, [](const model::CController& c) { return (c.raidFlags & model::RAID_FLAG_RAID10) != 0; }},
    {5, [](const model::CController& c) { return (c.raidFlags & model::RAID_FLAG_RAID10) != 0; }},
};

// The Properties dialog offers cluster drives only where the controller can have them.
bool CanClusterDrives(const model::CController& c) {
    return c.board.clusterFeatures() && c.settings.settingsVersion() >= model::SettingsBlock::kVersionCluster;
}

}  // namespace

bool LevelEnabled(const model::CController& c, int level, int n) {
    // The range test guards the table, so -1 for no level is simply not enabled.
    if (level < 0 || level >= kLevelCount) return false;
    return n >= kLevelRules[level].minimum && kLevelRules[level].capable(c);
}

int PreselectedLevel(const model::CController& c, int n) {
    // The first enabled level wins. On a controller with RAID-5, four disks give RAID-5 with hot
    // fix and three give plain RAID-5; two disks give RAID-1 if the controller has it. With no
    // disk selected the result is -1.
    for (int level : {LEVEL_RAID5_HOT_FIX, LEVEL_RAID5, LEVEL_RAID1, LEVEL_SINGLE})
        if (LevelEnabled(c, level, n)) return level;
    return -1;
}

bool LevelHasHotFix(int level) {
    return level == LEVEL_RAID1_HOT_FIX || level == LEVEL_RAID4_HOT_FIX || level == LEVEL_RAID5_HOT_FIX ||
           level == LEVEL_RAID10_HOT_FIX;
}

// ---- New Host Drive ----

CNewHostDriveDlg::CNewHostDriveDlg() : CDialog(IDD_NEW_HOST_DRIVE) {
    MapNotify(IDC_NEW_HOST_DISKS, ControlNotify::ItemChanged, [this] { OnDisksChanged(); });
}

void CNewHostDriveDlg::DoDataExchange(CDataExchange* dx) { DDX_Radio(dx, IDC_LEVEL_SINGLE, m_level); }

bool CNewHostDriveDlg::IsCandidate(model::CController& c, size_t device) const {
    model::CDevice& d = c.devices[device];
    // Only a ready disk that belongs to no logical drive qualifies; the low 16 bits hold the drive
    // number.
    if (!d.IsDisk() || d.params.ready() == 0 || (d.params.logicalDrive() & 0xFFFF) != devfield::kNoLogicalDrive)
        return false;
    // A disk another node of the cluster uses is no candidate; an unanswered question is.
    return FirmwareMinor(c) < model::FIRMWARE_MINOR_CLUSTER || !d.ReadUsage() || d.usage.useWord() == 0;
}

BOOL CNewHostDriveDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_devices.clear();
    // Filled only once, even if the dialog is opened again. The order of adding fixes the image
    // numbers used for the entries: 0 for a fixed disk, 1 for a removable one.
    if (m_images.GetImageCount() == 0 && m_images.Create(32, 32)) {
        m_images.Add(IDB_DISK, RGB(0, 0, 0));
        m_images.Add(IDB_REMOVABLE_DISK, RGB(0, 0, 0));
    }
    // Done before the early return, so that without a list or controller no level can be chosen.
    for (int i = 0; i < kLevelCount; ++i) EnableDlgItem(IDC_LEVEL_SINGLE + UINT(i), false);
    if (!m_list.Attach(*this, IDC_NEW_HOST_DISKS) || !SelectedController) return TRUE;
    m_list.SetImageList(&m_images);
    model::CController& c = *SelectedController;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        if (!IsCandidate(c, i)) continue;
        const model::CDevice& d = c.devices[i];
        CString text;
        text.Format("%s/%d/%d\n", devfield::ChannelLabel(c, d.channel).c_str(), int(d.targetId), int(d.lun));
        const int item = m_list.InsertItem(m_list.GetItemCount(), (text + devfield::FixedWidthIdentity(d)).c_str(),
                                           devfield::Byte(d, devfield::kRemovableAt) ? 1 : 0);
        // Holds the device index, since skipped devices make it differ from the list position: if
        // only devices 0 and 3 qualify, entry 1 holds 3.
        m_list.SetItemData(item, uintptr_t(i));
    }
    return TRUE;
}

void CNewHostDriveDlg::OnDisksChanged() {
    if (!SelectedController) return;
    const int n = m_list.GetSelectedCount();
    // Cleared first, so that no check mark stays on a level that is about to be disabled. The
    // preselection then replaces whatever level the user had picked for the previous selection.
    SetCheckedRadio(IDC_LEVEL_SINGLE, -1);
    for (int i = 0; i < kLevelCount; ++i)
        EnableDlgItem(IDC_LEVEL_SINGLE + UINT(i), LevelEnabled(*SelectedController, i, n));
    SetCheckedRadio(IDC_LEVEL_SINGLE, PreselectedLevel(*SelectedController, n));
}

void CNewHostDriveDlg::OnOK() {
    // Emptied first because the dialog stays open when UpdateData fails, and a second OK would
    // otherwise list the disks twice.
    m_devices.clear();
    for (int item = m_list.GetNextItem(-1, LVNI_SELECTED); item >= 0; item = m_list.GetNextItem(item, LVNI_SELECTED))
        m_devices.push_back(int(m_list.GetItemData(item)));
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

// ---- Stripe size ----

CStripeSizeDlg::CStripeSizeDlg(uint32_t stripeSize) : CDialog(IDD_STRIPE_SIZE), m_stripeSize(stripeSize) {}

void CStripeSizeDlg::DoDataExchange(CDataExchange* dx) { DDX_CBIndex(dx, IDC_STRIPE_SIZE, m_sizeIndex); }

BOOL CStripeSizeDlg::OnInitDialog() {
    // The entries must keep the order of kStripeSectors, because only the index is read back.
    for (const char* size : {"16", "32", "64", "128"}) AddItemString(IDC_STRIPE_SIZE, size);
    // Index 3 is 128 KB or 256 sectors, index 1 is 32 KB or 64 sectors, the same defaults as in
    // BuildArrayDrive. The choice follows the firmware, not the size given to the constructor,
    // which remains the result only if the dialog is cancelled.
    m_sizeIndex =
        SelectedController && FirmwareMinor(*SelectedController) >= model::FIRMWARE_MINOR_LARGE_STRIPE ? 3 : 1;
    return CDialog::OnInitDialog();
}

void CStripeSizeDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    // With nothing selected the index is out of range and the size becomes 64 sectors.
    m_stripeSize = m_sizeIndex >= 0 && size_t(m_sizeIndex) < kStripeSectors.size() ? kStripeSectors[size_t(m_sizeIndex)]
                                                                                   : kStripeSectors[1];
    EndDialog(IDOK);
}

// ---- Capacity per drive ----

CCapacityDlg::CCapacityDlg(uint32_t maxCapacity)
    : CDialog(IDD_CAPACITY), m_maxCapacity(maxCapacity), m_capacity(maxCapacity) {}

void CCapacityDlg::DoDataExchange(CDataExchange* dx) {
    // A local copy takes the input, so a value outside 1 to the maximum never reaches m_capacity.
    unsigned capacity = m_capacity;
    DDX_Text(dx, IDC_CAPACITY, capacity);
    DDV_MinMaxUInt(dx, capacity, 1, m_maxCapacity);
    if (dx->m_bSaveAndValidate && !dx->Failed()) m_capacity = capacity;
}

BOOL CCapacityDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CString range;
    range.Format("(1...%ld)", long(m_maxCapacity));
    SetDlgItemText(IDC_CAPACITY_RANGE, range);
    return TRUE;
}

// ---- Properties ----

CDrivePropertiesDlg::CDrivePropertiesDlg() : CDialog(IDD_DRIVE_PROPERTIES) {}

void CDrivePropertiesDlg::DoDataExchange(CDataExchange* dx) {
    // The value is the position in the radio group: 0 cluster, 1 private, 2 private to the other
    // controller, 3 default.
    DDX_Radio(dx, IDC_TYPE_CLUSTER, m_driveType);
    DDX_Check(dx, IDC_WRITE_BACK, m_writeBack);
    DDX_Check(dx, IDC_TRANSACTION_TRACKING, m_transactionTracking);
}

BOOL CDrivePropertiesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (UINT id : {IDC_TYPE_CLUSTER, IDC_TYPE_PRIVATE, IDC_TYPE_PRIVATE_OTHER, IDC_TYPE_DEFAULT})
        EnableDlgItem(id, false);
    const model::CController* c = SelectedController;
    if (c && CanClusterDrives(*c)) {
        // Private can be chosen in each case, next to the type the drive has now. A drive of type
        // 2 may thus stay with the other controller or become private, but cannot be made a
        // cluster drive here.
        EnableDlgItem(IDC_TYPE_PRIVATE, true);
        if (m_driveType == 0 || m_driveType == 1) EnableDlgItem(IDC_TYPE_CLUSTER, true);
        else if (m_driveType == 2) EnableDlgItem(IDC_TYPE_PRIVATE_OTHER, true);
        else EnableDlgItem(IDC_TYPE_DEFAULT, true);
    } else {
        // Without cluster support, or without a controller, Default is the only type left.
        EnableDlgItem(IDC_TYPE_DEFAULT, true);
    }
    // The null test comes first, so the box is simply disabled when no controller is selected.
    EnableDlgItem(IDC_WRITE_BACK, c && FirmwareMinor(*c) >= model::FIRMWARE_MINOR_HOST_WRITE_BACK);
    return TRUE;
}

// ---- resources ----

namespace {

DialogResource NewHostDriveDialog() {
    ControlResource disks{ControlKind::ListIcon, IDC_NEW_HOST_DISKS};
    disks.multiple = true;
    disks.columns = 60;
    disks.lines = 8;
    static const char* const kLabels[kLevelCount] = {"&Single Disk",     "&Chaining", "RAID&0",           "RAID&1",
                                                     "RAID1 + &Hot Fix", "RAID&4",    "RAID4 + H&ot Fix", "RAID&5",
                                                     "RAID5 + Ho&t Fix", "RAI&D10",   "RAID10 + Hot &Fix"};
    std::vector<ControlResource> controls{Group("Disks"), disks, Group("RAID Level", true)};
    // IDs are counted up from IDC_LEVEL_SINGLE, so a button's position in the group equals its
    // level number, which the enabling loops and DDX_Radio depend on.
    for (int i = 0; i < kLevelCount; ++i) controls.push_back(Radio(IDC_LEVEL_SINGLE + UINT(i), kLabels[i], i == 0));
    controls.push_back(Ok());
    controls.push_back(Cancel());
    return {IDD_NEW_HOST_DRIVE, "New Host Drive", controls};
}

DialogResource StripeSizeDialog() {
    return {
        IDD_STRIPE_SIZE, "Drive Settings", {Label("Striping Size [KB]:"), {ControlKind::Combo, IDC_STRIPE_SIZE}, Ok()}};
}

DialogResource CapacityDialog() {
    return {IDD_CAPACITY,
            "Drive Settings",
            {Label("Capacity per Drive [MB]:"),
             {ControlKind::Edit, IDC_CAPACITY},
             Label(""),
             {ControlKind::ReadOnlyEdit, IDC_CAPACITY_RANGE},
             Ok()}};
}

DialogResource PropertiesDialog() {
    // The order of the radio buttons gives m_driveType its values, so a new type inserted in
    // between would shift the ones after it.
    return {IDD_DRIVE_PROPERTIES,
            "Properties",
            {Group("Drive Type"),
             Radio(IDC_TYPE_CLUSTER, "Cluster", true),
             Radio(IDC_TYPE_PRIVATE, "Private"),
             Radio(IDC_TYPE_PRIVATE_OTHER, "Private (other Controller)"),
             Radio(IDC_TYPE_DEFAULT, "Default"),
             Group(""),
             {ControlKind::Check, IDC_WRITE_BACK, "Write Back"},
             {ControlKind::Check, IDC_TRANSACTION_TRACKING, "Transaction Tracking"},
             Ok(),
             Cancel()}};
}

}  // namespace

void RegisterHostDriveDialogs() {
    // Later calls return here, so each template is registered once however often this is called.
    static bool done = false;
    if (done) return;
    done = true;
    static const DialogResource dialogs[] = {NewHostDriveDialog(), StripeSizeDialog(), CapacityDialog(),
                                             PropertiesDialog()};
    resources::RegisterDialogs(dialogs);
}

}  // namespace guiconsole
