// The " Configure Controller " menu: which items the controller and the session allow, the
// alarm keys, and the screen behind each item.

#include <array>

#include "model/controller/firmware_builds.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_menu.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"
#include "textconsole/screens/enclosures/enclosure_config.h"

namespace textconsole::screens {
namespace {

// Shows the menu that leads to the controller's other screens and comes back to it after each of
// them until the user leaves. Every pass reads the alarm state again, builds a new menu and
// disables the items that ConfigureControllerStates lists. The two alarm keys are offered only
// while an alarm is on, and pressing one ends the menu. The id of a chosen item goes to RunItem,
// which calls the screen and ignores its result.
const DialogItem kItems[] = {
    {"&Controller Settings    ", kItemControllerSettings},
    {"&Firmware Update", kItemFirmwareUpdate},
    {"&Intelligent Fault Bus", kItemFaultBus},
    {"&Non-Intelligent Enclosures", kItemEnclosures},
    {"&Advanced Settings", kItemAdvancedSettings},
    {"C&luster Settings", kItemClusterSettings},
    {"&Periodic Parity Verify", kItemPeriodicParityVerify},
    {"\xC4", -1},
    {"Cl&ear Log Buffer", kItemClearLogBuffer},
    {"&Remove Enclosure Config.", kItemRemoveEnclosureConfig},
};
const MenuTemplate kMenu{40, 5, 0, " Configure Controller ", nullptr, kItems};

void RunItem(model::CController& c, int id) {
    switch (id) {
        case kItemControllerSettings: ControllerSettings(c); break;
        case kItemFirmwareUpdate: FirmwareUpdate(c); break;
        case kItemFaultBus: ConfigureFaultBus(c); break;
        case kItemAdvancedSettings:
            ShowMessage(GetMessageText("M5030"));
            AdvancedSettings(c);
            break;
        case kItemClusterSettings: ClusterChannels(c); break;
        case kItemEnclosures: SelectEnclosure(c); break;
        case kItemClearLogBuffer: ClearLogBuffer(c); break;
        case kItemRemoveEnclosureConfig: RemoveEnclosureConfig(c); break;
        case kItemPeriodicParityVerify: PeriodicParityVerify(c); break;
        default: break;
    }
}

}  // namespace

ItemStates ConfigureControllerStates(const model::CController& c, bool hostIsLocal, bool adminMode) {
    ItemStates s;
    const uint32_t build = FirmwareBuild(c);
    const uint32_t version = c.settings.settingsVersion();
    // Either a local host or admin mode is enough for the firmware update.
    if (!hostIsLocal && !adminMode) s.disabled.insert(kItemFirmwareUpdate);
    // Here both conditions must hold: admin mode and a new enough build. A local host does not
    // replace admin mode.
    if (!adminMode || build < model::FIRMWARE_BUILD_CLEAR_LOG) s.disabled.insert(kItemClearLogBuffer);
    if (version < model::SettingsBlock::kVersionAdvanced) s.disabled.insert(kItemAdvancedSettings);
    // Two separate needs: the cluster features themselves and a settings version that has reached
    // kVersionCluster.
    if (!HasClusterFeatures(c) || version < model::SettingsBlock::kVersionCluster)
        s.disabled.insert(kItemClusterSettings);
    if (build < model::FIRMWARE_BUILD_REMOVE_ENCLOSURE) s.disabled.insert(kItemRemoveEnclosureConfig);
    if (build < model::FIRMWARE_BUILD_PARITY_VERIFY) s.disabled.insert(kItemPeriodicParityVerify);
    return s;
}

bool ConfigureController(model::CController& c) {
    static constexpr std::array<int, 2> kAlarmKeys = {twin::KEY_F2, twin::KEY_F4};
    int selected = kItemControllerSettings;
    for (;;) {
        bool alarm = false;
        // A failed call counts as no alarm, whatever it left in the variable.
        if (!c.GetAlarm(alarm)) alarm = false;
        CConMenu menu(kMenu, true);
        // Worked out on each pass so that changes made in the screen just left are taken into
        // account.
        const ItemStates states = ConfigureControllerStates(c, HostIsLocal, AdminMode);
        // The separator line has the id -1 and stands for no screen, so negative ids are skipped.
        for (const DialogItem& item : kItems)
            if (item.id >= 0 && states.Disabled(item.id)) menu.DisableItem(item.id);
        const std::optional<DialogResult> opened =
            OpenAndRun(menu, {nullptr, alarm ? GetMessageText("M1022") : "", UnusableRun::Said}, selected,
                       alarm ? std::span<const int>(kAlarmKeys) : std::span<const int>());
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.ByKey()) {
            if (!c.SetAlarm(false)) ErrorBox(c.status);
            ShowMessage(GetMessageText("M5012"));
            return true;
        }
        if (r.value < 0) return true;
        // Puts the cursor back on the item just used when the menu opens again.
        selected = r.value;
        RunItem(c, selected);
    }
}

}  // namespace textconsole::screens
