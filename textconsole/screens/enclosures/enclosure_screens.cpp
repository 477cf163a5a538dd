// The enclosure processor screens of the " Configure Disk " menu: its status (alarm, door
// lock, power supplies, fans, temperatures) and which disk sits in which of its slots.

#include "textconsole/screens/enclosures/enclosure_screens.h"

#include <array>

#include "model/controller/child_index.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// Shows what an enclosure device reports and lets the user change part of it. The status screen
// reads the values again on each pass of its loop, turns them into rows and sends a control
// command when the alarm or door row is chosen. The slot screen instead reads the slots once,
// edits that local copy and writes it back in one go after the user leaves and confirms. Both find
// the device by its index in the controller's device array.
const char* const kStatusRow[] = {"%s"};
// No column captions: the rows name their values themselves.
const ListTemplate kStatusList{0, 0, 0, 0, 63, -1, " Enclosure Status ", " F10: Refresh Info ", "", kStatusRow};
const char* const kSlotRow[] = {"   %d   %s"};
const ListTemplate kSlotList{0,
                             0,
                             0,
                             1,
                             75,
                             -1,
                             " Enclosure Slots ",
                             nullptr,
                             " Slot  Chn    ID LUN  Vendor  Product          Attr. Cap(MB) Drive",
                             kSlotRow};
const char* const kDiskRow[] = {"%s"};
const ListTemplate kDiskList{0,
                             0,
                             0,
                             1,
                             67,
                             -1,
                             " Select Disk ",
                             " ENTER: Select Disk ",
                             "Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive",
                             kDiskRow};

const char* Key(const char* key) { return GetMessageText(key); }

std::string Value(int32_t v, std::initializer_list<std::pair<int32_t, const char*>> table, const char* other) {
    for (const auto& [value, key] : table)
        if (v == value) return Key(key);
    return Key(other);
}

// Reading past the end gives -1, so rows can be built from a reply shorter than expected; Value
// then picks its fallback text.
int32_t At(std::span<const int32_t> values, size_t i) { return i < values.size() ? values[i] : -1; }

}  // namespace

// The values come in one fixed order. ShowEnclosureStatus relies on the alarm being row 0 and the
// door lock row 1, so a row inserted before them would send commands for the wrong line.
std::vector<std::string> EnclosureStatusRows(std::span<const int32_t> values, int power, int fans, int sensors) {
    std::vector<std::string> rows;
    rows.push_back(twin::FormatString("Audible Alarm Status ......... (%s)",
                                      Value(At(values, 0), {{0, "M1036"}, {1, "M1037"}}, "M1058")));
    rows.push_back(twin::FormatString("Door Lock Status ............. (%s)",
                                      Value(At(values, 1), {{0, "M1039"}, {1, "M1040"}, {2, "M1041"}}, "M1058")));
    // Runs on through the sections below without restarting. With two supplies and one fan, the
    // supplies sit at 2 and 3, the fan at 4, the single M1034 value at 5 and the first sensor at 6
    // to 8.
    size_t i = 2;
    for (int n = 0; n < power; ++n, ++i)
        rows.push_back(twin::FormatString(
            Key("M1053"), n,
            Value(At(values, i),
                  {{0, "M1043"}, {1, "M1044"}, {16, "M1046"}, {17, "M1047"}, {32, "M1048"}, {33, "M1049"}}, "M1050")));
    for (int n = 0; n < fans; ++n, ++i)
        rows.push_back(twin::FormatString(Key("M1033"), n,
                                          Value(At(values, i), {{0, "M1042"}, {1, "M1045"}, {2, "M1048"}}, "M1049")));
    rows.push_back(twin::FormatString(Key("M1034"), Value(At(values, i++), {{0, "M1051"}}, "M1052")));
    for (int n = 0; n < sensors; ++n, i += 3)
        rows.push_back(twin::FormatString(Key("M1035"), n, At(values, i), At(values, i + 1),
                                          Value(At(values, i + 2), {{0, "M1051"}}, "M1052")));
    return rows;
}

bool ShowEnclosureStatus(model::CController& c, int deviceIndex) {
    model::CDevice* found = model::ChildAt(c.devices, deviceIndex);
    if (!found) return true;
    model::CDevice& d = *found;
    const int power = d.enclosureConfig.powerSupplyCount();
    const int fans = d.enclosureConfig.fanCount();
    const int sensors = d.enclosureConfig.sensorCount();
    static constexpr std::array<int, 1> kKeys = {twin::KEY_F10};
    int row = 0;
    for (;;) {
        std::vector<int32_t> values(static_cast<size_t>(3 + power + fans + 3 * sensors), -1);
        size_t count = 0;
        if (!d.ReadEnclosureStatus(values, count)) {
            ErrorBox(d.status);
            return true;
        }
        // Drops the places that were not delivered. The number of rows stays the same, since it
        // depends on the configured counts alone.
        values.resize(count);
        const std::vector<std::string> rows = EnclosureStatusRows(values, power, fans, sensors);
        CConList list(kStatusList, static_cast<int>(rows.size()), false);
        for (size_t i = 0; i < rows.size(); ++i) list.SetLine(static_cast<int>(i), rows[i]);
        const std::optional<DialogResult> opened = OpenAndRun(list, {}, row, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0 && !r.ByKey()) return true;
        row = r.value;
        if (r.ByKey()) continue;
        // The alarm can be switched from the states 0 and 1; with another code, or -1 for a
        // missing value, choosing the row does nothing.
        if (row == 0 && (At(values, 0) == 0 || At(values, 0) == 1)) {
            int value = At(values, 0);
            if (RunSimpleMenu(kOffOnMenu, value) && Ask("M3014") &&
                !d.SetEnclosureControl(0, static_cast<uint8_t>(value)))
                ErrorBox(d.status);
        } else if (row == 1 && (At(values, 1) == 1 || At(values, 1) == 2)) {
            // State 1 sends 1 and state 2 sends 0; state 0 does not get past the test above.
            if (Ask("M3014") && !d.SetEnclosureControl(1, At(values, 1) == 1 ? 1 : 0)) ErrorBox(d.status);
        }
    }
}

// Collects the disks that could sit in this slot and leaves the choice to ChooseCandidateDisk. The
// slots passed in are the caller's edited copy, so a disk placed a moment ago already counts as
// taken and one just removed no longer does.
int ChooseSlotDisk(model::CController& c, int deviceIndex, const std::vector<model::SepSlot>& slots, int slot) {
    const model::SepSlot* chosen = model::ChildAt(slots, slot);
    if (!chosen) return -1;
    std::vector<int> candidates;
    for (size_t i = 0; i < c.devices.size(); ++i) {
        const model::CDevice& d = c.devices[i];
        // A slot takes a disk whose target ID equals its slot ID: slot ID 3 accepts a disk with ID
        // 3.
        if (!d.IsDisk() || !IsInitialised(d) || d.targetId != chosen->slotId || d.slotWord != -1) continue;
        bool placed = d.enclosureIndex != -1 && d.enclosureIndex != deviceIndex;
        for (const model::SepSlot& s : slots)
            if (s.inUse != 0 && s.deviceIndex == static_cast<int>(i)) placed = true;
        if (!placed) candidates.push_back(static_cast<int>(i));
    }
    return ChooseCandidateDisk(c, candidates);
}

int ChooseCandidateDisk(model::CController& c, const std::vector<int>& candidates) {
    if (candidates.empty()) {
        ShowMessage(GetMessageText("M5003"));
        return -1;
    }
    CConList list(kDiskList, static_cast<int>(candidates.size()), false);
    // The line number is the position in the candidates, so an index without a device leaves its
    // line unset instead of moving later ones up. With candidates 4 and 9, row 1 returns 9.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (const model::CDevice* d = model::ChildAt(c.devices, candidates[i]))
            list.SetLine(static_cast<int>(i), FormatDeviceRow(c, *d));
    const std::optional<DialogResult> opened = OpenAndRun(list, {}, 0);
    if (!opened) return -1;
    const DialogResult r = *opened;
    return r.value >= 0 && !r.ByKey() ? candidates[static_cast<size_t>(r.value)] : -1;
}

const ListTemplate& EnclosureSlotListTemplate() { return kSlotList; }

// False means that the index was bad, the slots could not be read or the list gave no result, and
// edits made so far are then dropped. True also covers an empty slot table, a declined M3013 and a
// failed write, which has had its error box.
bool ShowEnclosureSlots(model::CController& c, int deviceIndex) {
    model::CDevice* found = model::ChildAt(c.devices, deviceIndex);
    if (!found) return false;
    model::CDevice& d = *found;
    std::vector<model::SepSlot> slots(std::max<size_t>(d.enclosureConfig.slotCount(), 1));
    size_t count = 0;
    if (!d.ReadSepSlots(slots, count)) {
        ErrorBox(d.status);
        return false;
    }
    slots.resize(count);
    if (slots.empty()) return true;
    const bool editable = d.isEnclosure == 1;
    bool changed = false;
    int row = 0;
    for (;;) {
        CConList list(kSlotList, static_cast<int>(slots.size()), false);
        for (size_t i = 0; i < slots.size(); ++i) {
            const model::SepSlot& s = slots[i];
            // A slot in use without a matching device gets the same M1032 text as a free one.
            const model::CDevice* disk = s.inUse != 0 ? model::ChildAt(c.devices, s.deviceIndex) : nullptr;
            list.SetRow(static_cast<int>(i), static_cast<int>(i),
                        disk ? FormatDeviceRow(c, *disk) : std::string(GetMessageText("M1032")));
        }
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {nullptr, editable ? " ENTER: Add/Remove Disk " : ""}, row);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.value < 0) break;
        row = r.value;
        if (!editable) continue;
        model::SepSlot& s = slots[static_cast<size_t>(row)];
        // Enter toggles: a filled slot is emptied, a free one is offered a disk. A slot marked in
        // use with a negative device index is treated as free, so it can be given a disk.
        if (s.inUse != 0 && s.deviceIndex >= 0) {
            s.inUse = 0;
            s.deviceIndex = -1;
            changed = true;
        } else if (const int disk = ChooseSlotDisk(c, deviceIndex, slots, row); disk >= 0) {
            s.inUse = 1;
            s.deviceIndex = disk;
            changed = true;
        }
    }
    if (changed && Ask("M3013") && !d.WriteSepSlots(slots)) ErrorBox(d.status);
    return true;
}

}  // namespace textconsole::screens
