/*
 * Times the copy onto a new RAID-1 member. Bit 1 of the member's state shows that it is building;
 * StartMirrorBuild sets it and the finisher clears it, or does nothing if it is already clear. The
 * job's target is the member, while the start event names the master.
 */
#include "simulator/background/mirror_build.h"

#include <algorithm>

#include "simulator/background/background.h"
#include "simulator/event_sources.h"

namespace sim {

uint32_t MirrorBuildSeconds(uint32_t sectors) { return std::max<uint32_t>(1, sectors / 204800); }

int MirrorMasterOf(const Controller& c, int drive) {
    // Walk back along `next` links; bounded by the number of drives so a broken chain ends.
    int at = drive;
    for (size_t steps = 0; steps <= c.logicalDrives.size(); ++steps) {
        int before = -1;
        for (const auto& [n, d] : c.logicalDrives)
            if (d.next == at) before = n;
        if (before < 0) {
            auto it = c.logicalDrives.find(at);
            bool heads = it != c.logicalDrives.end() && it->second.next != 0xFFFF;
            // In a chain 1, 2, 3 a search from 3 steps to 2, then 1, and returns 1. A drive that
            // no other points to heads a chain if it has a next drive; otherwise it is in none.
            return at == drive && !heads ? -1 : at;
        }
        at = before;
    }
    return -1;
}

void StartMirrorBuild(Machine& m, Controller& c, int master, int member, int64_t now) {
    LogicalDrive& d = c.logicalDrives.at(member);
    d.state = static_cast<uint8_t>(d.state | 2);
    StartJob(c, {.kind = JobKind::MirrorBuild,
                 .target = static_cast<uint16_t>(member),
                 .start = now,
                 .seconds = MirrorBuildSeconds(LogicalCapacity(c, c.logicalDrives.at(master)))});
    RaiseDriveEvent(m, c, async9::RAID1_BUILD_STARTED, static_cast<uint16_t>(master));
}

void FinishMirrorBuild(Machine& m, Controller& c, const BackgroundJob& job) {
    auto it = c.logicalDrives.find(job.target);
    if (it == c.logicalDrives.end() || !(it->second.state & 2)) return;  // removed meanwhile
    it->second.state = static_cast<uint8_t>(it->second.state & ~2);
    int master = MirrorMasterOf(c, job.target);
    // A member found in no chain is named itself.
    RaiseDriveEvent(m, c, async9::RAID1_BUILD_FINISHED, 0, static_cast<uint16_t>(master < 0 ? job.target : master));
}

}  // namespace sim
