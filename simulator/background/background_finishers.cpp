// Which function finishes each kind of background job.
#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/background/mirror_build.h"
#include "simulator/machine/machine.h"

namespace sim {
namespace {

// The surface check got through every block.
void FinishSurfaceCheck(Machine&, Controller& c, const BackgroundJob& job) {
    // The target packs channel and position: 0x0203 is position 3 on channel 2. If the controller
    // has no such device, the check ends without a change.
    size_t channel = job.target >> 8, position = job.target & 0xFF;
    if (channel >= c.channels.size() || position >= c.channels[channel].devices.size()) return;
    PhysicalDevice& d = c.channels[channel].devices[position];
    d.state.surfaceCompletion = 0;
    d.state.surfaceWord = d.capacityBlocks;
}

}  // namespace

JobFinisher FinisherOf(JobKind kind) {
    switch (kind) {
        case JobKind::MirrorBuild: return FinishMirrorBuild;

        case JobKind::ArrayBuild: return FinishArrayBuild;

        case JobKind::ArrayRebuild: return FinishArrayRebuild;

        case JobKind::ParityVerify: return FinishParityVerify;

        case JobKind::ParityRecalculate: return FinishParityRecalculate;

        case JobKind::ArrayExpand: return FinishArrayExpand;

        case JobKind::SurfaceCheck: return FinishSurfaceCheck;
    }
    // Reached by a value outside the listed kinds. SettleJobs then takes the job off the list and
    // calls nothing, so a new kind needs its own case above to have an effect at its end.
    return nullptr;
}

}  // namespace sim
