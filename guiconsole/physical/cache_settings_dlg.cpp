/*
 * Edits a controller's cache parameters through one table, kCacheFields, which drives loading,
 * exchange with the controls and saving alike. A record read from the controller is turned by
 * TakeRecord into m_values, one int per table row, and DoDataExchange moves those to and from the
 * controls. OnOK reverses the path, and OnDefault has the controller reset its values and then
 * reloads them. When a controller call fails, Fail reports the status and closes the dialog with
 * -1.
 */
#include "guiconsole/physical/cache_settings_dlg.h"

#include <bit>
#include <string>

#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/library_error.h"
#include "platform/gui/ddx.h"
#include "platform/gui/win_app.h"

namespace guiconsole {
namespace {

using K = CacheFieldKind;

constexpr int32_t kActiveSet = 0;
constexpr int32_t kEditedSet = 1;
constexpr uint32_t kMillion = 1000000;

// Position of the highest set bit, -1 for 0.
int Log2(uint32_t v) { return v == 0 ? -1 : 31 - std::countl_zero(v); }

int Listed(int position, const CacheField& f) { return position >= 0 && position <= f.maximum ? position : -1; }

}  // namespace

// A row's index is also its index in m_values, and rows are exchanged in this order. A combo's
// shift and maximum must agree with the entries OnInitDialog adds: NUM_SETS has shift 1 and last
// position 3, for 2, 4, 8 and 16.
const std::array<CacheField, kCacheFieldCount> kCacheFields = {{
    {"DO_EVENT_HIT", 1179, K::Flag, 8, 0, 0, 1},
    {"READ_AHEAD", 1183, K::Flag, 9, 0, 0, 1},
    {"ADD_FLUSH_PROCS", 1184, K::Flag, 10, 0, 0, 1},
    {"USE_XOR_ENGINE", 1185, K::Flag, 11, 0, 0, 1},
    {"NUM_SETS", 1186, K::PowerOf2, 12, 1, 0, 3},
    {"BLOCK_SIZE", 1187, K::PowerOf2, 16, 1, 0, 4},
    {"PARITY_FRACTION", 1190, K::Plus2, 20, 0, 0, 4},
    {"MIN_RD_AHD_DEPTH", 1200, K::PowerOf2, 28, 5, 0, 4},
    {"MAX_RD_AHD_DEPTH", 1201, K::PowerOf2, 32, 5, 0, 8},
    {"MAX_RD_AHD_PROCS", 1202, K::Plain, 24, 0, 1, 20},
    {"RD_AHD_FTR", 1191, K::Plain, 36, 0, 1, 20},
    {"MAX_NUM_BLOCKS", 1196, K::Plain, 40, 0, 1, 128},
    {"FLUSH_START_RATE", 1197, K::Plain, 44, 0, 1, 20},
    {"MAX_TIME_F_STOPPED", 1199, K::Million, 48, 0, 1, 20},
    {"MAX_AGE_DIRTY_BUF", 1198, K::Million, 52, 0, 1, 1200},
    {"MIN_PERCENT_DIRTY", 1192, K::Plain, 68, 0, 0, 100},
    {"FSTRAT1_THRESHOLD", 1193, K::Plain, 56, 0, 1, 20},
    {"FSTRAT2_TX_LENGTH", 1194, K::Plain, 60, 0, 1, 20},
    {"FSTRAT2_DCNT", 1195, K::Plain, 64, 0, 1, 32},
}};

// For NUM_SETS a stored 8 gives Log2 3, less shift 1, so position 2. A stored 1 gives -1 and a
// stored 32 gives 4, past the maximum 3, so both come back as -1.
int CacheFieldValue(const CacheField& f, const model::CacheSettingsRecord& r) {
    switch (f.kind) {
        case K::Flag: return r.U8(f.at) <= 1 ? r.U8(f.at) : -1;
        case K::PowerOf2:
            // Only a power of two is one of the list's values: 3 sets is none of 2, 4, 8, 16.
            return std::has_single_bit(r.U32(f.at)) ? Listed(Log2(r.U32(f.at)) - f.shift, f) : -1;
        case K::Plus2: return r.U32(f.at) >= 2 ? Listed(int(r.U32(f.at) - 2), f) : -1;
        // Clamped because a value above 0x7FFFFFFF would turn negative as an int and be taken for
        // "not listed" by PutCacheField.
        case K::Plain: return int(std::min<uint32_t>(r.U32(f.at), 0x7FFFFFFF));
        case K::Million: return int(r.U32(f.at) / kMillion);
    }
    return -1;
}

void PutCacheField(const CacheField& f, int value, model::CacheSettingsRecord& r) {
    if (value < 0) return;
    switch (f.kind) {
        case K::Flag: r.SetU8(f.at, uint8_t(value)); return;
        case K::PowerOf2: r.SetU32(f.at, 1u << (value + f.shift)); return;
        case K::Plus2: r.SetU32(f.at, uint32_t(value) + 2); return;
        case K::Plain: r.SetU32(f.at, uint32_t(value)); return;
        // The largest edit value, 1200, gives 1200000000, which still fits in 32 bits.
        case K::Million: r.SetU32(f.at, uint32_t(value) * kMillion); return;
    }
}

CCacheSettingsDlg::CCacheSettingsDlg() : CDialog(IDD_CACHE_SETTINGS) {
    MapCommand(IDC_CACHE_DEFAULT, [this] { OnDefault(); });
}

void CCacheSettingsDlg::DoDataExchange(CDataExchange* dx) {
    for (size_t i = 0; i < kCacheFields.size(); ++i) {
        const CacheField& f = kCacheFields[i];
        if (f.kind == K::Flag) {
            DDX_Radio(dx, f.control, m_values[i]);
        } else if (f.kind == K::Plain || f.kind == K::Million) {
            DDX_Text(dx, f.control, m_values[i]);
            DDV_MinMaxInt(dx, m_values[i], f.minimum, f.maximum);
        } else {
            DDX_CBIndex(dx, f.control, m_values[i]);
        }
        // Stops at the first field that fails, so one bad entry does not lead to a message for
        // each later one.
        if (dx->Failed()) return;
    }
}

void CCacheSettingsDlg::TakeRecord() {
    for (size_t i = 0; i < kCacheFields.size(); ++i) m_values[i] = CacheFieldValue(kCacheFields[i], m_record);
}

void CCacheSettingsDlg::Fail() {
    if (SelectedController) ReportLibraryError(SelectedController->status);
    EndDialog(-1);
}

BOOL CCacheSettingsDlg::OnInitDialog() {
    auto fill = [this](UINT id, int first, int last, int step) {
        // A step of 0 means counting up by one; any other step multiplies, so 2 to 16 with step 2
        // adds 2, 4, 8, 16.
        for (int v = first; v <= last; v = step ? v * step : v + 1) AddItemString(id, std::to_string(v));
    };
    // The lists are filled before CDialog::OnInitDialog, whose data exchange selects entries by
    // index and needs them to be there.
    fill(1186, 2, 16, 2);
    fill(1187, 2, 32, 2);
    fill(1190, 2, 6, 0);
    fill(1200, 32, 512, 2);
    fill(1201, 32, 8192, 2);
    if (!SelectedController || !SelectedController->ReadCacheSettings(kActiveSet, m_record)) {
        CDialog::OnInitDialog();
        Fail();
        return TRUE;
    }
    TakeRecord();
    CDialog::OnInitDialog();
    return TRUE;
}

void CCacheSettingsDlg::OnDefault() {
    model::CController* c = SelectedController;
    if (!c) return;
    bool ok = false;
    {
        CWaitCursor wait;
        // The chain stops at the first failure. The active set is read back only after the
        // defaults were applied, so the controls show what is now in effect without waiting for
        // OK.
        ok = c->ResetCacheSettings(kEditedSet) && c->ApplyCacheSettings(kEditedSet) &&
             c->ReadCacheSettings(kActiveSet, m_record);
    }
    if (!ok) return Fail();
    TakeRecord();
    UpdateData(FALSE);
}

void CCacheSettingsDlg::OnOK() {
    if (!UpdateData(TRUE)) return;  // the range message was shown; nothing is written
    model::CController* c = SelectedController;
    if (!c) return EndDialog(-1);
    // Works on a copy of the record as read, so fields with value -1 keep their stored contents,
    // and m_record changes only after both controller calls succeed.
    model::CacheSettingsRecord record = m_record;
    for (size_t i = 0; i < kCacheFields.size(); ++i) PutCacheField(kCacheFields[i], m_values[i], record);
    bool ok = false;
    {
        CWaitCursor wait;
        ok = c->WriteCacheSettings(kEditedSet, record) && c->ApplyCacheSettings(kEditedSet);
    }
    if (!ok) return Fail();
    m_record = record;
    EndDialog(IDOK);
}

}  // namespace guiconsole
