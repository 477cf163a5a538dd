// Periodic Parity Verify: the interval, hour and error handling of the controller's verify
// schedule in the second option list, written on Esc after the question; the verify of the
// parity arrays may then be started at once.

#include <array>
#include <vector>

#include "model/drives/array_record.h"
#include "textconsole/con_list.h"
#include "textconsole/con_menu.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/screens/controller/controller_config.h"

namespace textconsole::screens {
namespace {

// Bit 1 of option byte 0 holds the error handling: set for repair, clear for halt.
constexpr uint8_t kRepairBit = 0x02;
// The low three bits of option byte 1 hold the interval in days, 0 to 7, with 0 for no periodic
// verify. The hour sits in the five bits above.
constexpr uint8_t kIntervalMask = 0x07;
constexpr uint8_t kHourByteMax = 183;  // 22 << 3 | 7: above it the hour reads as 23
constexpr int kLastHour = 23;
constexpr std::time_t kSecondsPerDay = 86400;
// The array flags whose bits 0, 1 and 4 mark an array whose parity is not to be checked.
constexpr uint8_t kVerifyLockBits = 0x13;

// Null means the system clock. SetScheduleClock puts another source here, so that the day count
// can be worked out for a chosen time.
std::time_t (*g_clock)() = nullptr;
std::time_t Now() { return g_clock ? g_clock() : std::time(nullptr); }

// The numbers 0, 1 and 2 are what PeriodicParityVerify branches on and also the positions it gives
// to SetItemText, so order and numbers must change together.
const DialogItem kScheduleItems[] = {
    {"&Start Parity Verify:%-12s   ", 0},
    {"&At Time            :%5s", 1},
    {"&Error Handling     : %s", 2},
};
const MenuTemplate kScheduleMenu{10, 10, 0, " Periodic Parity Verify ", nullptr, kScheduleItems};
// Serves as the menu and as the text table for the current value: the entry at index n must stand
// for an interval of n days. Eight entries cover each value the interval mask can give.
const DialogItem kIntervals[] = {{" None", 0},          {" Every day", 1},     {" Every 2 days ", 2},
                                 {" Every 3 days ", 3}, {" Every 4 days ", 4}, {" Every 5 days ", 5},
                                 {" Every 6 days ", 6}, {" Every 7 days ", 7}};
const MenuTemplate kIntervalMenu{0, 0, 0, nullptr, nullptr, kIntervals};
// Indexed by the repair flag. Each text must start with a blank and the '&' mark, since the
// schedule menu shows it from its third character on.
const DialogItem kHandling[] = {{" &Halt on Parity Errors ", 0}, {" &Repair Parity Errors ", 1}};
const MenuTemplate kHandlingMenu{0, 0, 0, nullptr, nullptr, kHandling};
const char* const kHourRow[] = {"%s"};
const ListTemplate kHourList{0, 0, 0, 0, 9, -1, nullptr, nullptr, nullptr, kHourRow};

// Row numbers are the hours themselves, so the chosen row needs no conversion. Returns true only
// for a different hour; Esc, a key or the same hour leaves the value untouched and does not count
// as a change.
bool ChooseHour(int& hour) {
    CConList list(kHourList, kLastHour + 1, false);
    for (int h = 0; h <= kLastHour; ++h) list.SetRow(h, HourText(h));
    const std::optional<DialogResult> opened = OpenAndRun(list, {}, hour);
    if (!opened) return false;
    const DialogResult r = *opened;
    if (r.ByKey() || r.value < 0 || r.value == hour) return false;
    hour = r.value;
    return true;
}

// Only a ready array of level 4 or 5 qualifies, and only with each of the lock bits clear.
bool Verifiable(const model::CArrayDrive& a) {
    const uint8_t level = a.record.level();
    const uint8_t state = a.record.state();
    return (level == 4 || level == 5) && state == model::ARRAY_STATE_READY &&
           (a.record.arrayFlags() & kVerifyLockBits) == 0 && a.IsConfigAllowed();
}

// Verifies start without a window; the array list is kept by number since each start may
// rescan.
void StartVerifies(model::CController& c) {
    // The numbers are gathered before the first start, because a start may change the list that is
    // being walked.
    std::vector<int> numbers;
    for (const model::CArrayDrive& a : c.arrayDrives)
        if (Verifiable(a)) numbers.push_back(a.number);
    // Each number is looked up afresh. An array that is gone by then is passed over, and a start
    // that fails is shown without keeping the others from theirs.
    for (int number : numbers) {
        for (model::CArrayDrive& a : c.arrayDrives) {
            if (a.number != number) continue;
            model::ProgressRecord p;
            p.mode = model::PROGRESS_START;
            if (!Busy([&] { return a.ParityVerify(p); })) ErrorBox(a.status);
            break;
        }
    }
}

// Reads the settings from the controller, changes the two option bytes and writes the whole record
// back, so that the other settings go back as they were read. Nothing is written if the read
// fails; either failure shows the controller's status.
bool Write(model::CController& c, const ParitySchedule& s) {
    model::SettingsRecord record;
    bool ok = Busy([&] { return c.GetSettings(record); });
    if (ok) {
        record.setOption2Count(2);
        record.setOption2(1, ScheduleByte(s));
        // Byte 0 carries more than the repair flag, so only that bit is set or cleared and the
        // other seven are kept.
        const uint8_t b0 = record.options2(0);
        record.setOption2(0, static_cast<uint8_t>(s.repair ? b0 | kRepairBit : b0 & ~kRepairBit));
        ok = Busy([&] { return c.SetSettings(record); });
    }
    if (!ok) ErrorBox(c.status);
    return ok;
}

// Called after the schedule is written. With an interval of 0 or no arrays there is nothing to
// offer. A day count of 1 gets only a notice; a higher one leads to the question, which names one
// day less, so a count of 6 is shown as 5.
void OfferStart(model::CController& c, const ParitySchedule& s) {
    if (s.interval == 0 || c.arrayDrives.empty()) return;
    const int days = DaysUntilVerify(s.interval, Now());
    if (days == 1) {
        ShowMessage(Message("M5067", 0));
        return;
    }
    if (AskYesNo(Message("M3107", days - 1))) StartVerifies(c);
}

}  // namespace

void SetScheduleClock(std::time_t (*clock)()) { g_clock = clock; }

// Splits the two option bytes. An option1 of 106 gives interval 2 (106 & 7) and hour 13 (106 >>
// 3). For 203 the shift would give 25, so the hour becomes 23, while the interval is still read as
// 3.
ParitySchedule ReadParitySchedule(uint8_t option0, uint8_t option1) {
    ParitySchedule s;
    s.interval = option1 & kIntervalMask;
    s.hour = option1 > kHourByteMax ? kLastHour : option1 >> 3;
    s.repair = (option0 & kRepairBit) != 0;
    return s;
}

// The reverse of the reading for option byte 1: interval 2 at hour 13 gives 2 | 104 = 106. The
// hour is not masked here and must be 0 to 23.
uint8_t ScheduleByte(const ParitySchedule& s) {
    return static_cast<uint8_t>((s.interval & kIntervalMask) | s.hour << 3);
}

// Twelve-hour text for hours 0 to 23: 0 gives "12 am", 12 gives "12 pm" and 13 gives "1 pm", with
// a blank at both ends.
std::string HourText(int hour) {
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return " " + std::to_string(h12) + (hour < 12 ? " am " : " pm ");
}

// Counts whole days since the clock's epoch, not since the schedule was set. On day 20000 an
// interval of 7 leaves a remainder of 1, so the result is 6. The result runs from 1 to the
// interval, the full interval on a day that divides evenly; an interval of 0 or less gives 0.
int DaysUntilVerify(int interval, std::time_t now) {
    if (interval <= 0) return 0;
    return interval - static_cast<int>((now / kSecondsPerDay) % interval);
}

// Edits a copy of the schedule taken from the settings held in memory. The menu is built anew on
// each pass to show the current choices, and nothing reaches the controller before Esc and the
// question. Returns true only once the schedule is written, whatever becomes of the verifies
// offered afterwards.
bool PeriodicParityVerify(model::CController& c) {
    ParitySchedule s = ReadParitySchedule(c.settings.options2(0), c.settings.options2(1));
    bool changed = false;
    int selected = 0;
    for (;;) {
        CConMenu menu(kScheduleMenu, true);
        menu.SetItemText(0, kIntervals[s.interval].text);
        menu.SetItemText(1, HourText(s.hour));
        menu.SetItemText(2, kHandling[s.repair ? 1 : 0].text + 2);
        const std::optional<DialogResult> opened = OpenAndRun(menu, {}, selected);
        if (!opened) return false;
        const DialogResult r = *opened;
        if (r.ByKey()) continue;
        if (r.value < 0) break;
        selected = r.value;
        if (selected == 0) {
            // The submenu stands before the || so that it still runs when an earlier choice has
            // already set the flag.
            changed = RunSimpleMenu(kIntervalMenu, s.interval) || changed;
        } else if (selected == 1) {
            changed = ChooseHour(s.hour) || changed;
        } else {
            // The menu works on an int, so the flag is turned into 0 or 1 and taken back only when
            // the menu reports a choice.
            int repair = s.repair ? 1 : 0;
            if (RunSimpleMenu(kHandlingMenu, repair)) {
                s.repair = repair == 1;
                changed = true;
            }
        }
    }
    // The order matters: without a change there is no question, and without a yes there is no
    // write.
    if (!changed || !Ask("M3001") || !Write(c, s)) return false;
    OfferStart(c, s);
    return true;
}

}  // namespace textconsole::screens
