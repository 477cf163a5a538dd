#pragma once
// A piece of background work a controller keeps: what it works on, from when and for how
// long (simulator/background/background.h runs it over the machine clock).

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim {

enum class JobKind : uint8_t {
    MirrorBuild,        // target: the logical drive being built as a RAID-1 member
    ArrayBuild,         // target: the array drive, parity being built
    ArrayRebuild,       // target: the array drive
    ParityVerify,       // target: the array drive; value: parity errors found so far
    ParityRecalculate,  // target: the array drive
    ArrayExpand,        // target: the array drive; phase: the expansion step
    SurfaceCheck,       // target: the device, channel index << 8 | list position
};
inline constexpr int JobKindCount = 7;

struct BackgroundJob {
    JobKind kind = JobKind::MirrorBuild;
    uint16_t target = 0;
    int64_t start = 0;     // machine time the job started
    uint32_t seconds = 1;  // how long it runs (at least 1)
    uint8_t phase = 0;     // the step of work with several (expansion)
    uint32_t value = 0;    // the job's own count (errors found, blocks, ...)

    int64_t End() const { return start + seconds; }
};

// Names in the machine file.
std::string_view JobKindName(JobKind kind);
std::optional<JobKind> JobKindFromName(std::string_view name);

}  // namespace sim
