// " Cluster Channels " and " Remove Configuration " of the " Configure Controller " menu.

#include <array>

#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

// Two screens that change the controller's cluster channels and enclosure configuration.
// ClusterChannels spreads the bits of the channel mask over an array of flags, edits that array in
// a menu and sends it once the question is confirmed; if the controller accepts it, the write back
// setting of the host drives is adjusted to match. RemoveEnclosureConfig offers two kinds, asks,
// and sends the removal directly.
const DialogItem kRemoveItems[] = {{"&SAF-TE Configuration", 0}, {"&Non-Intell. Enclosure Configuration", 1}};
const MenuTemplate kRemoveMenu{0, 0, 0, " Remove Configuration ", nullptr, kRemoveItems};

// Write back off on the host drives that lie on a cluster channel, on for all others;
// only once the controller took the channels.
void SetHostWriteBack(model::CController& c) {
    for (model::CHostDrive& h : c.hostDrives) {
        uint8_t onCluster = 0;
        const bool clustered = h.IsOnClusterChannel(onCluster) && onCluster != 0;
        // A failure is reported and the loop goes on, so the remaining drives are still set.
        if (!h.SetWriteBack(!clustered, false)) ErrorBox(h.status);
    }
    MarkChanged(c);
}

}  // namespace

bool ClusterChannels(model::CController& c) {
    const int channels = std::min<int>(c.channelCount, static_cast<int>(model::CONTROLLER_CHANNELS));
    std::array<bool, model::CONTROLLER_CHANNELS> flags{};
    // Bit ch of the mask belongs to channel ch: a mask of 5 turns on channels 0 and 2. Flags past
    // the channel count stay false.
    for (int ch = 0; ch < channels; ++ch)
        flags[static_cast<size_t>(ch)] = (c.settings.clusterChannels() >> ch & 1) != 0;
    std::vector<DialogItem> items;
    // The id is the channel number, so the menu's result indexes flags directly.
    for (int ch = 0; ch < channels; ++ch) items.push_back({"Clustering Chn. %-6s .......... (%s)", ch});
    const MenuTemplate tmpl{5, 5, 0, " Cluster Channels ", nullptr, items};
    bool changed = false;
    int selected = 0;
    for (;;) {
        CConMenu menu(tmpl, true);
        for (int ch = 0; ch < channels; ++ch)
            menu.SetItemText(ch, ChannelLabel(c, ch), kEnabledItems[flags[static_cast<size_t>(ch)] ? 1 : 0].text);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) break;
        selected = r.value;
        int v = flags[static_cast<size_t>(selected)] ? 1 : 0;
        if (RunSimpleMenu(kEnabledMenu, v)) {
            flags[static_cast<size_t>(selected)] = v == 1;
            changed = true;
        }
    }
    if (!changed || !Ask("M3001")) return true;
    if (Busy([&] { return c.SetClusterChannels(flags); })) {
        ShowMessage(GetMessageText("M4037"));
        SetHostWriteBack(c);
    } else {
        ErrorBox(c.status);
    }
    return true;
}

bool RemoveEnclosureConfig(model::CController& c) {
    CConMenu menu(kRemoveMenu, false);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, 0);
    if (!opened) return true;
    const DialogResult r = *opened;
    // The question stands last in the chain, so it appears only after an item was chosen.
    if (r.ByKey() || r.value < 0 || !Ask("M3080")) return true;
    // The menu ids 0 and 1 become the kinds 1 and 2.
    const uint8_t kind = r.value == 0 ? 1 : 2;
    if (!Busy([&] { return c.RemoveEnclosureConfig(kind); })) ErrorBox(c.status);
    return true;
}

}  // namespace textconsole::screens
