/*
 * Fills the drive dialogs with text when they open. Each OnInitDialog runs the base class first,
 * looks its object up in SelectedController by m_index through At, and returns early if there is
 * none, so later code may use the pointer unchecked. Raw flags, states and sector counts become
 * words and units in the small text functions. The pointers point into the controller's own arrays
 * and are used only within the call; nothing is written back to the model.
 */
#include "guiconsole/logical/log_info_dlgs.h"

#include <algorithm>

#include "guiconsole/shared/app_globals.h"
#include "model/drives/array_record.h"
#include "model/drives/partition_table.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

// Bounds-checked lookup that gives a pointer into the container, or nullptr. The sign is tested
// before the cast, because -1, used here for "no such drive", would become a huge size_t. With
// three elements, index 2 gives the last one and index 3 gives nullptr. A const array yields a
// const pointer.
template <class Array>
auto* At(Array& array, int32_t index) {
    return index >= 0 && size_t(index) < array.size() ? &array[size_t(index)] : nullptr;
}

std::string Unsigned(uint32_t n) { return std::to_string(n); }
std::string Text(std::span<const char> field) { return std::string(model::FixedTextView(field)); }
const char* EnabledText(uint8_t on) { return on ? "Enabled" : "Disabled"; }

// The state byte of the array's component entry for logical drive `li`, -1 when the array
// has no entry for it.
int ComponentStateOf(const model::CArrayDrive& a, int32_t li) {
    // Two lookups are needed, since the array's record is searched by the drive's position in
    // logicalIndices and not by li itself. With logicalIndices {4, 7, 9} and li 7 the position is
    // 1, and FindComponent(1) gives the entry whose state is read.
    const auto at = std::find(a.logicalIndices.begin(), a.logicalIndices.end(), li);
    if (at == a.logicalIndices.end()) return -1;
    const int32_t entry = a.FindComponent(int32_t(at - a.logicalIndices.begin()));
    return entry < 0 ? -1 : a.record.ComponentState(size_t(entry));
}

void FillPartitionRows(CDialog& d, const model::PartitionTable& table) {
    for (size_t i = 0; i < IDC_PARTITION_ROWS.size(); ++i) {
        const auto& ids = IDC_PARTITION_ROWS[i];
        // The signature is tested for each row, so a table without it shows "-" in all rows. With
        // it, a row counts as used when the type byte of its raw entry is not zero.
        const bool used = table.signature == model::PARTITION_SIGNATURE &&
                          table.raw[i * model::PARTITION_ENTRY_SIZE + model::PartitionEntryLayout::kTypeAt] != 0;
        if (!used) {
            // Only the type column gets the dash; the row's other four fields are left untouched.
            d.SetDlgItemText(ids[0], "-");
            continue;
        }
        const model::PartitionInfo& p = table.entries[i];
        CString s;
        d.SetDlgItemText(ids[0], Text(p.typeName));
        d.SetDlgItemText(ids[1], std::to_string(int(p.startCylinder)));
        d.SetDlgItemText(ids[2], std::to_string(int(p.endCylinder)));
        // The casts here and below make the arguments match the format, which a variadic call does
        // not convert by itself.
        s.Format("%ld MB", long(p.sizeMB));
        d.SetDlgItemText(ids[3], s);
        s.Format("%d %%", int(p.percent));
        d.SetDlgItemText(ids[4], s);
    }
}

}  // namespace

// The owner word matters only for shared and private drives: a private drive with owner word 0
// reads "Private", with any other value "Private, wrong controller". Every other cluster type
// reads "Default".
std::string HostPropertiesText(uint8_t clusterType, int32_t ownerWord) {
    if (clusterType == model::CLUSTER_SHARED)
        return ownerWord != 0 ? "Cluster, remote mounted" : "Cluster, local mounted";
    if (clusterType == model::CLUSTER_PRIVATE) return ownerWord != 0 ? "Private, wrong controller" : "Private";
    return "Default";
}

std::string ComponentTypeText(const std::array<uint8_t, 3>& f) {
    using L = model::CLogicalDrive;
    // The combined role has to be tested before the single ones. The hot fix flag counts only when
    // neither master nor parity is set, and with no flag set the drive is a plain component.
    const bool master = f[L::kTableMaster] != 0, parity = f[L::kTableParity] != 0;
    if (master && parity) return "Master/Parity";
    if (master) return "Master";
    if (parity) return "Parity";
    if (f[L::kTablePrivateHotFix] != 0) return "Hot Fix";
    return "Component";
}

std::string MegabytesText(uint32_t sectors) {
    CString s;
    // 2048 sectors of 512 bytes make one MB, and the shift rounds down: 4095 sectors show as "1
    // MB". The shifted value always fits an int.
    s.Format("%d MB", int(sectors >> 11));
    return s;
}

BOOL CHostDriveInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const model::CHostDrive* h = SelectedController ? At(SelectedController->hostDrives, m_index) : nullptr;
    if (!h) return TRUE;
    SetDlgItemText(IDC_HOST_NUMBER, Unsigned(uint32_t(h->number)));
    SetDlgItemText(IDC_HOST_NAME, std::string(h->entry.name()));
    SetDlgItemText(IDC_HOST_CAPACITY, MegabytesText(h->entry.size()));
    SetDlgItemText(IDC_HOST_PROPERTIES, HostPropertiesText(h->clusterType, h->ownerWord));
    FillPartitionRows(*this, h->partitions);
    return TRUE;
}

BOOL CLogDriveInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const model::CController* c = SelectedController;
    const model::CLogicalDrive* l = c ? At(c->logicalDrives, m_index) : nullptr;
    if (!l) return TRUE;
    SetDlgItemText(IDC_LOG_NUMBER, Unsigned(l->number));
    SetDlgItemText(IDC_LOG_NAME, std::string(l->record.name()));
    SetDlgItemText(IDC_LOG_TYPE, Text(l->kindText));
    SetDlgItemText(IDC_LOG_STATUS, Text(l->stateText));
    SetDlgItemText(IDC_LOG_CAPACITY, MegabytesText(l->record.capacity()));
    SetDlgItemText(IDC_LOG_ATTRIBUTES, Text(l->accessText));
    // A RAID-1 component shows its status as a component: the u32 at byte 46 of its record.
    const uint32_t last = l->mirrorIndex >= 0
                              ? uint32_t(l->record.componentStatusLow()) | (uint32_t(l->recordWord) << 16)
                              : l->record.lastStatus();
    CString s;
    // The # flag puts 0X before a nonzero value, so 26 shows as "0X1A", while zero shows as a bare
    // "0".
    s.Format("%#X", last);
    SetDlgItemText(IDC_LOG_LAST_STATUS, s);
    FillComponentFields(*c, *l);
    return TRUE;
}

void CLogDriveInfoDlg::FillComponentFields(const model::CController& c, const model::CLogicalDrive& l) {
    // The dashes stay for a drive that belongs to no RAID-1 drive or no array drive. The two
    // memberships are looked at independently, so both pairs of fields can be filled.
    std::string raid1Type = "---", raid1Status = "---", arrayType = "---", arrayStatus = "---";
    if (l.mirrorIndex >= 0) {
        raid1Type = (l.number & model::LOGICAL_SLAVE_BIT) ? "Slave" : "Master";
        const uint8_t state = l.record.driveState();
        // Bit 0 wins over bit 1, so a state of 3 shows "fault".
        raid1Status = (state & 0x01) ? "fault" : (state & 0x02) ? "invalid" : "ok";
    }
    if (const model::CArrayDrive* a = At(c.arrayDrives, l.arrayIndex)) {
        arrayType = ComponentTypeText(l.tableFlags);
        const int state = ComponentStateOf(*a, m_index);
        // The negative test must come first: -1 has all bits set and would otherwise pass as
        // "missing". After it the first matching flag decides, in the order missing, failed,
        // invalid.
        arrayStatus = state < 0                                  ? "???"
                      : (state & model::ARRAY_COMPONENT_MISSING) ? "missing"
                      : (state & model::ARRAY_COMPONENT_FAILED)  ? "fail"
                      : (state & model::ARRAY_COMPONENT_INVALID) ? "invalid"
                                                                 : "ok";
    }
    // Runs after both blocks above so that it replaces whatever types they chose; the two status
    // texts are kept.
    if (l.IsPoolHotFix()) raid1Type = arrayType = "Pool Hot Fix";
    SetDlgItemText(IDC_LOG_RAID1_TYPE, raid1Type);
    SetDlgItemText(IDC_LOG_RAID1_STATUS, raid1Status);
    SetDlgItemText(IDC_LOG_ARRAY_TYPE, arrayType);
    SetDlgItemText(IDC_LOG_ARRAY_STATUS, arrayStatus);
}

BOOL CArrayDriveInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const model::CArrayDrive* a = SelectedController ? At(SelectedController->arrayDrives, m_index) : nullptr;
    if (!a) return TRUE;
    SetDlgItemText(IDC_ARRAY_NUMBER, Unsigned(a->number));
    SetDlgItemText(IDC_ARRAY_NAME, std::string(a->record.name()));
    SetDlgItemText(IDC_ARRAY_TYPE, Text(a->levelText));
    SetDlgItemText(IDC_ARRAY_STATUS, Text(a->stateText));
    SetDlgItemText(IDC_ARRAY_CAPACITY, MegabytesText(a->record.capacity()));
    SetDlgItemText(IDC_ARRAY_ATTRIBUTES, Text(a->accessText));
    CString s;
    // Halving turns 512-byte sectors into KB: a stripe of 128 shows as "64 KB".
    s.Format("%d KB", int(a->record.stripe() >> 1));
    SetDlgItemText(IDC_ARRAY_STRIPE, s);
    SetDlgItemText(IDC_ARRAY_POOL, EnabledText(a->poolAccess));
    return TRUE;
}

BOOL CRaid1DriveInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const model::CController* c = SelectedController;
    const model::CMirrorDrive* m = c ? At(c->mirrorDrives, m_index) : nullptr;
    if (!m) return TRUE;
    SetDlgItemText(IDC_RAID1_NUMBER, Unsigned(m->number));
    SetDlgItemText(IDC_RAID1_NAME, std::string(m->GetName()));
    SetDlgItemText(IDC_RAID1_TYPE, Text(m->levelText));
    SetDlgItemText(IDC_RAID1_STATUS, Text(m->stateText));
    CString s;
    s.Format("%d/%d", int(m->buildingCount), int(m->missingCount));
    SetDlgItemText(IDC_RAID1_INVALID_MISSING, s);
    SetDlgItemText(IDC_RAID1_POOL, EnabledText(m->poolAccess));
    // Capacity, attributes and the array role are taken from the first logical drive of the RAID-1
    // drive. If the list is empty, -1 makes At return nullptr and those fields stay unfilled,
    // while the ones set above remain.
    const int32_t li = m->logicalIndices.empty() ? -1 : m->logicalIndices.front();
    const model::CLogicalDrive* l = At(c->logicalDrives, li);
    if (!l) return TRUE;
    SetDlgItemText(IDC_RAID1_CAPACITY, MegabytesText(l->record.capacity()));
    SetDlgItemText(IDC_RAID1_ATTRIBUTES, Text(l->accessText));
    std::string type = "---", status = "---";
    if (const model::CArrayDrive* a = At(c->arrayDrives, l->arrayIndex)) {
        type = ComponentTypeText(l->tableFlags);
        // Not among the array's entries: the state is unknown.
        const int state = ComponentStateOf(*a, li);
        // Any nonzero state reads "missing" here; the single flags are not told apart as they are
        // in FillComponentFields.
        status = state < 0 ? "???" : state != 0 ? "missing" : "ok";
    }
    SetDlgItemText(IDC_RAID1_ARRAY_TYPE, type);
    SetDlgItemText(IDC_RAID1_ARRAY_STATUS, status);
    return TRUE;
}

}  // namespace guiconsole
