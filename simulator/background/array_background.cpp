/*
 * Runs the timed work on array drives. A start function sets the array's state or verify state,
 * queues a job and raises the start event; once the job's time is up, the finisher of its kind
 * looks the array up again and moves it on. State and job list are separate records of the same
 * work, so AfterDiskFailure drops jobs the new states no longer support, and build and rebuild
 * finishers ignore an array that has left the matching state. A take-over can change an array's
 * number.
 */
#include "simulator/background/array_background.h"

#include <algorithm>

#include "simulator/background/background.h"
#include "simulator/event_sources.h"
#include "simulator/le_bytes.h"
#include "simulator/machine/message_log.h"
#include "simulator/record_layouts_drives.h"

namespace sim {
namespace {

// MirrorBuild and SurfaceCheck are left out because their targets are numbered differently: a
// logical drive, and a channel and position packed into one word. Target 1 of those kinds is not
// array 1.
constexpr JobKind kArrayKinds[] = {JobKind::ArrayBuild, JobKind::ArrayRebuild, JobKind::ParityVerify,
                                   JobKind::ParityRecalculate, JobKind::ArrayExpand};

// How a verify ended, in the controller's own message log beside the event: the log is
// what the configuration report shows, so an aborted verify must not leave only an older
// verify's clean result there.
void LogVerifyEnd(Controller& c, int number, const char* text) {
    LogAsyncEvent(c.messageLog, "Array Drive " + std::to_string(number), text);
}

ArrayDrive* ArrayOf(Controller& c, int number) {
    auto it = c.arrayDrives.find(number);
    return it == c.arrayDrives.end() ? nullptr : &it->second;
}

bool FaultyOrMissing(const Controller& c, uint8_t drive) {
    auto it = c.logicalDrives.find(drive);
    return it == c.logicalDrives.end() || (it->second.state & 1) != 0;
}

// The smallest room of a working component: what a stand-in must offer.
uint32_t ComponentRoom(const Controller& c, const ArrayDrive& a) {
    uint32_t smallest = UINT32_MAX;
    for (uint8_t n : a.components) {
        auto it = c.logicalDrives.find(n);
        if (it != c.logicalDrives.end() && !FaultyOrMissing(c, n))
            smallest = std::min(smallest, LogicalCapacity(c, it->second));
    }
    return smallest == UINT32_MAX ? 0 : smallest;
}

// The failed component of a degraded parity array (its position), -1 when none.
int FailedComponent(const Controller& c, const ArrayDrive& a) {
    for (size_t i = 0; i < a.components.size(); ++i) {
        uint8_t n = a.components[i];
        // The missing list can also name a lost hot fix drive, so a component counts as lost when
        // its own number is listed, not whenever the list has entries.
        bool lost = std::find(a.missing.begin(), a.missing.end(), n) != a.missing.end();
        if (lost || FaultyOrMissing(c, n)) return static_cast<int>(i);
    }
    return -1;
}

// The hot fix drive that may stand in for a component of `room` sectors: a private one of
// the array first, else the smallest fitting pool drive when the array may use the pool.
int StandIn(const Controller& c, const ArrayDrive& a, uint32_t room) {
    // Private drives are taken in list order: the first that works and fits wins, even if a later
    // one is smaller.
    for (uint8_t h : a.hotFix) {
        auto it = c.logicalDrives.find(h);
        if (it != c.logicalDrives.end() && !FaultyOrMissing(c, h) && LogicalCapacity(c, it->second) >= room) return h;
    }
    if (!a.hotFixAccess) return -1;
    int best = -1;
    uint32_t bestSize = UINT32_MAX;
    for (const auto& [n, d] : c.logicalDrives) {
        if (!d.poolHotFix || (d.state & 1)) continue;
        uint32_t size = LogicalCapacity(c, d);
        // With room 100 and pool drives of 120, 90 and 110 sectors, 120 is taken first, 90 is too
        // small and 110 replaces 120. Of equal sizes the first met stays.
        if (size >= room && size < bestSize) {
            best = n;
            bestSize = size;
        }
    }
    return best;
}

}  // namespace

int FollowMaster(Controller& c, int number) {
    auto it = c.arrayDrives.find(number);
    if (it == c.arrayDrives.end() || it->second.components.empty()) return number;
    const int master = it->second.components.front();
    // When another array already holds the master's number, this one keeps its own, so callers
    // must go on with the returned number.
    if (master == number || c.arrayDrives.count(master)) return number;
    auto node = c.arrayDrives.extract(it);
    node.key() = master;
    c.arrayDrives.insert(std::move(node));
    for (auto& [h, host] : c.hostDrives)
        if (host.base == number && !host.foreign) host.base = static_cast<uint8_t>(master);
    for (BackgroundJob& j : c.jobs)
        if (j.target == number && j.kind != JobKind::SurfaceCheck && j.kind != JobKind::MirrorBuild)
            j.target = U16(master);
    return master;
}

namespace {

// Runs when the wait for the hot fix drive is over. The conditions are checked anew because the
// array or the spare may have changed during the delay; if one fails, the array stays as it is.
// With components 1 2 3 4, drive 1 lost and drive 8 standing in, the components become 8 2 3 4 and
// array 1 becomes array 8, if that number is free.
void TakeOver(Machine& m, Controller& c, int number, int64_t now) {
    ArrayDrive* a = ArrayOf(c, number);
    if (!a || a->state != ArrayFail || !HasParity(*a)) return;
    int at = FailedComponent(c, *a);
    if (at < 0) return;
    int fix = StandIn(c, *a, ComponentRoom(c, *a));
    if (fix < 0) return;
    uint8_t failed = a->components[static_cast<size_t>(at)];
    a->missing.erase(std::remove(a->missing.begin(), a->missing.end(), failed), a->missing.end());
    a->components[static_cast<size_t>(at)] = static_cast<uint8_t>(fix);
    // From here on the drive is a component, so it leaves the private list and the pool; otherwise
    // StandIn could choose it again.
    a->hotFix.erase(std::remove(a->hotFix.begin(), a->hotFix.end(), fix), a->hotFix.end());
    c.logicalDrives.at(fix).poolHotFix = false;
    // Renumbering comes before the events and the rebuild job, which have to carry the new number.
    number = FollowMaster(c, number);
    RaiseDriveEvent(m, c, async9::ARRAY_HOT_FIX_ACTIVATED, U16(number), U16(fix));
    StartArrayRebuild(m, c, number, now);
}

void CreatePendingHostDrive(Machine& m, Controller& c, int number, ArrayDrive& a, uint32_t before) {
    const uint8_t host = a.background.newHostDrive;
    // The request is used up before the checks, so a host drive that can't be created now is not
    // created by a later expansion. 0xFF stands for no request.
    a.background.newHostDrive = 0xFF;
    const uint32_t after = ArrayCapacity(c, a);
    if (host == 0xFF || after <= before || c.hostDrives.count(host)) return;
    HostDrive h;
    h.base = static_cast<uint8_t>(number);
    h.name = a.name;  // as the suite names the host drive over a whole array
    h.start = before;
    h.size = after - before;
    c.hostDrives.emplace(host, h);
    RaiseDriveEvent(m, c, async9::HOST_DRIVE_CREATED, host);
}

}  // namespace

bool HasParity(const ArrayDrive& a) { return a.level == 4 || a.level == 5; }

uint32_t FullArrayCapacity(const Controller& c, const ArrayDrive& a) {
    ArrayDrive whole = a;
    whole.background.sizeLimit = 0;
    return ArrayCapacity(c, whole);
}

uint32_t ArrayPassSeconds(const Controller& c, const ArrayDrive& a) {
    // One component's sectors are the array's capacity divided by its data components; parity
    // takes one component's worth. A level-5 array of four components and 39321600 sectors takes
    // 39321600 / 3 / 131072 = 100 seconds. The lower bound of 1 keeps an empty array from dividing
    // by zero.
    size_t data =
        a.components.size() > 1 && HasParity(a) ? a.components.size() - 1 : std::max<size_t>(a.components.size(), 1);
    return std::max<uint32_t>(MinPassSeconds, static_cast<uint32_t>(FullArrayCapacity(c, a) / data / SectorsPerSecond));
}

bool ArrayBusy(const Controller& c, int number) {
    return std::any_of(std::begin(kArrayKinds), std::end(kArrayKinds),
                       [&](JobKind k) { return FindJob(c, k, U16(number)) != nullptr; });
}

void StartArrayBuild(Machine& m, Controller& c, int number, JobKind kind, int64_t now) {
    ArrayDrive* a = ArrayOf(c, number);
    if (!a) return;
    a->state = ArrayBuild;
    StartJob(c, {.kind = kind, .target = U16(number), .start = now, .seconds = ArrayPassSeconds(c, *a)});
    RaiseDriveEvent(m, c, async9::ARRAY_BUILD_STARTED, U16(number));
}

void StartArrayRebuild(Machine& m, Controller& c, int number, int64_t now) {
    ArrayDrive* a = ArrayOf(c, number);
    if (!a) return;
    a->state = ArrayRebuild;
    StartJob(c, {.kind = JobKind::ArrayRebuild,
                 .target = U16(number),
                 .start = now,
                 .seconds = ArrayPassSeconds(c, *a),
                 .phase = RebuildRuns});
    RaiseDriveEvent(m, c, async9::ARRAY_REBUILD_STARTED, U16(number));
}

void StartParityVerify(Machine& m, Controller& c, int number, int64_t now) {
    ArrayDrive* a = ArrayOf(c, number);
    if (!a) return;
    a->background.verifyState = VerifyRunning;
    // parityErrors is the result of a verify and starts again at 0; parityFaults, from which the
    // finisher takes that result, stays.
    a->background.parityErrors = 0;
    StartJob(c,
             {.kind = JobKind::ParityVerify, .target = U16(number), .start = now, .seconds = ArrayPassSeconds(c, *a)});
    RaiseDriveEvent(m, c, async9::PARITY_VERIFY_STARTED, U16(number));
}

bool AbortParityVerify(Machine& m, Controller& c, int number) {
    ArrayDrive* a = ArrayOf(c, number);
    // Stopping the job is also the test for a running verify, so without one neither state, event
    // nor log changes.
    if (!a || !StopJob(c, JobKind::ParityVerify, U16(number))) return false;
    a->background.verifyState = VerifyNone;
    RaiseDriveEvent(m, c, async9::PARITY_VERIFY_ABORTED, U16(number));
    LogVerifyEnd(c, number, "parity verify aborted");
    return true;
}

void StartArrayExpand(Machine& m, Controller& c, int number, uint32_t sizeLimit, int64_t now) {
    ArrayDrive* a = ArrayOf(c, number);
    if (!a) return;
    const uint32_t phase = std::max<uint32_t>(1, ArrayPassSeconds(c, *a) / ExpandPhases);
    a->background.flags &= static_cast<uint8_t>(~ArrayFlagExpanding);  // an earlier stopped one
    // The new limit travels in the job and reaches the array when the last phase ends, so an
    // expansion stopped earlier leaves the limit as it was.
    StartJob(c, {.kind = JobKind::ArrayExpand,
                 .target = U16(number),
                 .start = now,
                 .seconds = phase,
                 .phase = 1,
                 .value = sizeLimit});
    RaiseDriveEvent(m, c, async9::ARRAY_EXPAND_STARTED, U16(number));
}

void ScheduleHotFixTakeOvers(Controller& c, int64_t now) {
    for (const auto& [number, a] : c.arrayDrives) {
        if (a.state != ArrayFail || !HasParity(a) || FindJob(c, JobKind::ArrayRebuild, U16(number))) continue;
        // The spare is not reserved: two arrays may be scheduled for the same pool drive, and
        // TakeOver gives it to the one whose job is finished first.
        if (FailedComponent(c, a) < 0 || StandIn(c, a, ComponentRoom(c, a)) < 0) continue;
        StartJob(c, {.kind = JobKind::ArrayRebuild,
                     .target = U16(number),
                     .start = now,
                     .seconds = HotFixDelaySeconds,
                     .phase = RebuildWaitsForHotFix});
    }
}

void AfterDiskFailure(Machine& m, Controller& c) {
    for (auto& [number, a] : c.arrayDrives) {
        const uint16_t n = U16(number);
        if (a.state != ArrayReady && FindJob(c, JobKind::ParityVerify, n)) AbortParityVerify(m, c, number);
        if (a.state != ArrayRebuild && a.state != ArrayRebuildMirror) {
            const BackgroundJob* r = FindJob(c, JobKind::ArrayRebuild, n);
            // A job in the waiting phase stays. Stopping the running one lets the call at the end
            // schedule a new take-over, which it would skip while a rebuild job exists.
            if (r && r->phase == RebuildRuns) StopJob(c, JobKind::ArrayRebuild, n);
        }
        if (a.state != ArrayBuild) {
            StopJob(c, JobKind::ArrayBuild, n);  // the failure raised "parity build failed"
            StopJob(c, JobKind::ParityRecalculate, n);
        }
        // An array in the fail state goes on expanding; in the error state the expansion ends
        // together with the host drive and parity build planned to follow it.
        if (a.state == ArrayError && StopJob(c, JobKind::ArrayExpand, n)) {
            a.background.newHostDrive = 0xFF;
            a.background.buildAfterExpand = false;
            // The record keeps the expanding flag with no phase: how the firmware tells an
            // expansion that was stopped from one that ended.
            a.background.flags |= ArrayFlagExpanding;
            RaiseDriveEvent(m, c, async9::ARRAY_EXPAND_FAILED, n);
        }
    }
    ScheduleHotFixTakeOvers(c, MachineNow(m));
}

void PutArrayBackgroundBytes(const Controller& c, int number, const ArrayDrive& a, std::span<uint8_t> record) {
    uint8_t flags = a.background.flags & (ArrayFlagPatched | ArrayFlagParityError | ArrayFlagExpanding);
    const BackgroundJob* expand = FindJob(c, JobKind::ArrayExpand, U16(number));
    if (expand) flags |= ArrayFlagExpanding;
    if (FindJob(c, JobKind::ParityRecalculate, U16(number))) flags |= ArrayFlagSecondProgress;
    Put8(record, array_record::VerifyStateAt, a.background.verifyState);
    Put8(record, array_record::BackgroundFlagsAt, flags);
    Put8(record, array_record::ExpandPhaseAt, expand ? expand->phase : 0);
}

std::optional<uint32_t> ArrayJobPercent(const Controller& c, JobKind kind, int number, int64_t now) {
    const BackgroundJob* j = FindJob(c, kind, U16(number));
    if (!j) return std::nullopt;
    // The job's clock measures the delay here, not the rebuild: 2 of 5 seconds waited would
    // otherwise read as 40 percent.
    if (kind == JobKind::ArrayRebuild && j->phase == RebuildWaitsForHotFix) return 0;
    return std::min<uint32_t>(JobProgress(*j, now), 99);  // the job ends on the next call at 100
}

std::optional<uint32_t> ExpandPercent(const Controller& c, int number, int64_t now) {
    const BackgroundJob* j = FindJob(c, JobKind::ArrayExpand, U16(number));
    if (!j) return std::nullopt;
    // Phase 2 at 50 percent gives (100 + 50) / 3 = 50. The clamp keeps a phase of 0 from wrapping
    // the unsigned subtraction.
    const uint32_t done = (std::clamp<uint32_t>(j->phase, 1, ExpandPhases) - 1) * 100 + JobProgress(*j, now);
    return std::min<uint32_t>(done / ExpandPhases, 99);
}

uint32_t ParityErrorsFound(const Controller& c, int number, int64_t now) {
    auto it = c.arrayDrives.find(number);
    if (it == c.arrayDrives.end()) return 0;
    const BackgroundJob* j = FindJob(c, JobKind::ParityVerify, U16(number));
    if (!j) return it->second.background.parityErrors;
    // Errors turn up in step with progress, rounded down: of 3 faults, 1 is found at 66 percent
    // and 2 at 67.
    return static_cast<uint32_t>(uint64_t{it->second.background.parityFaults} * JobProgress(*j, now) / 100);
}

void FinishArrayBuild(Machine& m, Controller& c, const BackgroundJob& job) {
    ArrayDrive* a = ArrayOf(c, job.target);
    if (!a || a->state != ArrayBuild) return;
    a->state = ArrayReady;
    RaiseDriveEvent(m, c, async9::ARRAY_BUILD_FINISHED, job.target);
}

// A recalculation writes every stripe's parity anew: the parity errors are gone.
void FinishParityRecalculate(Machine& m, Controller& c, const BackgroundJob& job) {
    ArrayDrive* a = ArrayOf(c, job.target);
    // Checked here as well as in FinishArrayBuild, so that an array that failed meanwhile keeps
    // its faults and flag.
    if (!a || a->state != ArrayBuild) return;
    a->background.parityFaults = 0;
    a->background.flags &= static_cast<uint8_t>(~ArrayFlagParityError);
    FinishArrayBuild(m, c, job);
}

void FinishArrayRebuild(Machine& m, Controller& c, const BackgroundJob& job) {
    // The take-over starts the rebuild as a new job counted from the moment the wait ended, not
    // from the current clock.
    if (job.phase == RebuildWaitsForHotFix) return TakeOver(m, c, job.target, job.End());
    ArrayDrive* a = ArrayOf(c, job.target);
    if (!a || (a->state != ArrayRebuild && a->state != ArrayRebuildMirror)) return;
    a->state = ArrayReady;
    RaiseDriveEvent(m, c, async9::ARRAY_REBUILD_FINISHED, job.target);
}

void FinishParityVerify(Machine& m, Controller& c, const BackgroundJob& job) {
    ArrayDrive* a = ArrayOf(c, job.target);
    if (!a) return;
    ArrayState& s = a->background;
    s.verifyState = VerifyFinished;
    // A verify counts the faults but repairs none, so the next one finds them again unless a
    // recalculation clears them.
    s.parityErrors = s.parityFaults;
    if (s.parityErrors) {
        s.flags |= ArrayFlagParityError;
        RaiseDriveEvent(m, c, async9::PARITY_ERROR_DETECTED, job.target);
        RaiseDriveEvent(m, c, async9::PARITY_VERIFY_FAILED, job.target);
        LogVerifyEnd(c, job.target, "parity verify failed");
    } else {
        s.flags &= static_cast<uint8_t>(~ArrayFlagParityError);
        RaiseDriveEvent(m, c, async9::PARITY_VERIFY_FINISHED, job.target);
        LogVerifyEnd(c, job.target, "parity verify finished successfully");
    }
}

void FinishArrayExpand(Machine& m, Controller& c, const BackgroundJob& job) {
    ArrayDrive* a = ArrayOf(c, job.target);
    if (!a) return;
    if (job.phase < ExpandPhases) {
        // The next phase copies length and limit and starts where this one ended. Phases of 33
        // seconds begun at 0 thus end at 33, 66 and 99 even if the clock jumps past all of them at
        // once.
        BackgroundJob next = job;
        next.start = job.End();
        next.phase = static_cast<uint8_t>(job.phase + 1);
        StartJob(c, next);
        return;
    }
    // Has to be read before the limit changes: CreatePendingHostDrive places the new host drive
    // behind the old capacity.
    const uint32_t before = ArrayCapacity(c, *a);
    a->background.sizeLimit = job.value;
    if (a->background.sizeLimit >= FullArrayCapacity(c, *a)) a->background.sizeLimit = 0;
    RaiseDriveEvent(m, c, async9::ARRAY_EXPAND_FINISHED, job.target);
    CreatePendingHostDrive(m, c, job.target, *a, before);
    // The drive that joined a level-0 array holds no parity yet: the array builds it now.
    const bool build = a->background.buildAfterExpand && HasParity(*a) && a->state == ArrayReady;
    // Cleared even when no build follows, so a later expansion doesn't inherit the request.
    a->background.buildAfterExpand = false;
    if (build) StartArrayBuild(m, c, job.target, JobKind::ArrayBuild, job.End());
}

}  // namespace sim
