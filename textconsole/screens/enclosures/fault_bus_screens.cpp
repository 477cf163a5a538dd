// The " Intelligent Fault Bus " menu: the fault bus options and channels, the LED states of
// each channel and the LED tests.

#include <array>

#include "model/controller/controller_settings.h"
#include "platform/console/key_codes.h"
#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/enclosures/enclosure_config.h"
#include "textconsole/twin/format_output.h"

namespace textconsole::screens {
namespace {

// Runs the fault bus menus: the main menu leads to the settings, the LED states and the LED tests,
// each in a loop of its own. The settings screen copies the stored values into local variables,
// edits those and sends them together through SaveSettings after a question. A channel is shown by
// a code that indexes kValueTexts and that FaultBusValue works out from the board data and from
// comparing the current settings with the saved ones. The states screen reads the channels again
// whenever it is rebuilt, and a test starts without a question.
constexpr int kOptionCount = 3;
// Channel items start at 10 to stay clear of the option ids 0 to 2, so the id alone tells both
// kinds apart: channel 1 has id 11.
constexpr int kFirstChannelItem = 10;
// Keeps the swap counter within the five places of its column: 123456 is shown as 23456.
constexpr uint32_t kSwapModulo = 100000;
constexpr int kIdsShown = 8;

const char* const kValueTexts[] = {"Disabled", "Enabled", "Not available", "Not installed"};

const DialogItem kMainItems[] = {
    {"&Change Settings    ", 0}, {"&View Channel States    ", 1}, {"&Perform LED Tests    ", 2}};
const MenuTemplate kMainMenu{0, 0, 0, " Intelligent Fault Bus ", nullptr, kMainItems};
const DialogItem kTestItems[] = {
    {"&Standard Test", 0}, {"LED's &On", 1}, {"LED's &Slow Blinking", 2}, {"LED's &Quick Blinking", 3}};
const MenuTemplate kTestMenu{0, 0, 0, " Choose Test ", nullptr, kTestItems};

// Compares the channel's byte in the current settings with the one in the saved settings; a
// difference counts as pending and shows as "Not available" in both screens.
bool ChannelOptionPending(const model::CController& c, int ch) {
    const size_t at = model::SETTINGS_FAULT_BUS_CHANNEL_AT + static_cast<size_t>(ch);
    return c.settings.U8(at) != c.savedSettings.U8(at);
}

bool HasChannelHardware(const model::CController& c, int ch) {
    return c.board.channelFaultBus(static_cast<size_t>(ch));
}

int Channels(const model::CController& c) {
    return std::min<int>(c.channelCount, static_cast<int>(model::CONTROLLER_CHANNELS));
}

// The settings menu's items: three options, a separator, one line a channel.
std::vector<DialogItem> SettingsItems(int channels) {
    std::vector<DialogItem> items = {{"&Auto Hot Plug .................. (%s)", 0},
                                     {"SHELF &Monitoring ............... (%s)", 1},
                                     {"SHELF Error -> &Audible Alarm ... (%s)", 2},
                                     {"\xC4", -1}};
    for (int ch = 0; ch < channels; ++ch)
        items.push_back({"Fault Bus Chn. %-6s .......... (%s)", kFirstChannelItem + ch});
    return items;
}

// Turns the displayed codes back into flags. 1 becomes on, 0 and 3 become off, and 2 has no on or
// off meaning of its own, so the value already in the current settings is sent again.
void SaveSettings(model::CController& c, const std::array<int, kOptionCount>& options, const std::vector<int>& values) {
    model::FaultBusOptions o;
    for (int i = 0; i < kOptionCount; ++i)
        o.options[static_cast<size_t>(i)] = static_cast<uint8_t>(options[static_cast<size_t>(i)]);
    for (size_t ch = 0; ch < values.size(); ++ch) {
        const int v = values[ch];
        o.channels[ch] = v == 2 ? c.settings.U8(model::SETTINGS_FAULT_BUS_CHANNEL_AT + ch) != 0 : v == 1;
    }
    if (!Busy([&] { return c.SetFaultBusSettings(o); })) ErrorBox(c.status);
}

// One line of the states screen; false when the channel's states cannot be read.
bool StateLine(model::CController& c, int ch, bool high, std::string& line) {
    const std::string label = ChannelLabel(c, ch);
    std::array<int, kIdsShown> codes{};
    uint32_t swaps = 0;
    std::string state = "Not installed";
    std::string shelf = "NA";
    // A channel without the hardware is not queried and keeps the placeholder texts, zero swaps
    // and zero codes set above.
    if (HasChannelHardware(c, ch)) {
        model::FaultBusStates s;
        s.channel = static_cast<uint8_t>(ch);
        if (!c.ReadFaultBusStates(s)) return false;
        const bool on = s.busOn();
        if (on) {
            swaps = s.swapCount() % kSwapModulo;
            // Takes IDs 0 to 7, or 8 to 15 when `high` is set. The signed cast makes a 16-bit word
            // 0xFFFE print as the -2 of the legend.
            for (int i = 0; i < kIdsShown; ++i)
                codes[static_cast<size_t>(i)] =
                    static_cast<int16_t>(s.states[static_cast<size_t>(i + (high ? kIdsShown : 0))]);
        }
        state = ChannelOptionPending(c, ch) ? "Not available" : on ? "Enabled" : "Disabled";
        if (c.savedSettings.U8(model::SETTINGS_SHELF_MONITORING_AT) != 0) shelf = s.shelfSound() ? "OK" : "Not OK";
    }
    line = twin::FormatString("%-6s   %-13s %-5ld %-6s  %-2d   %-2d   %-2d   %-2d   %-2d   %-2d   %-2d   %-2d", label,
                              state, static_cast<long>(swaps), shelf, codes[0], codes[1], codes[2], codes[3], codes[4],
                              codes[5], codes[6], codes[7]);
    return true;
}

// The value chosen in a cascaded value menu (also the one it started on), -1 on Esc.
int ChooseValue(const MenuTemplate& tmpl, int current) {
    CConMenu menu(tmpl, false);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, current);
    if (!opened) return -1;
    const DialogResult r = *opened;
    return r.ByKey() ? -1 : r.value;
}

}  // namespace

bool HasFaultBus(const model::CController& c) { return c.info.hasFaultBus(); }

// The checks stand in order of precedence: missing hardware gives 3 whatever the settings say,
// then a pending change gives 2, and then the setting decides between 1 and 0.
int FaultBusValue(const model::CController& c, int channel) {
    if (!HasChannelHardware(c, channel)) return 3;
    if (ChannelOptionPending(c, channel)) return 2;
    return c.settings.U8(model::SETTINGS_FAULT_BUS_CHANNEL_AT + static_cast<size_t>(channel)) != 0 ? 1 : 0;
}

bool ConfigureFaultBus(model::CController& c) {
    if (!HasFaultBus(c)) {
        ShowMessage(GetMessageText("M5016"));
        return true;
    }
    ShowMessage(GetMessageText("M5015"));
    int selected = 0;
    for (;;) {
        CConMenu menu(kMainMenu, false);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) return true;
        selected = r.value;
        if (selected == 0) FaultBusSettings(c);
        else if (selected == 1) ShowFaultBusStates(c);
        else FaultBusLedTest(c);
    }
}

// The result tells whether the user changed a value, not whether it was saved: it is true as well
// after a declined M3001.
bool FaultBusSettings(model::CController& c) {
    std::array<int, kOptionCount> options = {c.settings.U8(model::SETTINGS_AUTO_HOT_PLUG_AT) != 0,
                                             c.settings.U8(model::SETTINGS_SHELF_MONITORING_AT) != 0,
                                             c.settings.U8(model::SETTINGS_SHELF_ALARM_AT) != 0};
    const int channels = Channels(c);
    std::vector<int> values;
    for (int ch = 0; ch < channels; ++ch) values.push_back(FaultBusValue(c, ch));
    const std::vector<DialogItem> items = SettingsItems(channels);
    const MenuTemplate tmpl{5, 5, 0, " Fault Bus Settings ", nullptr, items};
    bool changed = false;
    int selected = 0;
    for (;;) {
        CConMenu menu(tmpl, true);
        menu.SetItemTextById(0, kEnabledItems[options[0]].text);
        menu.SetItemTextById(1, kOffOnItems[options[1]].text);
        menu.SetItemTextById(2, kOffOnItems[options[2]].text);
        for (int ch = 0; ch < channels; ++ch) {
            menu.SetItemTextById(kFirstChannelItem + ch, ChannelLabel(c, ch),
                                 kValueTexts[values[static_cast<size_t>(ch)]]);
            if (values[static_cast<size_t>(ch)] == 3) menu.DisableItem(kFirstChannelItem + ch);
        }
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return changed;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) break;
        selected = r.value;
        if (selected < kOptionCount) {
            // The menu call stands left of ||, because with `changed` first the short circuit
            // would skip the menu after the first change.
            changed =
                RunSimpleMenu(selected == 0 ? kEnabledMenu : kOffOnMenu, options[static_cast<size_t>(selected)]) ||
                changed;
        } else {
            int& v = values[static_cast<size_t>(selected - kFirstChannelItem)];
            // The value menu knows 0 and 1, so a pending channel starts on 0. Picking either one
            // replaces the 2, and SaveSettings then sends the picked value instead of the current
            // one.
            const int chosen = ChooseValue(kEnabledMenu, v == 1 ? 1 : 0);
            if (chosen >= 0 && chosen != v) {
                v = chosen;
                changed = true;
            }
        }
    }
    if (changed && Ask("M3001")) SaveSettings(c, options, values);
    return changed;
}

// Each pass reads the states anew, so both F10 and a switch of the ID range show fresh values. A
// read error ends the whole screen.
bool ShowFaultBusStates(model::CController& c) {
    static constexpr std::array<int, 3> kKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F10};
    bool high = false;
    for (;;) {
        const int channels = Channels(c);
        std::vector<std::string> texts = {
            "LED Code Description         State",
            "    0    LED off             Disk OK",
            "    1    LED on              Remove/Insert Disk",
            "    2    LED slow  blinking  Build or Rebuild in progress",
            "    3    LED quick blinking  Array Idle/Error or Auto Hot Plug aborted",
            "   -2    ID not available",
            "\xC4",
            "Channel  Fault Bus     Swap  SHELF  LED Code",
        };
        const int base = high ? kIdsShown : 0;
        texts.push_back(twin::FormatString(
            "                       State Detect ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d", base,
            base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7));
        for (int ch = 0; ch < channels; ++ch) {
            std::string line;
            if (!StateLine(c, ch, high, line)) {
                ErrorBox(c.status);
                return true;
            }
            texts.push_back(line);
        }
        std::vector<DialogItem> items;
        // The c_str() pointers are taken after the last push_back, since growing `texts` could
        // move its strings and leave them dangling.
        for (size_t i = 0; i < texts.size(); ++i)
            items.push_back({texts[i].c_str(), texts[i] == "\xC4" ? -1 : static_cast<int>(i)});
        const MenuTemplate tmpl{1, 5, 0, " Fault Bus States ", " F4: More IDs, F10: Refresh Info ", items};
        CConMenu menu(tmpl, true);
        // The channel lines are the last texts, after nine fixed ones: with two channels there are
        // eleven texts, and the channels have ids 9 and 10.
        for (int ch = 0; ch < channels; ++ch)
            if (!HasChannelHardware(c, ch)) menu.DisableItem(static_cast<int>(texts.size()) - channels + ch);
        if (!OpenOrSay(menu)) return true;
        DialogResult r;
        // Enter on a line runs the same menu again without reading the channels; a function key or
        // Esc ends the inner loop.
        do r = menu.Run(0, kKeys);
        while (!r.ByKey() && r.value >= 0);
        if (!r.ByKey()) return true;
        // F2 and F4 both switch between the two halves of the IDs, while F10 keeps the half shown.
        if (r.key != twin::KEY_F10) high = !high;
    }
}

bool FaultBusLedTest(model::CController& c) {
    int selected = 0;
    for (;;) {
        CConMenu menu(kTestMenu, false);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return true;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) return true;
        selected = r.value;
        // The ids of kTestItems, 0 to 3, go to the controller as they are, so renumbering the
        // items would start other tests.
        if (!Busy([&] { return c.TestFaultBus(selected); })) ErrorBox(c.status);
    }
}

}  // namespace textconsole::screens
