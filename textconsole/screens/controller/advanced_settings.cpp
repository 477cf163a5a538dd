// Advanced Settings: the BIOS shrink, RAM allocation and DPMEM mapping bits of the first
// option byte, written on Esc after the question.

#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

// Two bits hold three choices: with this bit clear the setting is Auto, with it set kShrinkOn
// tells On (0x03) from Off (0x02).
constexpr uint8_t kShrinkExplicit = 0x02;
constexpr uint8_t kShrinkOn = 0x01;
constexpr uint8_t kOlderAllocation = 0x04;
constexpr uint8_t kDoNotMove = 0x40;
// Bits that are neither kept nor set from a value, such as 0x08, are written as zero.
constexpr uint8_t kKeptBits = 0xB0;  // Ctrl-G, setup from flash, CD-ROM boot

const DialogItem kAdvancedItems[] = {
    {"&Shrink BIOS after POST ...... (%s)", 0},
    {"&BIOS RAM allocation method .. (%s)", 1},
    {"&DPMEM mapping ............... (%s)", 2},
};
const MenuTemplate kAdvancedMenu{20, 5, 0, " Advanced Settings ", nullptr, kAdvancedItems};
// In these three tables each id equals its position, because AdvancedSettings uses the stored
// value as an index. Reordering the entries would show the wrong text.
const DialogItem kShrinkItems[] = {{"Off", 0}, {"On", 1}, {"Auto", 2}};
const DialogItem kAllocationItems[] = {{"Auto", 0}, {"Older", 1}};
const DialogItem kMappingItems[] = {{"Move below 1MB", 0}, {"Do not move", 1}};
const MenuTemplate kShrinkMenu{0, 0, 0, nullptr, nullptr, kShrinkItems};
const MenuTemplate kAllocationMenu{0, 0, 0, nullptr, nullptr, kAllocationItems};
const MenuTemplate kMappingMenu{0, 0, 0, nullptr, nullptr, kMappingItems};

// Reads the settings anew so that the kept bits come from the controller's present option byte,
// not from the copy the menu started with. If either call fails, nothing is marked changed and one
// error box appears.
void Write(model::CController& c, const AdvancedValues& v) {
    model::SettingsRecord record;
    bool ok = Busy([&] { return c.GetSettings(record); });
    if (ok) {
        record.setOption(0, AdvancedOptionByte(v, record.options(0)));
        record.setOptionCount(1);
        ok = Busy([&] { return c.SetAdvancedSettings(record); });
    }
    if (ok) MarkChanged(c);
    else ErrorBox(c.status);
}

}  // namespace

AdvancedValues ReadAdvancedValues(uint8_t firstOption) {
    AdvancedValues v;
    // 0x03 gives 1, 0x02 gives 0, and 0x01 gives 2 because the On bit means nothing without the
    // explicit bit.
    v.shrink = (firstOption & kShrinkExplicit) == 0 ? 2 : (firstOption & kShrinkOn);
    v.older = (firstOption & kOlderAllocation) != 0;
    v.doNotMove = (firstOption & kDoNotMove) != 0;
    return v;
}

// The reverse of ReadAdvancedValues. With shrink 1, older 1, doNotMove 0 and an old byte of 0xF2,
// the result is 0xB0 + 0x03 + 0x04 = 0xB7.
uint8_t AdvancedOptionByte(const AdvancedValues& v, uint8_t firstOption) {
    uint8_t b = firstOption & kKeptBits;
    if (v.shrink == 0) b |= kShrinkExplicit;
    else if (v.shrink == 1) b |= kShrinkExplicit | kShrinkOn;
    if (v.older != 0) b |= kOlderAllocation;
    if (v.doNotMove != 0) b |= kDoNotMove;
    return b;
}

// True means that a write was attempted, even if it failed and showed its error; false means
// nothing was written.
bool AdvancedSettings(model::CController& c) {
    AdvancedValues v = ReadAdvancedValues(c.settings.options(0));
    bool changed = false;
    int selected = 0;
    for (;;) {
        // Built anew on each pass so that the item texts show the values just chosen.
        CConMenu menu(kAdvancedMenu, true);
        menu.SetItemText(0, kShrinkItems[v.shrink].text);
        menu.SetItemText(1, kAllocationItems[v.older].text);
        menu.SetItemText(2, kMappingItems[v.doNotMove].text);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) break;
        selected = r.value;
        // RunSimpleMenu stands left of the || so that it runs even when `changed` is already true;
        // the other way round, the submenu would no longer open after the first change.
        if (selected == 0) changed = RunSimpleMenu(kShrinkMenu, v.shrink) || changed;
        else if (selected == 1) changed = RunSimpleMenu(kAllocationMenu, v.older) || changed;
        else changed = RunSimpleMenu(kMappingMenu, v.doNotMove) || changed;
    }
    if (!changed || !Ask("M3001")) return false;
    Write(c, v);
    return true;
}

}  // namespace textconsole::screens
