#pragma once
// Work a controller does in the background over the machine clock: RAID-1 member builds,
// array builds, rebuilds, parity verifies and recalculations, expansions, surface checks.
// A job runs from `start` for `seconds`; reads work out its progress from the clock, and the
// first machine call at or after its end finishes it (its finisher changes the drive states
// and raises the controller's events). `ctrlsim advance` moves the clock and so runs the
// jobs. A finisher may start the next phase of its work as a new job from the end time.

#include <cstdint>

#include "simulator/machine/background_job.h"

namespace sim {

struct Machine;
struct Controller;

// Runs when a job's time is up; the job is already off the controller's list.
using JobFinisher = void (*)(Machine& m, Controller& c, const BackgroundJob& job);

// The finisher of each kind (background_finishers.cpp); null: the job just ends.
JobFinisher FinisherOf(JobKind kind);

// Done share of a job at `now`, 0 to `scale` (rounded down; `scale` at and after its end).
uint32_t JobProgress(const BackgroundJob& job, int64_t now, uint32_t scale = 100);

// The controller's job of a kind on a target, null when none runs.
BackgroundJob* FindJob(Controller& c, JobKind kind, uint16_t target);
const BackgroundJob* FindJob(const Controller& c, JobKind kind, uint16_t target);
// Any job on the target (drive or device), null when none runs.
const BackgroundJob* JobOn(const Controller& c, uint16_t target);

// Adds a job (replacing one of the same kind and target). Seconds below 1 count as 1.
void StartJob(Controller& c, BackgroundJob job);
// Ends a job without running its finisher; false when it did not run.
bool StopJob(Controller& c, JobKind kind, uint16_t target);

// Finishes every job whose end is at or before the machine's time, earliest first (jobs a
// finisher starts are run too when they end by then). True when one finished. Bounded: a
// finisher that keeps starting zero-length work cannot hold the machine.
bool SettleJobs(Machine& m);

}  // namespace sim
