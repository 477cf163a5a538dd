#pragma once
// The simulated time at which the background work being settled ended: what that work raises
// is stamped with it, not with the end of the clock step that found it finished.

#include <cstdint>
#include <optional>

namespace sim {

// Holds the time for its lifetime, on this thread.
class ScopedWorkEnd {
public:
    explicit ScopedWorkEnd(int64_t ended);
    ~ScopedWorkEnd();
    ScopedWorkEnd(const ScopedWorkEnd&) = delete;
    ScopedWorkEnd& operator=(const ScopedWorkEnd&) = delete;

private:
    std::optional<int64_t> outer_;
};

// The time while work is settled; none otherwise.
std::optional<int64_t> SettlingWorkEnd();

}  // namespace sim
