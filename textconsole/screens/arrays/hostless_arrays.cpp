/*
 * Settles array drives that have no host drive by asking the user: make the host drive, remove the
 * array, or leave it alone. The loop handles one array per pass and rescans the configuration
 * after a change, so each pass searches the array list afresh and no reference outlives a scan.
 * The set of numbers already asked about is shared by all calls in the run, and it is also what
 * brings the loop to its end.
 */
#include "textconsole/screens/arrays/hostless_arrays.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/abs_codes.h"
#include "model/drives/array_drive_host_drives.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/drive_texts.h"
#include "textconsole/screens/common/maintenance.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {
namespace {

// Controller and array numbers already asked about in this run: a user who keeps such an
// array is not asked again.
std::set<std::pair<int, int>>& Asked() {
    static std::set<std::pair<int, int>> asked;
    return asked;
}

void RemoveHostlessArray(model::CController& c, model::CArrayDrive& a) {
    bool ok = false;
    ctrlaccess::ResultCode status = 0;
    static_cast<void>(Busy([&] {  // `ok` and `status` keep what the removal answered
        if (!EnterArrayDriveMaintenance(c, a, false)) return false;
        ok = a.ClearEnclosureSlots() && a.Remove(false, false);
        // Copied before maintenance is left, so the box below reports the removal's own answer; a
        // failure to leave is shown separately from c.status.
        status = a.status;
        if (!LeaveArrayDriveMaintenance(c, a, false)) ErrorBox(c.status);
        return ok;
    }));
    if (!ok && status != 0) ErrorBox(status);
    MarkChanged(c);
}

}  // namespace

bool MakeArrayHostDrive(model::CController& c, model::CArrayDrive& a) {
    // The array's own number names its new host drive unless a host drive elsewhere has it.
    std::vector<uint16_t> components;
    for (size_t i = 0; i < a.record.Components(); ++i) components.push_back(a.record.ComponentNumber(i));
    const uint16_t number = model::NewArrayHostNumber(c, static_cast<uint16_t>(a.number), components);
    // Without a usable number the && stops here and the controller is not asked to create
    // anything.
    if (number != model::NO_DRIVE_NUMBER && Busy([&] { return a.CreateHostDrive(number); })) return true;
    ErrorBox(a.status);
    return false;
}

void OfferHostlessArrays(model::CController& c) {
    for (;;) {
        model::CArrayDrive* next = nullptr;
        for (model::CArrayDrive& a : c.arrayDrives)
            if (!next && a.hostDrives.empty() && a.IsConfigAllowed() && !Asked().count({c.number, a.number})) next = &a;
        if (!next) return;
        model::CArrayDrive& a = *next;
        // Noted before the first question, so a refusal or a failed change cannot make the next
        // pass pick the same array again.
        Asked().insert({c.number, a.number});
        const std::string drive =
            twin::FormatString("Array Drive %d (%s, %s)", a.number, a.record.name(), Text(a.levelText));
        const std::string text = drive +
                                 " carries no Host Drive: a build\n"
                                 "that was stopped before it ended may have left it.\n";
        if (AskYesNo(text + "Do you want to create its Host Drive ? (Y/N)")) {
            static_cast<void>(MakeArrayHostDrive(c, a));  // its refusal has its own box
            MarkChanged(c);
        } else if (AskYesNo(twin::FormatString("Without Array Drive %d its drives are free again.\n", a.number) +
                            GetMessageText("M3007"))) {
            RemoveHostlessArray(c, a);
        } else {
            // Nothing was changed for a kept array, so the scan is skipped.
            continue;
        }
        if (!Busy([&] { return c.ScanConfiguration(); })) {
            ErrorBox(c.status);
            return;
        }
    }
}

}  // namespace textconsole::screens
