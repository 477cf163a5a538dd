// Controller Settings: cache, BIOS and channel settings edited on copies, written on Esc
// after the question; F4 opens the advanced cache settings, F9 switches non-build mode.

#include <array>
#include <vector>

#include "model/controller/controller_settings.h"
#include "platform/console/key_codes.h"
#include "textconsole/command_line.h"
#include "textconsole/con_menu.h"
#include "textconsole/con_settings_list.h"
#include "textconsole/console_globals.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

// Copies the controller's settings into a ControllerSettingsValues, shows them as a list of lines
// and writes them back when the user leaves. ChooseLine changes the copy and notes whether the
// basic or the BIOS part was touched, because the two go to the controller by different calls.
// Leave asks at most once and runs WriteBasic before WriteBios. Each of these fetches the current
// record, puts its own part in and sends it, so the other fields keep what the controller holds.
// The function keys act at once, apart from the copy.
constexpr uint8_t kNoTerminationMenuType = 253;
constexpr int kFixedLines = 11;

// These are the line numbers 0 to 10, and kFixedLines must stay one past the last. kLines follows
// the same order, and its last two entries serve the channel lines.
enum Line { kCache, kDelayed, kBios, kWarning, kSetup, kCtrlG, kDrives, kCdRom, kMemory, kHalt, kImmediate };

const DialogItem kLines[] = {
    {"&Cache ...................... (%s)", kCache},     {"&Delayed Write .............. (%s)", kDelayed},
    {"&BIOS ....................... (%s)", kBios},      {"BIOS &Warning Level ......... (%s)", kWarning},
    {"S&ETUP from Flash-RAM ....... (%s)", kSetup},     {"D&isplay <Ctrl><G> .......... (%s)", kCtrlG},
    {"&Supported BIOS Drives ...... (%s)", kDrives},    {"CD-&ROM Boot ................ (%s)", kCdRom},
    {"&Memory Test ................ (%s)", kMemory},    {"&Halt on Firmware messages .. (%s)", kHalt},
    {"Immedi&ate Hard Disk start .. (%s)", kImmediate}, {"Chn. %-6s: Termination ... (%s)", 0},
    {"             SCSI-ID ....... (%s)", 0},
};

const DialogItem kDisabledEnabled[] = {{"Disabled", 0}, {"Enabled", 1}};
const DialogItem kBiosItems[] = {{"Enabled", 1}, {"Disabled", 3}, {"Removed", 0}};
const DialogItem kWarningItems[] = {{"All messages", 0}, {"Fatal errors", 1}};
const DialogItem kDrivesItems[] = {{" 2 ", 0}, {" 7 ", 1}};
const DialogItem kMemoryItems[] = {{"No test", 0}, {"Standard", 1}, {"Double scan", 2}, {"Intensive", 3}};
const DialogItem kTerminationItems[] = {{"Off", 0}, {"On", 1}, {"Auto", 2}};
const DialogItem kIdItems[] = {{" 0 ", 0}, {" 1 ", 1}, {" 2 ", 2}, {" 3 ", 3},
                               {" 4 ", 4}, {" 5 ", 5}, {" 6 ", 6}, {" 7 ", 7}};

template <size_t N>
const char* TextOf(const DialogItem (&items)[N], int value) {
    for (const DialogItem& i : items)
        if (i.id == value) return i.text;
    // A value without an entry is shown with the first text; the value itself is not changed.
    return items[0].text;
}

// A value menu on `value`; true when another value was chosen.
template <size_t N>
bool Choose(const DialogItem (&items)[N], int& value) {
    const MenuTemplate tmpl{0, 0, 0, nullptr, nullptr, items};
    return RunSimpleMenu(tmpl, value);
}

// basic and bios select the writes that Leave runs. channels turns a pair of lines into a channel
// number, which is needed because fibre channels get no lines.
struct Edit {
    ControllerSettingsValues v;
    bool basic = false;
    bool bios = false;
    bool changed = false;       // marks the controller changed once written
    std::vector<int> channels;  // the channels with lines, in line order
};

bool ChooseBios(const model::CController& c, int& mode) {
    // Modes other than 0 and 1 share the entry with id 3. A mode of 2 is shown as Disabled, and
    // choosing Disabled again counts as no change, so the 2 stays.
    int shown = mode == 0 || mode == 1 ? mode : 3;
    const MenuTemplate tmpl{0, 0, 0, nullptr, nullptr, kBiosItems};
    CConMenu menu(tmpl, false);
    if (c.settings.settingsVersion() < model::SettingsBlock::kVersionDisabledBios) menu.DisableItem(3);
    const std::optional<DialogResult> opened = OpenAndRun(menu, {}, shown);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.ByKey() || r.value < 0 || r.value == shown) return false;
    // Removing the BIOS needs its own confirmation; a no leaves the mode as it was.
    if (r.value == 0 && !Ask("M3079")) return false;
    mode = r.value;
    return true;
}

void ChooseLine(const model::CController& c, Edit& e, int line) {
    ControllerSettingsValues& v = e.v;
    const uint32_t build = FirmwareBuild(c);
    // Takes the result of a value menu that has already run. marks tells whether the change also
    // has to mark the controller as changed after the write; once set, e.changed stays set.
    auto basic = [&](bool changed, bool marks) {
        if (!changed) return;
        e.basic = true;
        e.changed = e.changed || marks;
    };
    switch (line) {
        case kCache: basic(Choose(kOffOnItems, v.cache), false); return;
        case kDelayed: basic(Choose(kOffOnItems, v.delayedWrite), false); return;
        case kBios: basic(ChooseBios(c, v.biosMode), true); return;
        case kWarning: basic(Choose(kWarningItems, v.warningLevel), true); return;
        case kDrives: basic(Choose(kDrivesItems, v.biosDrives), true); return;
        case kMemory: basic(Choose(kMemoryItems, v.memoryTest), true); return;
        case kSetup:
            if (!Choose(kDisabledEnabled, v.setupFromFlash)) return;
            // Keeps the two lines consistent: the Ctrl-G display cannot stay on when setup is
            // disabled. The kCtrlG case works the other way and enables setup when the display is
            // turned on.
            if (v.setupFromFlash == 0) v.ctrlG = 0;
            e.bios = true;
            return;
        case kCtrlG:
            if (!Choose(kOffOnItems, v.ctrlG)) return;
            if (v.ctrlG == 1) v.setupFromFlash = 1;
            e.bios = true;
            return;
        // Choose stands left of the || so that the menu still opens when e.bios is already set.
        case kCdRom: e.bios = Choose(kDisabledEnabled, v.cdRomBoot) || e.bios; return;
        case kHalt:
            // For these builds PutBiosOptions sets the option count to 1, which leaves out the
            // second byte where this value is kept.
            if (build < model::FIRMWARE_BUILD_SECOND_BIOS_OPTION) ShowMessage(GetMessageText("M4046"));
            else e.bios = Choose(kOffOnItems, v.haltOnMessages) || e.bios;
            return;
        case kImmediate:
            if (build < model::FIRMWARE_BUILD_SECOND_OPTIONS) ShowMessage(Message("M4047", 28, 0));
            else basic(Choose(kOffOnItems, v.immediateStart), false);
            return;
        default: break;
    }
    const size_t k = static_cast<size_t>(line - kFixedLines) / 2;
    if (k >= e.channels.size()) return;
    const size_t ch = static_cast<size_t>(e.channels[k]);
    if ((line - kFixedLines) % 2 == 0) {
        // On a controller of this type the termination line is shown but opens no menu.
        if (c.typeCode != kNoTerminationMenuType) basic(Choose(kTerminationItems, v.termination[ch]), true);
    } else {
        basic(Choose(kIdItems, v.ownId[ch]), true);
    }
}

void SwitchNonBuildMode(model::CController& c) {
    // With an option word of 0 the key does nothing. Otherwise the switch is sent right after its
    // question and does not wait for Leave.
    if (c.optionWord == 0) return;
    const bool on = NonBuildMode(c);
    if (!Ask(on ? "M3065" : "M3064")) return;
    if (!Busy([&] { return c.SetNonBuildMode(!on); })) ErrorBox(c.status);
}

void WriteBasic(model::CController& c, const Edit& e) {
    // The cache mode has a call of its own. If it fails, the error is shown and the settings
    // record is still written.
    if (!Busy([&] { return c.SetCacheMode(e.v.cache != 0, e.v.delayedWrite != 0); })) ErrorBox(c.status);
    model::SettingsRecord record;
    bool ok = Busy([&] { return c.GetSettings(record); });
    if (ok) {
        PutBasicSettings(e.v, c.channelCount, record);
        ok = Busy([&] { return c.SetSettings(record); });
    }
    // Changes to cache, delayed write or immediate start alone leave e.changed unset, so they do
    // not mark the controller.
    if (!ok) ErrorBox(c.status);
    else if (e.changed) MarkChanged(c);
}

void WriteBios(model::CController& c, const Edit& e) {
    if (e.v.biosMode != 0 && e.v.setupFromFlash == 0) ShowMessage(Message("M5034", GetProductName()));
    model::SettingsRecord record;
    bool ok = Busy([&] { return c.GetSettings(record); });
    if (ok) {
        // The old option byte comes from the record just fetched, so the bits to be kept are the
        // controller's present ones and not those from when the screen opened.
        PutBiosOptions(e.v, record.options(0), FirmwareBuild(c), record);
        ok = Busy([&] { return c.SetAdvancedSettings(record); });
    }
    if (ok) MarkChanged(c);
    else ErrorBox(c.status);
}

bool Leave(model::CController& c, const Edit& e) {
    bool confirmed = false;
    if (e.basic) {
        // A no here also drops pending BIOS changes, since the function returns before it gets to
        // them.
        if (!Ask("M3001")) return false;
        confirmed = true;
        WriteBasic(c, e);
    }
    // A yes given for the basic part covers the BIOS part without a second question.
    if (e.bios && (confirmed || Ask("M3001"))) WriteBios(c, e);
    return confirmed;
}

void FillLines(const model::CController& c, CConSettingsList& list, const Edit& e) {
    const ControllerSettingsValues& v = e.v;
    list.SetLine(kCache, TextOf(kOffOnItems, v.cache));
    list.SetLine(kDelayed, TextOf(kOffOnItems, v.delayedWrite));
    list.SetLine(kBios, BiosModeText(v.biosMode));
    list.SetLine(kWarning, TextOf(kWarningItems, v.warningLevel));
    list.SetLine(kSetup, TextOf(kDisabledEnabled, v.setupFromFlash));
    list.SetLine(kCtrlG, TextOf(kOffOnItems, v.ctrlG));
    list.SetLine(kDrives, TextOf(kDrivesItems, v.biosDrives));
    list.SetLine(kCdRom, TextOf(kDisabledEnabled, v.cdRomBoot));
    list.SetLine(kMemory, TextOf(kMemoryItems, v.memoryTest));
    list.SetLine(kHalt, TextOf(kOffOnItems, v.haltOnMessages));
    list.SetLine(kImmediate, TextOf(kOffOnItems, v.immediateStart));
    for (size_t k = 0; k < e.channels.size(); ++k) {
        const size_t ch = static_cast<size_t>(e.channels[k]);
        const int line = kFixedLines + 2 * static_cast<int>(k);
        list.SetLine(line, std::string(model::FixedTextView(c.channels[ch].label)), TerminationText(v.termination[ch]));
        list.SetLine(line + 1, TextOf(kIdItems, v.ownId[ch]));
    }
    if (c.settings.settingsVersion() < model::SettingsBlock::kVersionBiosDrives) list.DisableItem(kDrives);
}

}  // namespace

const char* BiosModeText(int mode) { return mode == 1 ? "Enabled" : mode == 0 ? "Removed" : "Disabled"; }
// Values above 2 are shown as Auto.
const char* TerminationText(int termination) { return TextOf(kTerminationItems, termination > 2 ? 2 : termination); }

ControllerSettingsValues ReadControllerSettings(const model::CController& c) {
    model::SettingsRecord r;
    // Builds the record from the settings already held in c; the controller is not asked.
    model::SettingsToRecord(c.settings, c.channelCount, r);
    ControllerSettingsValues v;
    v.cache = (c.cacheOn & 1) != 0;
    v.delayedWrite = (c.delayedWrite & 1) != 0;
    v.biosMode = r.biosMode();
    v.warningLevel = r.biosWarningLevel() != 0;
    // Bits 0x10 and 0x20 mean off when set, while 0x80 means on. A byte of 0x90 thus gives setup
    // enabled, Ctrl-G off and CD-ROM boot enabled.
    const uint8_t first = r.options(0);
    v.setupFromFlash = (first & 0x20) == 0;
    v.ctrlG = (first & 0x10) == 0;
    v.biosDrives = c.settings.settingsVersion() < model::SettingsBlock::kVersionBiosDrives ? 0 : r.biosDrives() != 0;
    v.cdRomBoot = (first & 0x80) != 0;
    // The menu knows only 0 to 3, so a larger value is taken as no test.
    v.memoryTest = r.memoryTest() > 3 ? 0 : r.memoryTest();
    v.haltOnMessages = (r.options(1) & 1) == 0;
    // Bit 0 is inverted: clear means on. Builds without these options are shown as off.
    v.immediateStart = FirmwareBuild(c) >= model::FIRMWARE_BUILD_SECOND_OPTIONS && (r.options2(0) & 1) == 0;
    for (size_t ch = 0; ch < model::CONTROLLER_CHANNELS; ++ch) {
        v.termination[ch] = r.termination(ch);
        // Keeps the low three bits, which match the eight entries of kIdItems.
        v.ownId[ch] = r.ownId(ch) & 7;
    }
    return v;
}

void PutBasicSettings(const ControllerSettingsValues& v, int channelCount, model::SettingsRecord& record) {
    record.setBiosMode(static_cast<uint8_t>(v.biosMode));
    record.setBiosWarningLevel(static_cast<uint8_t>(v.warningLevel));
    record.setBiosDrives(static_cast<uint8_t>(v.biosDrives));
    record.setMemoryTest(static_cast<uint8_t>(v.memoryTest));
    // Goes by the channel count, so fibre channels are included although the screen has no lines
    // for them; they get the values read at the start.
    for (size_t ch = 0; ch < model::CONTROLLER_CHANNELS && static_cast<int>(ch) < channelCount; ++ch) {
        const bool automatic = v.termination[ch] == model::TERMINATION_UNKNOWN;
        record.setOwnId(ch, static_cast<uint8_t>(v.ownId[ch]));
        // A termination equal to TERMINATION_UNKNOWN is stored as not valid. The termination value
        // itself is written in both cases.
        record.setTerminationValid(ch, automatic ? 0 : 1);
        record.setTermination(ch, static_cast<uint8_t>(v.termination[ch]));
    }
    record.setOption2Count(2);
    const uint8_t b0 = record.options2(0);
    // Changes bit 0 alone: 0x05 becomes 0x04 with immediate start on and stays 0x05 with it off.
    record.setOption2(0, static_cast<uint8_t>(v.immediateStart != 0 ? b0 & ~1 : b0 | 1));
}

void PutBiosOptions(const ControllerSettingsValues& v, uint8_t oldFirst, uint32_t firmwareBuild,
                    model::SettingsRecord& record) {
    // Clears the three bits set again below. An old byte of 0xF5 becomes 0x45, and with setup and
    // Ctrl-G on and CD-ROM boot enabled the result is 0xC5.
    uint8_t first = oldFirst & 0x4F;
    if (v.ctrlG == 0) first |= 0x10;
    if (v.setupFromFlash == 0) first |= 0x20;
    if (v.cdRomBoot != 0) first |= 0x80;
    record.setOptionCount((firmwareBuild & 0xFFFFFF) < model::FIRMWARE_BUILD_SECOND_BIOS_OPTION ? 1 : 2);
    record.setOption(0, first);
    // Inverted, as in ReadControllerSettings: 0 means that halt on messages is on.
    record.setOption(1, v.haltOnMessages != 0 ? 0 : 1);
}

bool ControllerSettings(model::CController& c) {
    Edit e;
    e.v = ReadControllerSettings(c);
    for (int ch = 0; ch < c.channelCount && ch < static_cast<int>(model::CONTROLLER_CHANNELS); ++ch)
        if (c.channels[static_cast<size_t>(ch)].kind != model::CHANNEL_KIND_FIBRE) e.channels.push_back(ch);
    const SettingsListTemplate tmpl{20, 3, 0, 43, -1, 2, kFixedLines, " Controller Settings ", nullptr, kLines};
    static constexpr std::array<int, 3> kCacheKeys = {twin::KEY_F2, twin::KEY_F4, twin::KEY_F9};
    static constexpr std::array<int, 1> kF9 = {twin::KEY_F9};
    int selected = kCache;
    for (;;) {
        // Built anew on each pass, with two lines for each channel in e.channels, so that the
        // texts follow the edits.
        CConSettingsList list(tmpl, kFixedLines + 2 * static_cast<int>(e.channels.size()), true);
        FillLines(c, list, e);
        const std::optional<DialogResult> opened =
            OpenAndRun(list, {nullptr, CacheOption ? GetMessageText("M1024") : "", UnusableRun::Said}, selected,
                       CacheOption ? std::span<const int>(kCacheKeys) : std::span<const int>(kF9));
        // Ends without Leave, so nothing is asked or written.
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.ByKey()) {
            selected = r.value;
            // F2 and F4 both open the cache screen and are passed only when CacheOption is set.
            // Edits held in e survive the visit.
            if (r.key == twin::KEY_F9) SwitchNonBuildMode(c);
            else AdvancedCacheSettings(c);
            continue;
        }
        if (r.value < 0) return Leave(c, e);
        selected = r.value;
        ChooseLine(c, e, selected);
    }
}

}  // namespace textconsole::screens
