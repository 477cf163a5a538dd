// Which function finishes each kind of background job. The finishers live beside the
// requests that start their jobs.
#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/background/mirror_build.h"
#include "simulator/firmware/device_ops.h"

namespace sim {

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
    return nullptr;
}

}  // namespace sim
