#pragma once
// The array drive work a controller does on its own clock: parity builds and
// recalculations, hot fix take-overs and rebuilds, parity verifies, expansions and level
// migrations. Requests start the work (firmware_handlers_arrays.cpp, the parity verify
// request); the finishers here end each step, change the states and raise the events.
//
// Every pass over an array takes the time of one pass over a component at 64 MB a second,
// at least 10 seconds; an expansion runs three such phases a third of a pass each. A hot
// fix drive takes over a failed component HotFixDelaySeconds after the failure.

#include <cstdint>
#include <optional>
#include <span>

#include "simulator/machine/machine.h"

namespace sim {

inline constexpr uint32_t SectorsPerSecond = 131072;
inline constexpr uint32_t MinPassSeconds = 10;
inline constexpr uint32_t HotFixDelaySeconds = 5;
inline constexpr uint8_t ExpandPhases = 3;

// Array states the firmware uses.
inline constexpr uint8_t ArrayIdle = 0, ArrayBuild = 2, ArrayReady = 4, ArrayFail = 6, ArrayRebuild = 8,
                         ArrayRebuildMirror = 10, ArrayError = 12, ArrayPatch = 0x80;

// Rebuild job phases: waiting for the hot fix drive, then the rebuild itself.
inline constexpr uint8_t RebuildWaitsForHotFix = 0, RebuildRuns = 1;

bool HasParity(const ArrayDrive& a);
// What the components give, whatever part of it the array uses.
uint32_t FullArrayCapacity(const Controller& c, const ArrayDrive& a);
// One pass over a component of the array.
uint32_t ArrayPassSeconds(const Controller& c, const ArrayDrive& a);
// Any job of the array kinds on the array.
bool ArrayBusy(const Controller& c, int number);

// A parity build (ArrayBuild for a new array, ParityRecalculate over a ready one): state
// build, event "build started".
void StartArrayBuild(Machine& m, Controller& c, int number, JobKind kind, int64_t now);
// A rebuild of the replaced component: state rebuild, event "rebuild started".
void StartArrayRebuild(Machine& m, Controller& c, int number, int64_t now);
// A parity verify of a ready parity array: event "parity verify started".
void StartParityVerify(Machine& m, Controller& c, int number, int64_t now);
// Ends a running verify: event "parity verify aborted". False when none runs.
bool AbortParityVerify(Machine& m, Controller& c, int number);
// An expansion: phases 1 to 3, then the array uses `sizeLimit` (0: all it has) and the
// state's new host drive is created over the added room; when the state asks for it, a
// parity build follows. Event "expand started".
void StartArrayExpand(Machine& m, Controller& c, int number, uint32_t sizeLimit, int64_t now);

// Failed parity arrays whose hot fix drive (private, or the pool's when the array may use
// it) can stand in: the take-over is scheduled.
void ScheduleHotFixTakeOvers(Controller& c, int64_t now);
// After a disk failed: work the new states end (verifies and rebuilds abort, builds and
// expansions of lost arrays stop) and hot fix take-overs are scheduled.
void AfterDiskFailure(Machine& m, Controller& c);

// The array takes its master component's number: after the master was replaced, the array,
// its host drives and its jobs move to the new master's number. Returns the number.
int FollowMaster(Controller& c, int number);

// Bytes 318 to 320 of the array record: verify state, flags, expansion phase.
void PutArrayBackgroundBytes(const Controller& c, int number, const ArrayDrive& a, std::span<uint8_t> record);

// Percent done of the array's running work of a kind, nullopt when none runs.
std::optional<uint32_t> ArrayJobPercent(const Controller& c, JobKind kind, int number, int64_t now);
// Percent of an expansion over all its phases, nullopt when none runs.
std::optional<uint32_t> ExpandPercent(const Controller& c, int number, int64_t now);
// Parity errors a running verify has found so far.
uint32_t ParityErrorsFound(const Controller& c, int number, int64_t now);

// Finishers (background_finishers.cpp).
void FinishArrayBuild(Machine& m, Controller& c, const BackgroundJob& job);
void FinishArrayRebuild(Machine& m, Controller& c, const BackgroundJob& job);
void FinishParityVerify(Machine& m, Controller& c, const BackgroundJob& job);
void FinishParityRecalculate(Machine& m, Controller& c, const BackgroundJob& job);
void FinishArrayExpand(Machine& m, Controller& c, const BackgroundJob& job);

}  // namespace sim
