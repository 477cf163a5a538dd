/*
 * Runs the statistics menu in a loop until Esc: each choice first brings the controller's data up
 * to date, then opens the sample rate prompt, the logging menu or one statistics window, and
 * control returns to the menu. The prompt and the logging menu only change the shared SamplePeriod
 * and StatisticsLogging. Both are handed to a window when it is built, so a change takes effect
 * with the next window opened. SamplePeriod is held in tenths of a second in both modes.
 */
#include "textconsole/statistics/view_statistics.h"

#include <memory>

#include "textconsole/con_menu.h"
#include "textconsole/con_prompt.h"
#include "textconsole/console_globals.h"
#include "textconsole/message_box.h"
#include "textconsole/message_table.h"
#include "textconsole/statistics/cache_stat_window.h"
#include "textconsole/statistics/drive_stat_window.h"
#include "textconsole/statistics/driver_stat_window.h"
#include "textconsole/statistics/stat_settings.h"
#include "textconsole/twin/format_output.h"

namespace textconsole {
namespace {

enum MenuItem { ITEM_HOST, ITEM_LOGICAL, ITEM_PHYSICAL, ITEM_CACHE, ITEM_RATE, ITEM_LOGGING, ITEM_DRIVER };

const DialogItem kStatisticsItems[] = {
    {"&Host Drives", ITEM_HOST},         {"&Logical Drives", ITEM_LOGICAL},
    {"&Physical Drives", ITEM_PHYSICAL}, {"&Cache statistics     ", ITEM_CACHE},
    {"&Sample rate", ITEM_RATE},         {"L&ogging On/Off", ITEM_LOGGING},
    {"&Driver statistics", ITEM_DRIVER},
};
const MenuTemplate kStatisticsMenu{0, 0, 0, " View Statistics ", nullptr, kStatisticsItems};
// Works as a count because ITEM_DRIVER is the last value: the six items before it are 0 to 5. An
// item added behind it would be hidden outside AdminMode too.
constexpr int kItemsWithoutDriver = ITEM_DRIVER;

const DialogItem kLoggingItems[] = {{"Off", 0}, {"On", 1}};
const MenuTemplate kLoggingMenu{0, 0, 0, nullptr, nullptr, kLoggingItems};

const PromptTemplate kSampleRatePrompt{1, 11, 0, "Sample rate: ", 20};
constexpr int kSecondsLimit = 10;
constexpr int kTenthsLimit = 100;

// The device list can also hold devices that are not disks, such as an enclosure processor, so
// testing it for empty would not do.
bool HasDisk(const model::CController& c) {
    for (const model::CDevice& d : c.devices)
        if (d.IsDisk()) return true;
    return false;
}

void Busy(model::CController& c, bool (model::CController::*scan)()) {
    ShowBusy(GetMessageText("M2000"));
    (c.*scan)();
    HideBusy();
}

// The three drive items share one window class, and `kind` tells Setup which drives to show. For
// items without a window the result is null and `kind` stays as it was.
std::unique_ptr<CStatWindow> MakeWindow(int item, int& kind) {
    switch (item) {
        case ITEM_HOST: kind = STAT_HOST; return std::make_unique<CDriveStatWindow>();
        case ITEM_LOGICAL: kind = STAT_LOGICAL; return std::make_unique<CDriveStatWindow>();
        case ITEM_PHYSICAL: kind = STAT_PHYSICAL; return std::make_unique<CDriveStatWindow>();
        case ITEM_CACHE:
            kind = STAT_CACHE;
            if (AdminMode) return std::make_unique<CCacheStatWindowEx>();
            return std::make_unique<CCacheStatWindow>();
        case ITEM_DRIVER: kind = STAT_DRIVER; return std::make_unique<CDriverStatWindow>();
        default: return nullptr;
    }
}

}  // namespace

std::optional<int> ParseSampleRate(std::string_view text, int limit) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
        // With limit 10 the value is at most 10 before each step, so it never exceeds 10 * 10 + 9
        // = 109.
        if (value > limit) return std::nullopt;  // also keeps the number from overflowing
    }
    // Only zero gets this far, as "0" or "000"; a minus sign was already refused as a non-digit.
    if (value < 1) return std::nullopt;
    return value;
}

void AskSampleRate() {
    const int limit = AdminMode ? kTenthsLimit : kSecondsLimit;
    CConPrompt prompt(kSampleRatePrompt);
    if (!prompt.Open(AdminMode ? "New Sample Rate (in 1/10s): " : "New Sample Rate (in sec.): ", nullptr)) return;
    // Declared outside the loop, so after a refusal the prompt starts again from the rejected
    // text.
    std::string text = twin::FormatString("%d", AdminMode ? SamplePeriod : SamplePeriod / 10);
    for (;;) {
        if (!prompt.GetText(text)) return;  // Esc keeps the period
        if (const std::optional<int> value = ParseSampleRate(text, limit)) {
            // Seconds become tenths: an entry of 5 is stored as 50.
            SamplePeriod = AdminMode ? *value : *value * 10;
            return;
        }
        ShowMessage(twin::FormatString(GetMessageText("M5057"), 1, limit), true, true);
    }
}

void SelectLogging() {
    CConMenu menu(kLoggingMenu, false);
    if (!menu.Open()) return;
    const DialogResult r = menu.Run(StatisticsLogging ? 1 : 0);
    // A run that ends without a choice leaves the setting alone.
    if (!r.ByKey() && r.value >= 0) StatisticsLogging = r.value == 1;
}

bool ViewStatistics(model::CController& controller) {
    CConMenu menu(kStatisticsMenu, false, AdminMode ? -1 : kItemsWithoutDriver);
    if (!menu.Open()) return false;
    if (controller.hostDrives.empty()) menu.DisableItem(ITEM_HOST);
    if (controller.logicalDrives.empty()) menu.DisableItem(ITEM_LOGICAL);
    if (!HasDisk(controller)) menu.DisableItem(ITEM_PHYSICAL);
    int last = ITEM_HOST;
    for (;;) {
        const DialogResult r = menu.Run(last);
        // Tested before the other endings, so that leaving by Esc counts as success.
        if (r.value == DIALOG_ESC) return true;
        if (r.ByKey() || r.value < 0) return false;
        last = r.value;
        // The scan has to come before Setup, which takes its drives from the controller.
        if (last == ITEM_HOST || last == ITEM_LOGICAL) Busy(controller, &model::CController::ScanConfiguration);
        if (last == ITEM_PHYSICAL) Busy(controller, &model::CController::ScanDevices);
        static_cast<void>(controller.RefreshStatus(true));  // a failed read keeps the figures shown
        if (last == ITEM_RATE) {
            AskSampleRate();
            continue;
        }
        if (last == ITEM_LOGGING) {
            SelectLogging();
            continue;
        }
        int kind = 0;
        std::unique_ptr<CStatWindow> window = MakeWindow(last, kind);
        // If Setup fails, the window is dropped and the menu simply runs again with `last`
        // selected.
        if (window && window->Setup(controller, kind, SamplePeriod)) {
            window->SetLogging(StatisticsLogging);
            window->Run();
        }
    }
}

}  // namespace textconsole
