// The Initialize Disk menus: transfer parameters and caches of a parallel SCSI or Fibre
// Channel disk, written after the confirmation on Esc.

#include "textconsole/screens/devices/initialize_disk.h"

#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/devices/device_screens.h"

namespace textconsole::screens {
namespace {

// The ids are the cases of the switch in InitializeDisk and the keys for SetItemTextById, which
// fills the brackets. A changed id has to be changed in all three places.
const DialogItem kInitItems[] = {
    {"&Sync. Transfer ............. (%s)", 0}, {"Syn&c. Transfer Rate ........ (%ld.%ld MB/s)", 1},
    {"&Disconnect ................. (%s)", 2}, {"Disk &Read Cache ............ (%s)", 3},
    {"Disk &Write Cache ........... (%s)", 4}, {"&Tagged Queues .............. (%s)", 5},
};
// Keeps the ids 2 to 5 of the parallel SCSI items, so an id means the same setting in both menus.
const DialogItem kFcItems[] = {
    {"&Disconnect ................. (%s)", 2},
    {"Disk &Read Cache ............ (%s)", 3},
    {"Disk &Write Cache ........... (%s)", 4},
    {"&Tagged Queues .............. (%s)", 5},
};
const DialogItem kDvItems[] = {{"D&omain validation .......... (%s)", 0}};
const MenuTemplate kDvMenu{0, 0, 0, " Advanced Disk Configuration ", nullptr, kDvItems};

const char* EnabledText(bool on) { return on ? "Enabled" : "Disabled"; }
const char* OnOffText(bool on) { return on ? "On" : "Off"; }

// A Disabled/Enabled or Off/On choice on `value`.
bool Toggle(const MenuTemplate& tmpl, bool& value) {
    int v = value ? 1 : 0;
    // Leaving the menu keeps `value` and returns false. True means that a choice was made, not
    // that the value differs from before.
    if (!RunSimpleMenu(tmpl, v)) return false;
    value = v == 1;
    return true;
}

// Both menus take their initial values here and keep them, so that Confirm can later tell whether
// anything was edited.
DiskSettings StartValues(const model::CController& c, const model::CDevice& d) {
    DiskSettings s;
    s.syncTransfer = d.params.U8(kSyncTransferAt) != 0;
    s.rate = d.params.U32(kRateAt);
    s.disconnect = d.params.U8(kDisconnectAt) != 0;
    s.taggedQueues = d.params.U8(kTaggedQueuesAt) != 0;
    s.flags = DeviceFlags(d);
    const uint8_t cache = d.params.U8(kCacheAt);
    // Before the split, bit 0 of the cache byte stands for both caches: a byte of 1 shows read and
    // write cache as on.
    if (FirmwareMinor(c) < model::FIRMWARE_MINOR_SPLIT_CACHES) {
        s.readCache = s.writeCache = (cache & 1) != 0;
    } else {
        s.readCache = (cache & kReadCacheBit) != 0;
        s.writeCache = (cache & kWriteCacheBit) != 0;
    }
    // A disk that is not initialised starts with domain validation off, whatever its flags say.
    if (!IsInitialised(d)) s.flags &= ~kFlagDomainValidation;
    return s;
}

// Has to compare every field of DiskSettings: with a field left out, an edit to that field alone
// would not be written to an initialised disk.
bool Same(const DiskSettings& a, const DiskSettings& b) {
    return a.syncTransfer == b.syncTransfer && a.rate == b.rate && a.disconnect == b.disconnect &&
           a.readCache == b.readCache && a.writeCache == b.writeCache && a.taggedQueues == b.taggedQueues &&
           a.flags == b.flags;
}

// The confirmation on Esc and the write.
void Confirm(model::CDevice& d, const DiskSettings& start, const DiskSettings& s, const DeviceSettings& record) {
    // An initialised disk is written only if a setting differs and M3001 is accepted. One that is
    // not initialised is asked about with M3002 even when nothing was edited, since the write is
    // what initialises it.
    if (IsInitialised(d) ? Same(start, s) || !Ask("M3001") : !Ask("M3002")) return;
    if (!Busy([&] { return d.SetParameters(EncodeSettings(record)); })) ErrorBox(d.status);
}

// Edits only the flags in memory; they reach the disk with the other settings through Confirm.
// Returns true only when the setting changed.
bool AdvancedDiskConfiguration(uint32_t& flags) {
    const bool on = (flags & kFlagDomainValidation) == kFlagDomainValidation;
    CConMenu menu(kDvMenu, false);
    menu.SetItemTextById(0, OnOffText(on));
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.value != 0 || r.ByKey()) return false;
    bool next = on;
    // Toggle also returns true when the present value is chosen again, hence the second test.
    if (!Toggle(kOffOnMenu, next) || next == on) return false;
    flags = next ? flags | kFlagDomainValidation : flags & ~kFlagDomainValidation;
    return true;
}

}  // namespace

// The default also serves bus type 0, which InitializeDisk passes for a disk without a channel
// record. Values are a tenth of a MB/s: 200 is 20.0 MB/s and becomes a rate of 200 * 100 = 20000
// kB/s.
RateMenu RateMenuFor(uint8_t busType) {
    switch (busType) {
        case 4:
        case 5: return {{{" 20.0 ", 200}, {" 10.0 ", 100}, {"  5.0 ", 50}}, nullptr, false};
        case 6: return {{{" 40.0 ", 400}, {" 20.0 ", 200}, {" 10.0 ", 100}, {"  5.0 ", 50}}, nullptr, false};
        case 7: return {{{" 80.0 ", 800}, {" 40.0 ", 400}, {" 20.0 ", 200}, {" 10.0 ", 100}}, nullptr, false};
        case 8:
        case 9:
            return {{{"160.0 ", 1600}, {" 80.0 ", 800}, {" 40.0 ", 400}, {" 20.0 ", 200}},
                    " F4: Advanced Configuration ",
                    false};
        case 10: return {{}, nullptr, true};
        default: return {{{" 10.0 ", 100}, {"  8.0 ", 80}, {"  5.0 ", 50}, {"  4.0 ", 40}}, nullptr, false};
    }
}

// On bus type 4 a width of 0x20 becomes 0x10, on type 8 a width of 0x01 becomes 0x31. The result
// can be zero only for the remaining types, where both bits are cleared; InitializeDisk then
// disables the cache and queue lines.
uint8_t WidthFor(uint8_t busType, uint8_t width) {
    if (busType == 4 || busType == 6 || busType == 7) return static_cast<uint8_t>((width | 0x10) & ~0x20);
    if (busType == 8 || busType == 9) return static_cast<uint8_t>(width | 0x30);
    return static_cast<uint8_t>(width & ~0x30);
}

void SwitchCache(DiskSettings& s, bool write, bool on, int firmwareMinor) {
    if (firmwareMinor < model::FIRMWARE_MINOR_SPLIT_CACHES) {
        s.readCache = s.writeCache = on;
        return;
    }
    if (write) {
        // With the flag set the choice is dropped without a message, and the menu shows the old
        // value again.
        if ((s.flags & kFlagWriteCacheFixed) == 0) s.writeCache = on;
    } else {
        s.readCache = on;
    }
}

uint8_t CacheByte(const DiskSettings& s, int firmwareMinor) {
    // One cache is enough here, because StartValues and SwitchCache set both to the same value on
    // such firmware.
    if (firmwareMinor < model::FIRMWARE_MINOR_SPLIT_CACHES) return s.readCache ? 1 : 0;
    return static_cast<uint8_t>((s.readCache ? kReadCacheOn : 0) | (s.writeCache ? kWriteCacheOn : 0));
}

// Edits a copy of the disk's settings in a loop and writes them only after Esc, through Confirm.
// It returns true on every path, so the result does not tell whether anything was written.
bool InitializeDisk(model::CController& c, int deviceIndex) {
    model::CDevice* found = model::ChildAt(c.devices, deviceIndex);
    if (!found) return true;
    model::CDevice& d = *found;
    const model::ChannelRecord* ch = ChannelOf(c, d);
    const uint8_t bus = ch ? ChannelBusType(*ch) : 0;
    const RateMenu rates = RateMenuFor(bus);
    const uint8_t width = WidthFor(bus, d.params.U8(kWidthAt));
    const int fw = FirmwareMinor(c);
    const DiskSettings start = StartValues(c, d);
    DiskSettings s = start;
    static constexpr std::array<int, 2> kKeys = {twin::KEY_F4, twin::KEY_F2};
    int selected = 0;
    // The menu is built anew on each pass, so that its texts and disabled lines follow the values
    // just edited.
    for (;;) {
        const MenuTemplate tmpl{20, 5, 0, " Initialize Disk ", rates.hint, kInitItems};
        CConMenu menu(tmpl, true);
        menu.SetItemTextById(0, EnabledText(s.syncTransfer));
        // The rate is cut to one decimal: 13300 kB/s gives 13300 / 1000 = 13 and 300 / 100 = 3,
        // shown as 13.3 MB/s.
        menu.SetItemTextById(1, static_cast<long>(s.rate / 1000), static_cast<long>(s.rate % 1000 / 100));
        menu.SetItemTextById(2, EnabledText(s.disconnect));
        menu.SetItemTextById(3, OnOffText(s.readCache));
        menu.SetItemTextById(4, OnOffText(s.writeCache));
        menu.SetItemTextById(5, OnOffText(s.taggedQueues));
        if (!s.syncTransfer) menu.DisableItem(1);
        if (width == 0 || d.params.U8(kCacheAbleAt) == 0) {
            menu.DisableItem(3);
            menu.DisableItem(4);
            menu.DisableItem(5);
        }
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected, kKeys);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value == DIALOG_ESC && !r.ByKey()) break;
        // Only Esc leads on to the confirmation; any other negative result leaves without writing.
        if (r.value < 0 && !r.ByKey()) return true;
        if (r.ByKey()) {
            // F2 and F4 act alike. On other bus types the key only draws the menu again.
            if (bus == 8 || bus == 9) AdvancedDiskConfiguration(s.flags);
            continue;
        }
        selected = r.value;
        // Has to come before the switch: for bus type 10 the rate menu has no items to open.
        if (rates.onlyCaches && r.value != 3 && r.value != 4) {
            ShowMessage(GetMessageText("M5069"));
            continue;
        }
        switch (r.value) {
            case 0: Toggle(kEnabledMenu, s.syncTransfer); break;
            case 1: {
                // Converts to the unit of the menu items and back, so 20000 kB/s selects the item
                // with value 200. If the menu is left, the rate stays exactly as it was.
                int value = static_cast<int>(s.rate / 100);
                const MenuTemplate rateTmpl{0, 0, 0, " MB/s ", nullptr, rates.items};
                if (RunSimpleMenu(rateTmpl, value)) s.rate = static_cast<uint32_t>(value) * 100;
                break;
            }
            case 2: Toggle(kEnabledMenu, s.disconnect); break;
            case 3:
            case 4: {
                bool on = r.value == 3 ? s.readCache : s.writeCache;
                // Toggle works on a copy, because SwitchCache decides which caches the choice
                // really changes.
                if (Toggle(kOffOnMenu, on)) SwitchCache(s, r.value == 4, on, fw);
                break;
            }
            case 5: Toggle(kOffOnMenu, s.taggedQueues); break;
            default: break;
        }
    }
    DeviceSettings record;
    record.mode = (bus == 8 || bus == 9) ? 49 : 17;
    record.syncTransfer = s.syncTransfer ? 1 : 0;
    record.rate = s.rate;
    record.disconnect = s.disconnect ? 1 : 0;
    record.caches = CacheByte(s, fw);
    record.taggedQueues = s.taggedQueues ? 1 : 0;
    record.flags = s.flags;
    // Format 1 is written only for a disk that is already initialised in the old format.
    record.format = IsInitialised(d) ? (HasOldFormat(d) ? 1 : 2) : 2;
    Confirm(d, start, s, record);
    return true;
}

// Only the two caches can be edited here. Any negative result or key ends the loop and goes on to
// Confirm, unlike in InitializeDisk, where only Esc does.
bool InitializeFcDisk(model::CController& c, int deviceIndex) {
    model::CDevice* found = model::ChildAt(c.devices, deviceIndex);
    if (!found) return true;
    model::CDevice& d = *found;
    const DiskSettings start = StartValues(c, d);
    DiskSettings s = start;
    // The two cache bits are read separately here, whatever the firmware, in place of the values
    // from StartValues.
    s.readCache = (d.params.U8(kCacheAt) & kReadCacheBit) != 0;
    s.writeCache = (d.params.U8(kCacheAt) & kWriteCacheBit) != 0;
    // Starts on the read cache, because item 2 above it is disabled.
    int selected = 3;
    for (;;) {
        const MenuTemplate tmpl{20, 5, 0, " Initialize Disk ", nullptr, kFcItems};
        CConMenu menu(tmpl, true);
        menu.SetItemTextById(2, EnabledText(s.disconnect));
        menu.SetItemTextById(3, OnOffText(s.readCache));
        menu.SetItemTextById(4, OnOffText(s.writeCache));
        menu.SetItemTextById(5, OnOffText(s.taggedQueues));
        menu.DisableItem(2);
        menu.DisableItem(5);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.value < 0 || r.ByKey()) break;
        selected = r.value;
        bool on = r.value == 3 ? s.readCache : s.writeCache;
        // Passing 19 makes SwitchCache treat the caches as separate settings, in line with the
        // bits read above.
        if ((r.value == 3 || r.value == 4) && Toggle(kOffOnMenu, on)) SwitchCache(s, r.value == 4, on, 19);
    }
    DeviceSettings record;
    record.mode = 17;
    // The settings that this menu cannot change go back as the device's own bytes; the booleans in
    // `s` would turn any nonzero value into 1.
    record.disconnect = d.params.U8(kDisconnectAt);
    record.syncTransfer = d.params.U8(kSyncTransferAt);
    record.taggedQueues = d.params.U8(kTaggedQueuesAt);
    record.rate = d.params.U32(kRateAt);
    record.caches = static_cast<uint8_t>((s.readCache ? kReadCacheOn : 0) | (s.writeCache ? kWriteCacheOn : 0));
    record.flags = 0;
    record.format = IsInitialised(d) ? (HasOldFormat(d) ? 1 : 2) : 2;
    Confirm(d, start, s, record);
    return true;
}

}  // namespace textconsole::screens
