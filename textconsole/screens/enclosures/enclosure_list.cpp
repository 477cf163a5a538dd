// " Select Enclosure ": the enclosures without their own processor, their vendor and name
// and which disk sits in which of their slots.

#include <array>

#include "access/byte_order.h"
#include "model/controller/child_index.h"
#include "model/controller/controller_records.h"
#include "model/devices/enclosure_status.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_prompt.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/enclosures/enclosure_config.h"
#include "textconsole/screens/enclosures/enclosure_screens.h"

namespace textconsole::screens {
namespace {

using ctrlaccess::GetU32;
using ctrlaccess::PutU32;
using Table = model::EnclosureTableLayout;
constexpr int kNameField = 11;
// The widths match the list's heading: two digits and three blanks fill the five characters of
// "No.  ", and each text column takes 12 plus two.
const char* const kEnclosureRow[] = {"%2d   %-12s  %-12s  %-14s"};
const ListTemplate kList{0,
                         0,
                         0,
                         1,
                         63,
                         -1,
                         " Select Enclosure ",
                         " ENTER: Select, F4: Edit Vendor/Name ",
                         "No.  Vendor        Name          Status",
                         kEnclosureRow};

uint32_t SelectorOf(int enclosure) { return Table::kSelectorBase | static_cast<uint32_t>(enclosure); }

// Does not check the size of `b`; DecodeEnclosureTable makes sure that the whole head is there
// before calling it. Trailing blanks are dropped, so padded texts come out clean.
std::string GetText(const std::vector<uint8_t>& b, size_t at) {
    std::string s;
    for (size_t i = 0; i < Table::kTextSize && b[at + i] != 0; ++i) s += static_cast<char>(b[at + i]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The enclosure's table: its head read, then, when it has entries, the whole table.
bool ReadTable(model::CController& c, int enclosure, EnclosureTable& t) {
    std::array<uint8_t, model::ENCLOSURE_INFO_HEAD_SIZE> head{};
    // The same buffer carries the request and the answer: the selector goes in, the entry count
    // comes back.
    PutU32(head, model::ENCLOSURE_INFO_SELECTOR_AT, SelectorOf(enclosure));
    if (!c.ReadEnclosure(head)) return false;
    const uint32_t count = GetU32(head, model::ENCLOSURE_INFO_COUNT_AT);
    // Without entries the table keeps an empty vendor and name, as only the second read delivers
    // them.
    t = EnclosureTable{SelectorOf(enclosure), {}, {}, {}};
    if (count == 0) return true;
    // The encoder serves here to build the request: it stores selector and count and leaves
    // `count` zeroed entries as room for the answer.
    std::vector<uint8_t> bytes = EncodeEnclosureTable(t, count);
    if (!c.ReadEnclosureSlots(bytes)) return false;
    t = DecodeEnclosureTable(bytes);
    return true;
}

// No value means that the prompt was left; an empty string is a valid answer. Trailing blanks are
// cut as in GetText, so a text reads back the way it was entered.
std::optional<std::string> AskText(const char* label, int y, const std::string& preset) {
    CConPrompt prompt(PromptTemplate{20, y, 0, label, kNameField});
    std::string text = preset;
    if (!OpenAndRead(prompt, nullptr, text)) return std::nullopt;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// `device` is an index into the controller's device list, so it holds only until the next device
// scan. SelectEnclosure scans after the slots have been dropped.
struct Slot {
    bool occupied = false;
    int device = -1;
};

// Offers initialised disks that are off Fibre Channel and have no link to an enclosure or slot.
int ChooseEnclosureDisk(model::CController& c, const std::vector<Slot>& slots) {
    std::vector<int> candidates;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const model::CDevice& d = c.devices[i];
        if (!d.IsDisk() || !IsInitialised(d) || OnFibreChannel(c, d) || d.enclosureIndex != -1 || d.slotWord != -1)
            continue;
        bool held = false;
        // Slots are filled from the enclosure's table and not from the devices' links, so a disk
        // already placed there has to be ruled out separately.
        for (const Slot& s : slots) held = held || (s.occupied && s.device == static_cast<int>(i));
        if (!held) candidates.push_back(static_cast<int>(i));
    }
    return ChooseCandidateDisk(c, candidates);
}

// Two steps in fixed order: the previous table goes out through WriteEnclosureSlots, then the new
// one through WriteEnclosure. If the first fails, the new table is not sent and the result is
// false; a failure of the second is shown, but the result is true.
bool SaveSlots(model::CController& c, const EnclosureTable& old, const std::vector<Slot>& slots, int enclosure) {
    std::vector<uint8_t> previous = EncodeEnclosureTable(old, old.entries.size());
    if (!Busy([&] { return c.WriteEnclosureSlots(previous); })) {
        ErrorBox(c.status);
        return false;
    }
    // Vendor and name are carried over because the write takes the whole table, not just its
    // entries.
    EnclosureTable next{old.selector, old.vendor, old.name, {}};
    for (size_t s = 0; s < slots.size(); ++s) {
        const model::CDevice* d = slots[s].occupied ? model::ChildAt(c.devices, slots[s].device) : nullptr;
        if (!d) continue;
        // An empty slot gives no entry, and the slot number is stored in the entry itself: with
        // slots 0 and 2 filled, two entries are written, numbered 0 and 2.
        next.entries.push_back({static_cast<uint32_t>(enclosure), static_cast<uint8_t>(d->channel),
                                static_cast<uint8_t>(d->targetId), static_cast<uint8_t>(s)});
    }
    std::vector<uint8_t> bytes = EncodeEnclosureTable(next, next.entries.size());
    if (!Busy([&] { return c.WriteEnclosure(bytes); })) ErrorBox(c.status);
    return true;
}

}  // namespace

// `entryCount` sets the size and the count field even if the table holds fewer entries; the rest
// stays zero, which ReadTable relies on. Texts longer than kTextSize are cut, and one of exactly
// that length has no terminating zero.
std::vector<uint8_t> EncodeEnclosureTable(const EnclosureTable& t, size_t entryCount) {
    std::vector<uint8_t> b(Table::kHeadSize + Table::kEntrySize * entryCount, 0);
    PutU32(b, Table::kSelectorAt, t.selector);
    for (size_t i = 0; i < Table::kTextSize && i < t.vendor.size(); ++i)
        b[Table::kVendorAt + i] = static_cast<uint8_t>(t.vendor[i]);
    for (size_t i = 0; i < Table::kTextSize && i < t.name.size(); ++i)
        b[Table::kNameAt + i] = static_cast<uint8_t>(t.name[i]);
    PutU32(b, Table::kEntryCountAt, static_cast<uint32_t>(entryCount));
    for (size_t k = 0; k < t.entries.size() && k < entryCount; ++k) {
        const size_t at = Table::kEntriesAt + Table::kEntrySize * k;
        PutU32(b, at + Table::kEntryEnclosureAt, t.entries[k].enclosure);
        b[at + Table::kEntryKindAt] = Table::kEntryKindDisk;
        b[at + Table::kEntryChannelAt] = t.entries[k].channel;
        b[at + Table::kEntryTargetAt] = t.entries[k].targetId;
        b[at + Table::kEntrySlotAt] = t.entries[k].slot;
    }
    return b;
}

EnclosureTable DecodeEnclosureTable(const std::vector<uint8_t>& bytes) {
    EnclosureTable t;
    if (bytes.size() < Table::kHeadSize) return t;
    t.selector = GetU32(bytes, Table::kSelectorAt);
    t.vendor = GetText(bytes, Table::kVendorAt);
    t.name = GetText(bytes, Table::kNameAt);
    // The division drops an incomplete entry at the end. With a stored count of 10 and room for 3,
    // three entries are decoded.
    const size_t room = (bytes.size() - Table::kEntriesAt) / Table::kEntrySize;
    const size_t count = std::min<size_t>(GetU32(bytes, Table::kEntryCountAt), room);
    for (size_t k = 0; k < count; ++k) {
        const size_t at = Table::kEntriesAt + Table::kEntrySize * k;
        t.entries.push_back({GetU32(bytes, at + Table::kEntryEnclosureAt), bytes[at + Table::kEntryChannelAt],
                             bytes[at + Table::kEntryTargetAt], bytes[at + Table::kEntrySlotAt]});
    }
    return t;
}

// Nothing in `table` changes until both prompts are answered, so leaving the second one also
// discards the vendor just typed.
bool EditEnclosureNames(model::CController& c, int enclosure, EnclosureTable& table) {
    const auto vendor = AskText("Enclosure Vendor: ", 12, table.vendor);
    if (!vendor) return false;
    const auto name = AskText("Enclosure Name:   ", 15, table.name);
    if (!name) return false;
    table.selector = SelectorOf(enclosure);
    table.vendor = *vendor;
    table.name = *name;
    // The existing entries are sent along, so the slots stay as they are when only the names
    // change.
    std::vector<uint8_t> bytes = EncodeEnclosureTable(table, table.entries.size());
    if (Busy([&] { return c.WriteEnclosure(bytes); })) return true;
    ErrorBox(c.status);
    return false;
}

// Choosing a filled slot empties it, choosing an empty one asks for a disk. These edits touch only
// memory; the controller gets them through SaveSlots after the question at the end.
bool EditEnclosureSlots(model::CController& c, int enclosure, const EnclosureTable& table, int slotCount,
                        bool& linksChanged) {
    linksChanged = false;
    std::vector<Slot> slots(static_cast<size_t>(std::max(slotCount, 0)));
    for (const EnclosureEntry& e : table.entries) {
        if (e.slot >= slots.size()) continue;
        const int device = c.FindDevice(e.channel, e.targetId, 0);
        // An entry whose device is not found leaves its slot empty, and of two entries for one
        // slot the later wins.
        if (device >= 0) slots[e.slot] = {true, device};
    }
    bool changed = false;
    int row = 0;
    for (;;) {
        CConList list(EnclosureSlotListTemplate(), static_cast<int>(slots.size()), false);
        for (size_t i = 0; i < slots.size(); ++i) {
            const model::CDevice* d = slots[i].occupied ? model::ChildAt(c.devices, slots[i].device) : nullptr;
            list.SetRow(static_cast<int>(i), static_cast<int>(i),
                        d ? FormatDeviceRow(c, *d) : std::string(GetMessageText("M1032")));
        }
        const std::optional<DialogResult> opened = OpenAndRun(list, {}, row);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) break;
        row = r.value;
        Slot& s = slots[static_cast<size_t>(row)];
        if (s.occupied) {
            // Clearing the device's own link as well lets ChooseEnclosureDisk offer the disk again
            // in the same session.
            if (model::CDevice* d = model::ChildAt(c.devices, s.device)) d->slotWord = d->slotByte = -1;
            s = Slot{};
            changed = linksChanged = true;
        } else if (const int disk = ChooseEnclosureDisk(c, slots);
                   model::CDevice* d = model::ChildAt(c.devices, disk)) {
            // Linking the device at once keeps it out of the candidates for the other slots. An
            // index without a device ends up in neither branch, so the slot stays empty.
            d->slotWord = enclosure;
            d->slotByte = row;
            s = Slot{true, disk};
            changed = linksChanged = true;
        }
    }
    // Declining the question also returns true; `linksChanged` then tells the caller that the
    // links in memory have to be put right.
    if (!changed || !Ask("M3013")) return true;
    return SaveSlots(c, table, slots, enclosure);
}

// Returns false at once if there are no enclosures or no slots; `enclosureWord` is the slot count
// given to EditEnclosureSlots. Otherwise the result is that of the last slot edit, or false after
// a failed read.
bool SelectEnclosure(model::CController& c) {
    if (c.enclosureCount <= 0 || c.enclosureWord <= 0) return false;
    static constexpr std::array<int, 2> kKeys = {twin::KEY_F2, twin::KEY_F4};
    bool result = false;
    int row = 0;
    for (;;) {
        // All tables are read again on each pass, so the list shows what the controller holds
        // after an edit.
        std::vector<EnclosureTable> tables(static_cast<size_t>(c.enclosureCount));
        for (int n = 0; n < c.enclosureCount; ++n) {
            if (!ReadTable(c, n, tables[static_cast<size_t>(n)])) {
                ErrorBox(c.status);
                return false;
            }
        }
        CConList list(kList, c.enclosureCount, false);
        for (int n = 0; n < c.enclosureCount; ++n) {
            const EnclosureTable& t = tables[static_cast<size_t>(n)];
            list.SetRow(n, n, t.vendor, t.name, t.entries.empty() ? "Not Configured" : "Configured");
        }
        const std::optional<DialogResult> opened = OpenAndRun(list, {}, row, kKeys);
        if (!opened) return result;
        const DialogResult r = *opened;
        if (!r.ByKey() && r.value < 0) return result;
        // After a key the value may be negative, and it is used as an enclosure number below.
        row = std::max(r.value, 0);
        EnclosureTable t;
        if (!ReadTable(c, row, t)) {
            ErrorBox(c.status);
            return false;
        }
        // F2 and F4 both edit the names. An enclosure without entries gets a message instead,
        // since its vendor and name were not read.
        if (r.ByKey()) {
            if (t.entries.empty()) ShowMessage(GetMessageText("M5047"));
            else EditEnclosureNames(c, row, t);
            continue;
        }
        bool linksChanged = false;
        // The result is also true when nothing was edited, and the scan below then runs all the
        // same.
        result = EditEnclosureSlots(c, row, t, c.enclosureWord, linksChanged);
        // The links were changed in memory; only a scan brings them back to the controller's.
        if ((result || linksChanged) && !Busy([&] { return c.ScanDevices(); })) ErrorBox(c.status);
    }
}

}  // namespace textconsole::screens
