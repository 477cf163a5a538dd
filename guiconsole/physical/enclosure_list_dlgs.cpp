/*
 * Lists the controller's enclosure records, edits their texts and assigns disks to their slots.
 * Everything goes through ReadEnclosureRecord, which learns the entry count from a short head and
 * then reads a record of matching size. The name dialog changes only the texts of a record, while
 * the slot dialog builds a new entry list from its slot table. While that dialog is open,
 * assignments are also kept in the shared device objects of SelectedController, so each way out
 * must either write them or restore the old links.
 */
#include "guiconsole/physical/enclosure_list_dlgs.h"

#include <algorithm>

#include "access/byte_order.h"
#include "guiconsole/shared/app_globals.h"
#include "guiconsole/shared/latin1_text.h"
#include "guiconsole/shared/library_error.h"
#include "guiconsole/shared/message_table.h"
#include "model/abs_codes.h"
#include "model/controller/controller_records.h"
#include "model/devices/enclosure_status.h"
#include "platform/gui/ddx.h"
#include "platform/gui/message_box.h"
#include "platform/gui/time_text.h"

namespace guiconsole {
namespace {

using EnclosureTable = model::EnclosureTableLayout;

constexpr uint8_t kEntryKind = 3;

// Stops at a zero byte, at the end of the field or at the end of the buffer, so a text that fills
// its field needs no terminator and a short record gives a short or empty text.
std::string TextAt(const std::vector<uint8_t>& bytes, size_t at) {
    std::string text;
    for (size_t i = at; i < at + EnclosureTable::kTextSize && i < bytes.size() && bytes[i] != 0; ++i)
        text += char(bytes[i]);
    return text;
}

// At most 11 characters and a zero byte into the 12-byte field.
void PutText(std::vector<uint8_t>& bytes, size_t at, const std::string& latin1) {
    // Each byte of the field is set, so nothing of a longer old text remains: "ABC" becomes three
    // letters and nine zero bytes. There is no bounds check here; `bytes` must reach past the
    // field.
    for (size_t i = 0; i < EnclosureTable::kTextSize; ++i)
        bytes[at + i] = i < latin1.size() && i < size_t(ENCLOSURE_TEXT_MAX) ? uint8_t(latin1[i]) : 0;
}

// The limit is checked on the converted text because the record stores one byte per character,
// while UTF-8 takes two for a letter such as é. Conversion and limit matter only when the window's
// text is being saved.
void DdxLatin1Text(CDataExchange* dx, UINT id, std::string& value) {
    DDX_Text(dx, id, value);
    if (!dx->Active() || !dx->m_bSaveAndValidate) return;
    const auto latin1 = Utf8ToLatin1(value);
    if (!latin1) return dx->Fail("Enter only characters of the Latin-1 set.");
    DDV_MaxChars(dx, *latin1, ENCLOSURE_TEXT_MAX);
}

}  // namespace

std::string EnclosureRecord::Vendor() const { return TextAt(bytes, EnclosureTable::kVendorAt); }
std::string EnclosureRecord::Name() const { return TextAt(bytes, EnclosureTable::kNameAt); }

// `count` is checked against the real buffer size, so a count too large for the buffer yields
// fewer entries instead of reading past its end. In a 56-byte record entry 1 starts at 40 and
// fits, since 40 + 8 + 8 = 56; entry 2 would need 64 and ends the loop. The kind byte at offset 4
// of an entry is not returned.
std::vector<EnclosureEntry> EnclosureRecord::Entries() const {
    std::vector<EnclosureEntry> out;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t at = EnclosureTable::kEntriesAt + EnclosureTable::kEntrySize * k;
        // The record ends with 8 bytes after its entries.
        if (at + EnclosureTable::kEntrySize + (EnclosureTable::kHeadSize - EnclosureTable::kEntriesAt) > bytes.size())
            break;
        out.push_back({ctrlaccess::GetU32(bytes, at), bytes[at + 5], bytes[at + 6], bytes[at + 7]});
    }
    return out;
}

// Works in two steps: the head gives the count n, then the buffer is sized from n and filled by
// the second read. When it returns false, `record` may already hold a count and a partly filled
// buffer, so callers must use it only after true.
bool ReadEnclosureRecord(model::CController& c, int32_t e, EnclosureRecord& record, ctrlaccess::ResultCode& rc,
                         EmptyRecord empty) {
    const uint32_t selector = EnclosureTable::kSelectorBase | uint32_t(e);
    std::array<uint8_t, model::ENCLOSURE_INFO_HEAD_SIZE> head{};
    ctrlaccess::PutU32(head, model::ENCLOSURE_INFO_SELECTOR_AT, selector);
    record = {};
    if (!c.ReadEnclosure(head)) {
        rc = c.status;
        return false;
    }
    const uint32_t n = ctrlaccess::GetU32(head, model::ENCLOSURE_INFO_COUNT_AT);
    // The sign is tested first because a negative `enclosureWord` cast to unsigned would become a
    // huge limit and let any count through.
    if (c.enclosureWord < 0 || n > uint32_t(c.enclosureWord)) {
        rc = model::ABS_LAYER_BITS | model::ABS_INVALID_PARAMETER;
        return false;
    }
    record.count = n;
    // Three entries give 3 * 8 + 40 = 64 bytes. The selector and count must be in the buffer
    // before the second read is issued.
    record.bytes.assign(size_t(n) * EnclosureTable::kEntrySize + EnclosureTable::kHeadSize, 0);
    ctrlaccess::PutU32(record.bytes, EnclosureTable::kSelectorAt, selector);
    ctrlaccess::PutU32(record.bytes, EnclosureTable::kEntryCountAt, n);
    rc = ctrlaccess::RESULT_OK;
    // The record then holds only zeros, the selector and the count, which is enough for a list
    // line; the second read is saved.
    if (n == 0 && empty == EmptyRecord::Skip) return true;
    if (!c.ReadEnclosureSlots(record.bytes)) {
        rc = c.status;
        return false;
    }
    rc = ctrlaccess::RESULT_OK;
    return true;
}

std::string EnclosureLine(const EnclosureRecord& record) {
    // An enclosure without entries counts as not configured, and its texts stay blank even if the
    // record was read and holds some.
    const bool configured = record.count > 0;
    // Laid out in Latin-1, where a character is a byte, then shown as UTF-8.
    const std::string vendor = configured ? record.Vendor() : "";
    const std::string name = configured ? record.Name() : "";
    CString line;
    line.Format("Vendor: %12s\tName: %12s\tStatus: %s", vendor.c_str(), name.c_str(),
                configured ? "Configured" : "Not Configured");
    return Latin1ToUtf8(line);
}

// ---- Enclosure Name ----

CEnclosureNameDlg::CEnclosureNameDlg() : CDialog(IDD_ENCLOSURE_NAME) {}

void CEnclosureNameDlg::DoDataExchange(CDataExchange* dx) {
    DdxLatin1Text(dx, IDC_ENCLOSURE_NAME, m_name);
    DdxLatin1Text(dx, IDC_ENCLOSURE_VENDOR, m_vendor);
}

// ---- Configure Enclosures ----

CEnclosuresDlg::CEnclosuresDlg() : CDialog(IDD_ENCLOSURES) {
    MapCommand(IDC_ENCLOSURES_EDIT, [this] { OnEdit(); });
    MapCommand(IDC_ENCLOSURES_CONFIGURE, [this] { OnConfigure(); });
}

BOOL CEnclosuresDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    FillList();
    return TRUE;
}

// Rows are added in enclosure order because OnEdit and OnConfigure take the selected row as the
// enclosure number. The first failed read is reported and ends the fill, so the rows before it
// stay and later enclosures are not tried.
void CEnclosuresDlg::FillList() {
    ResetItemContent(IDC_ENCLOSURES_LIST);
    if (!SelectedController) return;
    for (int32_t e = 0; e < SelectedController->enclosureCount; ++e) {
        EnclosureRecord record;
        ctrlaccess::ResultCode rc = 0;
        if (!ReadEnclosureRecord(*SelectedController, e, record, rc, EmptyRecord::Skip)) return ReportLibraryError(rc);
        AddItemString(IDC_ENCLOSURES_LIST, EnclosureLine(record));
    }
}

// Reads the record again in full, even for an empty enclosure, because the write sends the whole
// buffer back: the slot entries must be in it to survive a change of the texts.
void CEnclosuresDlg::OnEdit() {
    const int e = GetCurSel(IDC_ENCLOSURES_LIST);
    if (e < 0 || !SelectedController) return;
    model::CController& c = *SelectedController;
    EnclosureRecord record;
    ctrlaccess::ResultCode rc = 0;
    if (!ReadEnclosureRecord(c, e, record, rc)) return ReportLibraryError(rc);
    CEnclosureNameDlg name;
    if (record.count > 0) {
        // A stored text may fill all 12 bytes, one more than the edit field accepts, so it is cut
        // to 11 before it is shown; otherwise an untouched text would fail the length check.
        name.m_vendor = Latin1ToUtf8(record.Vendor().substr(0, ENCLOSURE_TEXT_MAX));
        name.m_name = Latin1ToUtf8(record.Name().substr(0, ENCLOSURE_TEXT_MAX));
    }
    if (name.DoModal() != IDOK) return;
    PutText(record.bytes, EnclosureTable::kVendorAt, Utf8ToLatin1(name.m_vendor).value_or(""));
    PutText(record.bytes, EnclosureTable::kNameAt, Utf8ToLatin1(name.m_name).value_or(""));
    // Selector and count are set once more, so the outgoing header doesn't depend on what the read
    // left there.
    ctrlaccess::PutU32(record.bytes, EnclosureTable::kSelectorAt, EnclosureTable::kSelectorBase | uint32_t(e));
    ctrlaccess::PutU32(record.bytes, EnclosureTable::kEntryCountAt, record.count);
    if (!c.WriteEnclosure(record.bytes)) ReportLibraryError(c.status);
    // The list is rebuilt after a failed write too, so it shows what the controller holds rather
    // than what was typed.
    FillList();
    SetCurSel(IDC_ENCLOSURES_LIST, e);
}

void CEnclosuresDlg::OnConfigure() {
    const int e = GetCurSel(IDC_ENCLOSURES_LIST);
    if (e < 0) return;
    CEnclosureSlotsDlg slots(e);
    slots.DoModal();
}

// ---- Configure Slots of an enclosure without processor ----

CEnclosureSlotsDlg::CEnclosureSlotsDlg(int32_t enclosure) : CDialog(IDD_ENCLOSURE_SLOTS), m_enclosure(enclosure) {
    MapCommand(IDC_ENCLOSURE_SLOT_CONFIGURE, [this] { OnConfigure(); });
}

// Sets up three things in order: the saved links, the record and the slot table. The links are
// copied before any slot can be changed. If the record can't be read, the table stays empty and
// `m_read` false, so OnOK has nothing to write.
BOOL CEnclosureSlotsDlg::OnInitDialog() {
    m_changed = false;
    m_read = false;
    m_slots.clear();
    m_links.clear();
    CDialog::OnInitDialog();
    if (!SelectedController) return TRUE;
    model::CController& c = *SelectedController;
    for (const model::CDevice& d : c.devices) m_links.emplace_back(d.slotWord, d.slotByte);
    ctrlaccess::ResultCode rc = 0;
    if (!ReadEnclosureRecord(c, m_enclosure, m_record, rc)) {
        ReportLibraryError(rc);
        return TRUE;
    }
    m_read = true;
    m_slots.assign(size_t(std::max(c.enclosureWord, 0)), model::SepSlot{});
    const std::vector<EnclosureEntry> entries = m_record.Entries();
    for (size_t k = 0; k < entries.size(); ++k) {
        // The slot number comes from the record, so one outside the table is skipped rather than
        // used as an index.
        if (entries[k].slot >= m_slots.size()) continue;
        model::SepSlot& slot = m_slots[entries[k].slot];
        // Entries name a disk by channel and target id only; the lookup uses LUN 0. If it finds no
        // device, the slot stays free.
        slot.deviceIndex = c.FindDevice(entries[k].channel, entries[k].targetId, 0);
        slot.inUse = slot.deviceIndex >= 0 ? 1 : 0;
        slot.slotId = uint8_t(k);
    }
    FillList();
    return TRUE;
}

void CEnclosureSlotsDlg::FillList() {
    ResetItemContent(IDC_ENCLOSURE_SLOT_LIST);
    if (!SelectedController) return;
    for (size_t s = 0; s < m_slots.size(); ++s)
        AddItemString(IDC_ENCLOSURE_SLOT_LIST, SlotLine(*SelectedController, m_slots, s));
}

// Works as a toggle: an occupied slot is freed, a free one gets a disk from Select Disk. The
// device's link is changed at once, not at OK, because Select Disk refuses disks whose `slotWord`
// isn't -1; a disk just freed can thus go straight into another slot.
void CEnclosureSlotsDlg::OnConfigure() {
    const int selected = GetCurSel(IDC_ENCLOSURE_SLOT_LIST);
    if (selected < 0 || size_t(selected) >= m_slots.size() || !SelectedController) return;
    auto& devices = SelectedController->devices;
    model::SepSlot& slot = m_slots[size_t(selected)];
    if (slot.inUse && slot.deviceIndex >= 0 && size_t(slot.deviceIndex) < devices.size()) {
        // Only the flag is cleared and the old device index stays, so `inUse` must be tested
        // before the index is used.
        slot.inUse = 0;
        devices[size_t(slot.deviceIndex)].slotWord = -1;
        devices[size_t(slot.deviceIndex)].slotByte = -1;
    } else {
        CSelectDiskDlg select(SelectDiskMode::NoProcessor, size_t(selected), m_slots);
        if (select.DoModal() != IDOK) return;
        slot.deviceIndex = select.m_result;
        slot.inUse = 1;
        if (slot.deviceIndex >= 0 && size_t(slot.deviceIndex) < devices.size()) {
            devices[size_t(slot.deviceIndex)].slotWord = m_enclosure;
            devices[size_t(slot.deviceIndex)].slotByte = selected;
        }
    }
    m_changed = true;
    FillList();
    SetCurSel(IDC_ENCLOSURE_SLOT_LIST, selected);
}

// Matches links to devices by position, so it relies on the device list keeping its order while
// the dialog is open. The shorter of the two lists ends the loop.
void CEnclosureSlotsDlg::RestoreLinks() {
    if (!SelectedController) return;
    auto& devices = SelectedController->devices;
    for (size_t i = 0; i < devices.size() && i < m_links.size(); ++i)
        std::tie(devices[i].slotWord, devices[i].slotByte) = m_links[i];
}

// Needs a controller and a record that was read; OnOK checks both. It sends the record as read
// first, then a new one built from the table, and the second is not sent if the first fails.
bool CEnclosureSlotsDlg::WriteSlots() {
    model::CController& c = *SelectedController;
    const uint32_t selector = EnclosureTable::kSelectorBase | uint32_t(m_enclosure);
    ctrlaccess::PutU32(m_record.bytes, EnclosureTable::kSelectorAt, selector);
    ctrlaccess::PutU32(m_record.bytes, EnclosureTable::kEntryCountAt, m_record.count);
    if (!c.WriteEnclosureSlots(m_record.bytes)) {
        ReportLibraryError(c.status);
        return false;
    }
    // The new record starts with the old header, which carries vendor and name over; only the
    // entries are built afresh.
    std::vector<uint8_t> record(EnclosureTable::kEntriesAt, 0);
    std::copy_n(m_record.bytes.begin(), EnclosureTable::kEntriesAt, record.begin());
    ctrlaccess::PutU32(record, EnclosureTable::kSelectorAt, selector);
    uint32_t k = 0;
    for (size_t s = 0; s < m_slots.size(); ++s) {
        const model::SepSlot& slot = m_slots[s];
        if (!slot.inUse || slot.deviceIndex < 0 || size_t(slot.deviceIndex) >= c.devices.size()) continue;
        const model::CDevice& d = c.devices[size_t(slot.deviceIndex)];
        // The disk on channel 1, target 4, in slot 2 gives the last four bytes 3, 1, 4, 2. The
        // first four take the enclosure number once the entry is in place.
        const uint8_t entry[EnclosureTable::kEntrySize] = {
            0, 0, 0, 0, kEntryKind, uint8_t(d.channel), uint8_t(d.targetId), uint8_t(s)};
        record.insert(record.end(), std::begin(entry), std::end(entry));
        ctrlaccess::PutU32(record, record.size() - EnclosureTable::kEntrySize, uint32_t(m_enclosure));
        ++k;
    }
    // The closing bytes bring the length to the layout's size: two disks give 32 + 2 * 8 + 8 = 56.
    // The count is stored last because skipped slots make it known only after the loop.
    record.resize(record.size() + (EnclosureTable::kHeadSize - EnclosureTable::kEntriesAt), 0);
    ctrlaccess::PutU32(record, EnclosureTable::kEntryCountAt, k);
    if (!c.WriteEnclosure(record)) {
        ReportLibraryError(c.status);
        return false;
    }
    return true;
}

// The dialog closes in every case: with no change, after No, and after a failed write, which has
// been reported by then.
void CEnclosureSlotsDlg::OnOK() {
    bool written = false;
    if (m_changed && m_read && SelectedController &&
        AfxMessageBox(GetMessageText("M3013"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        written = WriteSlots();
    // Links the dialog changed stay only when the controller took the new record.
    if (!written) RestoreLinks();
    EndDialog(IDOK);
}

void CEnclosureSlotsDlg::OnCancel() {
    RestoreLinks();
    CDialog::OnCancel();
}

}  // namespace guiconsole
