// Which function finishes each kind of background job. The finishers live beside the
// requests that start their jobs.
#include "simulator/background.h"
#include "simulator/device_ops.h"

namespace sim {

JobFinisher FinisherOf(JobKind kind) {
    switch (kind) {
        case JobKind::MirrorBuild: return nullptr;

        case JobKind::ArrayBuild: return nullptr;

        case JobKind::ArrayRebuild: return nullptr;

        case JobKind::ParityVerify: return nullptr;

        case JobKind::ParityRecalculate: return nullptr;

        case JobKind::ArrayExpand: return nullptr;

        case JobKind::SurfaceCheck: return FinishSurfaceCheck;
    }
    return nullptr;
}

}  // namespace sim
