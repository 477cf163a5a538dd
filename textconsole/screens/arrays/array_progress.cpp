// The progress windows of an array's background operations: expansion, build and rebuild
// (one after the other), the RAID-1 build, and the parity verify with its abort key.

#include <optional>
#include <string>

#include "model/controller/child_index.h"
#include "model/controller/firmware_builds.h"
#include "model/drives/array_record.h"
#include "model/fixed_text.h"
#include "platform/console/key_codes.h"
#include "textconsole/access_loss.h"
#include "textconsole/con_progress.h"
#include "textconsole/console_globals.h"
#include "textconsole/library_error.h"
#include "textconsole/message_box.h"
#include "textconsole/screens/arrays/array_progress_watch.h"
#include "textconsole/screens/arrays/array_screens.h"
#include "textconsole/screens/common/screen_support.h"
#include "textconsole/twin/screen.h"

namespace textconsole::screens {
namespace {

constexpr int kVerifyDone = 3;
constexpr int kVerifyParityError = 4;
constexpr unsigned kSecond = 1000;

model::ProgressRecord Poll() { return {model::PROGRESS_POLL, 0, 0, 0}; }

// The operation of `kind` polled again: whether it still runs, and its percent.
bool PollKind(model::CArrayDrive& a, int kind, int& percent) {
    model::ProgressRecord p = Poll();
    bool running = false;
    switch (kind) {
        case 0: running = a.Expand(p); break;
        case 1: running = a.BuildProgress(p); break;
        case 2: running = a.RebuildProgress(p); break;
        default: return false;
    }
    percent = p.percent;
    return running;
}

bool VerifyRuns(const model::CArrayDrive& a) { return a.record.verifyState() == 1 || a.record.verifyState() == 2; }

// The second option list's first byte of the settings block: bit 1 repairs parity errors.
bool RepairsParity(const model::CController& c) { return (c.settings.options(1) & 0x02) != 0; }

uint8_t StateOf(const model::CArrayDrive& a) {
    return static_cast<uint8_t>(a.record.state() & ~model::ARRAY_STATE_PATCH);
}

void SayStopped(const model::CArrayDrive& a, std::string work) {
    while (!work.empty() && work.back() == ' ') work.pop_back();
    const std::string stateText = std::string(model::FixedTextView(a.stateText));
    const std::string levelText = std::string(model::FixedTextView(a.levelText));
    ShowMessage(twin::FormatString("%s stopped.\nArray Drive %d is %s (%s).", work.c_str(), int{a.number},
                                   stateText.c_str(), levelText.c_str()),
                true);
}

// A window whose polls failed because the controller stopped answering: that is what
// happened, not an end of the work, which may well go on (said once, as every loss).
bool SayLossOf(ctrlaccess::ResultCode status) {
    if (!AccessGone(status)) return false;
    ShowLibraryError(status);
    return true;
}

// Work that stopped before its end (a disk lost during it): the array's state and level as
// the drive lists show them, once its window is closed. With `unlessReady` nothing is said
// of an array that is ready again (false).
bool ReportStopped(model::CArrayDrive& a, const std::string& work, bool unlessReady) {
    if (!a.Refresh() && SayLossOf(a.status)) return true;
    if (unlessReady && StateOf(a) == model::ARRAY_STATE_READY) return false;
    SayStopped(a, work);
    return true;
}

}  // namespace

bool SayWorkEndedInAFailedState(model::CArrayDrive& a, const std::string& work) {
    if (!a.Refresh()) return SayLossOf(a.status);
    if (!a.record.InAFailedState()) return false;
    SayStopped(a, work);
    return true;
}

ArrayOperation PollArrayOperation(model::CArrayDrive& a) {
    ArrayOperation op;
    model::ProgressRecord p = Poll();
    if (a.Expand(p)) {
        op = {0, p.percent, "Expansion "};
    } else if (p = Poll(); a.BuildProgress(p)) {
        const bool destructive = (a.record.arrayFlags() & model::ARRAY_FLAG_PROGRESS_33) != 0;
        op = {1, p.percent, destructive ? "Destructive Array Build " : "Non-destructive Array Build "};
    } else if (p = Poll(); a.RebuildProgress(p)) {
        op = {2, p.percent, "Array Rebuild "};
    }
    return op;
}

ArrayOperation PollMirrorOperation(model::CMirrorDrive& m) {
    int32_t percent = 0, state = 0, reserved = 0;
    if (!m.BuildProgress(model::PROGRESS_POLL, percent, state, reserved)) return {};
    return {0, percent, "Array Build "};
}

bool ShowBuildProgress(model::CController& c, int arrayIndex, int& kind) {
    kind = -1;
    model::CArrayDrive* found = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!found) return true;
    model::CArrayDrive& a = *found;
    std::string followed;  // the title of the work last followed to its end
    ArrayOperation op;
    // The first poll finds a loss since the last request: said, and polled again through
    // access opened anew.
    static_cast<void>(CallReopened(
        [&] {
            op = PollArrayOperation(a);
            return op.kind >= 0;
        },
        a.status));
    for (bool first = true;; first = false) {
        if (!first) op = PollArrayOperation(a);
        if (op.kind < 0) {
            // Work after work (the build after an expansion, the rebuild onto a hot fix
            // drive) got a window of its own; at the end an array that is not ready says how
            // the last one ended.
            if (!followed.empty()) ReportStopped(a, followed, true);
            return true;
        }
        kind = op.kind;
        ProgressWatch watch(" Progress Information: " + op.title, nullptr, op.percent);
        const int running = op.kind;
        if (!watch.Follow([&](int& percent) { return PollKind(a, running, percent); })) return false;
        followed = op.title;
    }
}

bool ShowMirrorBuildProgress(model::CController& c, int mirrorIndex, int& kind) {
    kind = -1;
    model::CMirrorDrive* found = model::ChildAt(c.mirrorDrives, mirrorIndex);
    if (!found) return true;
    model::CMirrorDrive& m = *found;
    ArrayOperation op;
    static_cast<void>(CallReopened(
        [&] {
            op = PollMirrorOperation(m);
            return op.kind >= 0;
        },
        m.status));
    if (op.kind >= 0) {
        kind = op.kind;
        {
            // The window closes before any words of how its work ended.
            ProgressWatch watch(" Progress Information: " + op.title, nullptr, op.percent);
            if (!watch.Follow([&](int& percent) {
                    const ArrayOperation now = PollMirrorOperation(m);
                    percent = now.percent;
                    return now.kind >= 0;
                }))
                return false;
        }
        kind = -1;
        if (SayLossOf(m.status)) return true;
    }
    static_cast<void>(c.ScanConfiguration());  // a failed read leaves empty lists, not a half-made change
    return true;
}

// ---- parity verify ----

namespace {

enum class PassEnd { Done, ParityError, Aborted, Closed, Failed };

// One pass: start unless a verify runs, then watch it until it ends or a key ends the watch.
// `started` tells a verify that ran and stopped from one that never began.
PassEnd RunVerifyPass(model::CArrayDrive& a, ProgressWatch& watch, bool& started) {
    started = false;
    static_cast<void>(a.Refresh());  // the view shows what the read left; a failure stays in `status`
    if (!VerifyRuns(a)) {
        model::ProgressRecord start{model::PROGRESS_START, 0, 0, 0};
        if (!a.ParityVerify(start)) return PassEnd::Failed;
    }
    started = true;
    watch.Restart(0);
    int result = 0;
    for (;;) {
        const int key = watch.WaitForKey(kSecond);
        if (key == twin::KEY_ESC) return PassEnd::Closed;
        if (key == 'A' || key == 'a') {
            model::ProgressRecord abort{model::PROGRESS_ABORT, 0, 0, 0};
            static_cast<void>(a.ParityVerify(abort));  // asked to stop: the pass ends either way
            return PassEnd::Aborted;
        }
        model::ProgressRecord p = Poll();
        const bool running = a.ParityVerify(p);
        result = a.record.verifyState();
        if (!running) break;
        watch.Advance(p.percent);
    }
    if (result == kVerifyDone) {
        watch.Finish();
        return PassEnd::Done;
    }
    return result == kVerifyParityError ? PassEnd::ParityError : PassEnd::Failed;
}

}  // namespace

bool ParityVerifyWindow(model::CController& c, int arrayIndex) {
    model::CArrayDrive* found = model::ChildAt(c.arrayDrives, arrayIndex);
    if (!found) return true;
    model::CArrayDrive& a = *found;
    static_cast<void>(a.Refresh());  // the view shows what the read left; a failure stays in `status`
    if (VerifyRuns(a)) ShowMessage(GetMessageText("M5048"));
    else if (FirmwareBuild(c) >= model::FIRMWARE_BUILD_PARITY_VERIFY && RepairsParity(c) && !Ask("M3108")) return true;
    int pass = 1;
    const std::string hint = " ESC: Close Window, A: Abort Parity Verify ";
    std::optional<ProgressWatch> window;
    window.emplace(" Progress Information ", AdminMode ? twin::FormatString(" Pass %d ", pass).c_str() : hint.c_str(),
                   0);
    ProgressWatch& watch = *window;
    for (;;) {
        bool started = false;
        const PassEnd end = RunVerifyPass(a, watch, started);
        switch (end) {
            case PassEnd::Closed: return true;
            case PassEnd::Aborted: ShowMessage(GetMessageText("M5011")); return true;
            case PassEnd::Failed:
                // The window closes first: a verify that a lost disk stopped says what the
                // array is now, else the library's refusal.
                window.reset();
                if (started) ReportStopped(a, "Parity Verify", false);
                else if (a.status != 0) ErrorBox(a.status);
                return true;
            case PassEnd::Done:
                if (!AdminMode) {
                    ShowMessage(GetMessageText("M5009"));
                    return true;
                }
                break;
            case PassEnd::ParityError:
                ShowMessage(GetMessageText("M5010"));
                if (!AdminMode) return true;
                break;
        }
        ++pass;
        watch.SetHint(twin::FormatString(" Pass %d ", pass));
        watch.Advance(100);
        if (watch.WaitForKey(kSecond) == twin::KEY_ESC) return true;
    }
}

}  // namespace textconsole::screens
