/*
 * Translates job kinds to and from machine file names through one array indexed by the enum value,
 * so its order must match JobKind.
 */
#include "simulator/machine/background_job.h"

#include <array>
#include <cstddef>

namespace sim {
namespace {

constexpr std::array<std::string_view, JobKindCount> KindNames = {
    "mirror_build",       "array_build",  "array_rebuild", "parity_verify",
    "parity_recalculate", "array_expand", "surface_check",
};

}  // namespace

// A value past the array gives "unknown", which JobKindFromName does not accept back.
std::string_view JobKindName(JobKind kind) {
    const auto i = static_cast<size_t>(kind);
    return i < KindNames.size() ? KindNames[i] : "unknown";
}

std::optional<JobKind> JobKindFromName(std::string_view name) {
    for (size_t i = 0; i < KindNames.size(); ++i)
        if (KindNames[i] == name) return static_cast<JobKind>(i);
    return std::nullopt;
}

}  // namespace sim
