#pragma once
// Building a new RAID-1 member: the member copies its master over the clock and becomes
// ready when its job ends.

#include <cstdint>

#include "simulator/machine/machine.h"

namespace sim {

// Seconds the copy onto a member of this many sectors takes (about 100 MB a second).
uint32_t MirrorBuildSeconds(uint32_t sectors);

// The RAID-1 master whose chain holds `drive` (the drive itself when it heads one), -1 when
// the drive is in no chain.
int MirrorMasterOf(const Controller& c, int drive);

// Starts building `member` into the chain of `master`: the member shows the building state
// and the controller raises the build-started event.
void StartMirrorBuild(Machine& m, Controller& c, int master, int member, int64_t now);

// The job's end: the member is ready and the controller raises the build-finished event.
void FinishMirrorBuild(Machine& m, Controller& c, const BackgroundJob& job);

}  // namespace sim
