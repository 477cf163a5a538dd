// Which function finishes each kind of background job. The finishers live beside the
// requests that start their jobs.
#include "simulator/background.h"
#include "simulator/mirror_build.h"

namespace sim {

JobFinisher FinisherOf(JobKind kind) {
    switch (kind) {
        case JobKind::MirrorBuild: return FinishMirrorBuild;

        case JobKind::ArrayBuild: return nullptr;

        case JobKind::ArrayRebuild: return nullptr;

        case JobKind::ParityVerify: return nullptr;

        case JobKind::ParityRecalculate: return nullptr;

        case JobKind::ArrayExpand: return nullptr;

        case JobKind::SurfaceCheck: return nullptr;
    }
    return nullptr;
}

}  // namespace sim
