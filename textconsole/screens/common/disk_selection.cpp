/*
 * Finds the disks free for a new drive and lets the user mark some of them in a list.
 * CandidateDisks yields indices into the controller's devices, RunDiskSelection shows them and
 * hands the marked ones to `onEnter`, and SelectFreeDisks wraps both and starts over when a
 * refusal has changed the set of free disks. Marks are kept by position in the candidate list, so
 * that list has to stay the same while one selection runs.
 */
#include "textconsole/screens/common/disk_selection.h"

#include <algorithm>
#include <array>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "textconsole/con_list.h"
#include "textconsole/dialog_run.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/common/device_fields.h"
#include "textconsole/screens/common/screen_support.h"

namespace textconsole::screens {

// The tests run from cheap to costly: the usage is read for initialised disks in no drive, on
// firmware that knows clusters.
bool IsDiskTaken(model::CController& c, model::CDevice& d) {
    return InDrive(d) || (FirmwareMinor(c) >= model::FIRMWARE_MINOR_CLUSTER && IsInitialised(d) && ReportedInUse(d));
}

// The indices come out in ascending order, which lets SelectFreeDisks compare two results
// directly.
std::vector<int> CandidateDisks(model::CController& c) {
    std::vector<int> out;
    for (size_t i = 0; i < c.devices.size(); ++i)
        if (IsUsableDisk(c, c.devices[i]) && !IsDiskTaken(c, c.devices[i])) out.push_back(static_cast<int>(i));
    return out;
}

bool RunDiskSelection(model::CController& c, const std::vector<int>& candidates,
                      const std::function<bool(int deviceIndex)>& mayMark,
                      const std::function<bool(const std::vector<int>& marked)>& onEnter,
                      const std::function<std::shared_ptr<void>(int markedCount)>& beside, const ListTemplate& tmpl) {
    // Lives outside the loop, so the marks survive the rebuilding of the list after each key.
    std::vector<bool> marked(candidates.size(), false);
    static constexpr std::array<int, 1> kKeys = {' '};
    int row = 0;
    for (;;) {
        // With a window beside it the list stands where the template puts it.
        CConList list(tmpl, static_cast<int>(candidates.size()), static_cast<bool>(beside));
        for (size_t i = 0; i < candidates.size(); ++i)
            if (const model::CDevice* d = model::ChildAt(c.devices, candidates[i]))
                list.SetRow(static_cast<int>(i), marked[i] ? '*' : ' ', FormatDeviceRow(c, *d));
        if (!OpenOrSay(list, nullptr, GetMessageText("M1005"))) return false;
        // The list is shown before the window beside it: shown after it, the list would keep
        // that window's edge as part of what lies beneath and put it back when it closes,
        // after the window itself is gone.
        if (beside) list.Show();
        const auto shownBeside =
            beside ? beside(static_cast<int>(std::count(marked.begin(), marked.end(), true))) : nullptr;
        const DialogResult r = list.Run(row, kKeys);
        if (r.value < 0) return false;
        // The next list opens on the row the user was on.
        row = r.value;
        const size_t i = static_cast<size_t>(row);
        if (r.ByKey()) {
            // Taking a mark away needs no permission; `mayMark` is asked when one is set, and an
            // empty `mayMark` allows it.
            if (marked[i]) marked[i] = false;
            else if (!mayMark || mayMark(candidates[i])) marked[i] = true;
            continue;
        }
        std::vector<int> chosen;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (marked[k]) chosen.push_back(candidates[k]);
        // Enter with nothing marked brings the list up again, so `onEnter` can count on at least
        // one disk.
        if (chosen.empty()) continue;
        // A refusal goes round again with the marks as they were.
        if (onEnter(chosen)) return true;
    }
}

bool SelectFreeDisks(model::CController& c, const std::function<bool(int deviceIndex)>& mayMark,
                     const std::function<bool(const std::vector<int>& marked)>& onEnter,
                     const std::function<std::shared_ptr<void>(int markedCount)>& beside, const ListTemplate& tmpl) {
    for (;;) {
        const std::vector<int> candidates = CandidateDisks(c);
        if (candidates.empty()) {
            ShowMessage(GetMessageText("M5003"));
            return false;
        }
        bool again = false;
        RunDiskSelection(
            c, candidates, mayMark,
            [&](const std::vector<int>& marked) {
                if (onEnter(marked)) return true;
                // Returning true here ends the inner list although the choice was refused. If the
                // candidates were 2, 3, 5 and are now 2, 5, the outer loop starts a new list over
                // 2 and 5 with no marks; if they are unchanged, the same list goes on.
                again = CandidateDisks(c) != candidates;
                return again;
            },
            beside, tmpl);
        if (!again) return true;
    }
}

// The search starts at the largest value, so an empty list needs its own answer of 0. Capacities
// of 400 and 300 blocks give 300; with a missing disk among them the result is 0.
uint32_t SmallestCapacity(const model::CController& c, const std::vector<int>& devices) {
    uint32_t smallest = UINT32_MAX;
    // A disk gone since it was chosen counts as empty.
    for (int d : devices) {
        const model::CDevice* disk = model::ChildAt(c.devices, d);
        smallest = std::min(smallest, disk ? disk->params.capacityBlocks() : uint32_t{0});
    }
    return devices.empty() ? 0 : smallest;
}

}  // namespace textconsole::screens
