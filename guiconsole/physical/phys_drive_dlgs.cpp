/*
 * Fills the two drive dialogs from the raw parameter bytes of one device and formats the values
 * they show. Each dialog holds only a device index and resolves it through DeviceAt, so no device
 * pointer outlives a call. The settings dialog loads its members, lets the base class pass them to
 * the controls and then enables what the chip and firmware allow. The information dialog writes
 * its texts directly and refreshes the controller's status last, for the two counters.
 */
#include "guiconsole/physical/phys_drive_dlgs.h"

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/device_fields.h"
#include "model/controller/child_index.h"
#include "platform/gui/ddx.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

using namespace devfield;

model::CDevice* DeviceAt(int32_t index) {
    return SelectedController ? model::ChildAt(SelectedController->devices, index) : nullptr;
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }
const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }

}  // namespace

// The position in the list is the index that SyncRateOf takes, so both tables must keep the same
// order. For chip 6, entry 1 reads 20.0 MB/s and SyncRateOf(6, 1) gives 20000.
std::vector<std::string> RateListOf(uint8_t chip) {
    switch (chip) {
        case 4:
        case 5: return {"20.0 MB/s", "10.0 MB/s", "5.0 MB/s"};
        case 6: return {"40.0 MB/s", "20.0 MB/s", "10.0 MB/s", "5.0 MB/s"};
        case 7: return {"80.0 MB/s", "40.0 MB/s", "20.0 MB/s", "10.0 MB/s"};
        case 8:
        case 9: return {"160.0 MB/s", "80.0 MB/s", "40.0 MB/s", "20.0 MB/s"};
        default: return {"10.0 MB/s", "8.0 MB/s", "5.0 MB/s", "4.0 MB/s"};
    }
}

std::string DeviceTypeName(uint8_t type) {
    static const char* const kNames[] = {"Disk",   "Tape",    "Printer", "Processor", "WOD",
                                         "CD-ROM", "Scanner", "MOD",     "Jukebox",   "Comm."};
    // The bound matches the ten names, 0 to 9; a name added to the table needs it raised.
    return type <= 9 ? kNames[type] : "Unknown";
}

std::string CapacityMbText(uint32_t blocks, uint16_t blockSize) {
    // 64 bits: large disks and large blocks must neither wrap nor turn negative.
    const uint64_t mb = ((uint64_t(blocks) >> 10) * blockSize) >> 10;
    // Both shifts round down, and the first drops any blocks beyond a multiple of 1024. 2097152
    // blocks of 512 bytes give 2048 * 512 >> 10 = 1024, while 2047 blocks give 1 * 512 >> 10 = 0.
    return std::to_string(mb);
}

std::string ProtocolText(uint8_t scsiLevel, bool syncTransfer, uint32_t syncRate) {
    // The rate counts only while synchronous transfer is on. A rate of 10000 does not pass the
    // limit, 20000 does.
    if (scsiLevel == 0x11 || (syncTransfer && syncRate > 10001)) return "SCSI-III";
    return scsiLevel == 1 ? "SCSI-II" : "SCSI-I";
}

std::string SyncRateText(bool syncTransfer, uint32_t syncRate) {
    if (!syncTransfer) return "-";
    CString s;
    // The rate is in kB/s and its tenths are cut, not rounded: 20000 shows 20.0 and 2560 shows
    // 2.5, padded with a blank to two places.
    s.Format("%2u.%1u MB/s", syncRate / 1000, (syncRate % 1000) / 100);
    return s;
}

std::string CacheText(const model::CController& c, const model::CDevice& d) {
    // A device without tag capability shows no cache state, just as the settings dialog disables
    // both cache boxes for it.
    if (!Byte(d, kTagCapableAt)) return "-/-";
    const uint8_t flags = Byte(d, kCacheFlagsAt);
    // The bits read here, 0x20 for read and 0x08 for write, differ from the 0x10 and 0x04 that
    // ParameterInputOf writes. Without split caches bit 0 answers for both halves of the text.
    if (SplitCaches(c)) return std::string(OnOff(flags & 0x20)) + "/" + OnOff(flags & 0x08);
    return std::string(OnOff(flags & 0x01)) + "/" + OnOff(flags & 0x01);
}

// ---- settings ----

CPhysDriveSettingsDlg::CPhysDriveSettingsDlg(int32_t deviceIndex)
    : CDialog(IDD_PHYS_DRIVE_SETTINGS), m_device(deviceIndex) {
    MapCommand(IDC_DRIVE_SYNC, [this] { OnSyncTransfer(); });
    MapCommand(IDC_DRIVE_READ_CACHE, [this] { OnReadCache(); });
    MapCommand(IDC_DRIVE_WRITE_CACHE, [this] { OnWriteCache(); });
}

void CPhysDriveSettingsDlg::DoDataExchange(CDataExchange* dx) {
    // The index is -1 while nothing is selected in the list.
    DDX_CBIndex(dx, IDC_DRIVE_RATE, m_rateIndex);
    DDX_Check(dx, IDC_DRIVE_DISCONNECT, m_disconnect);
    DDX_Check(dx, IDC_DRIVE_TAGGED, m_taggedQueues);
    DDX_Check(dx, IDC_DRIVE_READ_CACHE, m_readCache);
    DDX_Check(dx, IDC_DRIVE_SYNC, m_syncTransfer);
    DDX_Check(dx, IDC_DRIVE_WRITE_CACHE, m_writeCache);
    DDX_Check(dx, IDC_DRIVE_DOMAIN_VALIDATION, m_domainValidation);
}

BOOL CPhysDriveSettingsDlg::OnInitDialog() {
    model::CDevice* d = DeviceAt(m_device);
    if (!d) return CDialog::OnInitDialog();
    const model::CController& c = *SelectedController;
    const uint8_t chip = ChipCode(c, d->channel);
    const bool tags = Byte(*d, kTagCapableAt) != 0;
    split_ = SplitCaches(c);
    m_disconnect = Byte(*d, kDisconnectAt) != 0;
    m_syncTransfer = Byte(*d, kSyncTransferAt) != 0;
    // Both bits must be set; one of them alone shows the box unchecked.
    m_domainValidation = (Word(*d, kTransferFlagsAt) & 0x0C) == 0x0C;
    // Without tag capability the three members stay 0, so their boxes appear unchecked as well as
    // disabled.
    if (tags) {
        m_taggedQueues = Byte(*d, kTaggedQueuesAt) != 0;
        const uint8_t flags = Byte(*d, kCacheFlagsAt);
        m_readCache = split_ ? (flags & 0x20) != 0 : (flags & 0x01) != 0;
        m_writeCache = split_ ? (flags & 0x08) != 0 : (flags & 0x01) != 0;
    }
    // The members must be loaded before this call, because the base class passes them to the
    // controls through DoDataExchange. The enabling below must follow it, since it reads the state
    // of the sync box.
    CDialog::OnInitDialog();
    EnableDlgItem(IDC_DRIVE_TAGGED, tags);
    EnableDlgItem(IDC_DRIVE_READ_CACHE, tags);
    EnableDlgItem(IDC_DRIVE_WRITE_CACHE, tags);
    EnableDlgItem(IDC_DRIVE_DOMAIN_VALIDATION, chip == 8 || chip == 9);
    EnableDlgItem(IDC_DRIVE_RATE, IsDlgButtonChecked(IDC_DRIVE_SYNC) != 0);
    ResetItemContent(IDC_DRIVE_RATE);
    for (const std::string& rate : RateListOf(chip)) AddItemString(IDC_DRIVE_RATE, rate);
    // The list is filled only now, after the data exchange, so the first and highest rate is
    // selected here explicitly. It is not the device's current rate.
    SetCurSel(IDC_DRIVE_RATE, 0);
    // This must come after the tag-based enabling above, which would otherwise switch the write
    // cache box on again.
    if (Word(*d, kTransferFlagsAt) & 0x02) EnableDlgItem(IDC_DRIVE_WRITE_CACHE, false);
    // Stands last for the same reason: on these channels the bus settings stay disabled whatever
    // was decided above, and the cache boxes keep their state.
    if (IsFibre(c, d->channel) || chip == 10) {
        for (UINT id :
             {IDC_DRIVE_SYNC, IDC_DRIVE_DOMAIN_VALIDATION, IDC_DRIVE_RATE, IDC_DRIVE_DISCONNECT, IDC_DRIVE_TAGGED})
            EnableDlgItem(id, false);
    }
    return TRUE;
}

void CPhysDriveSettingsDlg::OnSyncTransfer() { EnableDlgItem(IDC_DRIVE_RATE, IsDlgButtonChecked(IDC_DRIVE_SYNC) != 0); }

// Below x.19 one setting serves both caches.
void CPhysDriveSettingsDlg::OnReadCache() {
    // The boxes are kept equal because ParameterInputOf takes only readCache in this case; a click
    // on the write box alone would otherwise have no effect on the record.
    if (!split_) CheckDlgButton(IDC_DRIVE_WRITE_CACHE, int(IsDlgButtonChecked(IDC_DRIVE_READ_CACHE)));
}

void CPhysDriveSettingsDlg::OnWriteCache() {
    if (!split_) CheckDlgButton(IDC_DRIVE_READ_CACHE, int(IsDlgButtonChecked(IDC_DRIVE_WRITE_CACHE)));
}

// ---- information ----

CPhysDriveInfoDlg::CPhysDriveInfoDlg(int32_t deviceIndex) : CDialog(IDD_PHYS_DRIVE_INFO), m_device(deviceIndex) {}

BOOL CPhysDriveInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    model::CDevice* d = DeviceAt(m_device);
    if (!d) return TRUE;
    model::CController& c = *SelectedController;
    const auto& p = d->params;
    const bool sync = Byte(*d, kSyncTransferAt) != 0;
    const uint32_t rate = Word(*d, kSyncRateAt);
    CString text;
    SetDlgItemText(IDC_INFO_VENDOR, std::string(model::FixedTextView(p.vendor())));
    SetDlgItemText(IDC_INFO_PRODUCT, std::string(model::FixedTextView(p.product())));
    SetDlgItemText(IDC_INFO_REVISION, std::string(model::FixedTextView(p.revision())));
    SetDlgItemText(IDC_INFO_TYPE, DeviceTypeName(p.deviceType()));
    text.Format("%s/ %d/ %d", ChannelLabel(c, d->channel).c_str(), d->targetId, d->lun);
    SetDlgItemText(IDC_INFO_ADDRESS, text);
    text.Format("%u Bytes", unsigned(p.blockSize()));
    SetDlgItemText(IDC_INFO_BLOCK_SIZE, text);
    SetDlgItemText(IDC_INFO_CAPACITY_MB, CapacityMbText(p.capacityBlocks(), p.blockSize()));
    SetDlgItemText(IDC_INFO_CAPACITY_BLOCKS, std::to_string(p.capacityBlocks()));
    SetDlgItemText(IDC_INFO_INITIALIZED, YesNo(Byte(*d, kInitializedAt)));
    SetDlgItemText(IDC_INFO_REMOVABLE, YesNo(Byte(*d, kRemovableAt)));
    SetDlgItemText(IDC_INFO_WRITE_PROTECTED, YesNo(Byte(*d, kWriteProtectedAt)));
    // The # flag puts 0x before a nonzero status; zero prints as a plain 0.
    text.Format("%#lx", static_cast<unsigned long>(Word(*d, kLastStatusAt)));
    SetDlgItemText(IDC_INFO_LAST_STATUS, text);
    SetDlgItemText(IDC_INFO_GROWN, std::to_string(uint32_t(d->GetGrownDefects())));
    SetDlgItemText(IDC_INFO_PRIMARY, std::to_string(uint32_t(d->GetPrimaryDefects())));
    SetDlgItemText(IDC_INFO_PROTOCOL, ProtocolText(Byte(*d, kScsiLevelAt), sync, rate));
    SetDlgItemText(IDC_INFO_SYNC, OnOff(sync));
    SetDlgItemText(IDC_INFO_SYNC_RATE, SyncRateText(sync, rate));
    // The tagged queue setting counts only on a device that is capable of tags.
    SetDlgItemText(IDC_INFO_TAGGED, OnOff(Byte(*d, kTagCapableAt) && Byte(*d, kTaggedQueuesAt)));
    SetDlgItemText(IDC_INFO_CACHE, CacheText(c, *d));
    SetDlgItemText(IDC_INFO_DISCONNECT, OnOff(Byte(*d, kDisconnectAt)));
    // The device pointer and the references taken from it are not used beyond this call; the
    // counters go through a new lookup.
    static_cast<void>(c.RefreshStatus(false));  // a failed read keeps the counts read before
    // The status read may not rebuild the arrays, but look the device up again all the same.
    if (model::CDevice* after = DeviceAt(m_device)) {
        // Counts: never shown negative.
        SetDlgItemText(IDC_INFO_RETRIES, std::to_string(after->stats[model::DeviceStatisticsWords::kRetriesWord]));
        SetDlgItemText(IDC_INFO_REASSIGNS, std::to_string(after->stats[model::DeviceStatisticsWords::kReassignsWord]));
    }
    return TRUE;
}

}  // namespace guiconsole
