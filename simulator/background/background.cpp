/*
 * Keeps each controller's list of timed jobs and works out from the machine clock how far they are
 * and which are done. Nothing runs by itself: a job is a start, a length and a target, and
 * SettleJobs takes the due ones off the list and calls their finishers. FindJob hands out pointers
 * into that list, so they must not be used after a StartJob or StopJob that changes it.
 */
#include "simulator/background/background.h"

#include <algorithm>
#include <array>

#include "simulator/background/work_time.h"
#include "simulator/machine/machine.h"

namespace sim {
namespace {

// More finished jobs than this in one settle means a finisher restarts work that ends at once.
constexpr int MaxFinishedPerSettle = 10000;

}  // namespace

uint32_t JobProgress(const BackgroundJob& job, int64_t now, uint32_t scale) {
    if (now <= job.start) return 0;
    const uint32_t seconds = std::max<uint32_t>(job.seconds, 1);
    const int64_t done = now - job.start;
    if (done >= seconds) return scale;
    // Rounds down: 7 of 30 seconds at scale 100 give 700 / 30 = 23. The product is made in 64 bits
    // so that it can't overflow.
    return static_cast<uint32_t>(static_cast<uint64_t>(done) * scale / seconds);
}

BackgroundJob* FindJob(Controller& c, JobKind kind, uint16_t target) {
    for (BackgroundJob& j : c.jobs)
        if (j.kind == kind && j.target == target) return &j;
    return nullptr;
}

const BackgroundJob* FindJob(const Controller& c, JobKind kind, uint16_t target) {
    return FindJob(const_cast<Controller&>(c), kind, target);
}

const BackgroundJob* JobOn(const Controller& c, uint16_t target) {
    for (const BackgroundJob& j : c.jobs)
        if (j.target == target) return &j;
    return nullptr;
}

void StartJob(Controller& c, BackgroundJob job) {
    job.seconds = std::max<uint32_t>(job.seconds, 1);
    if (BackgroundJob* same = FindJob(c, job.kind, job.target)) {
        *same = job;
        return;
    }
    c.jobs.push_back(job);
}

bool StopJob(Controller& c, JobKind kind, uint16_t target) {
    auto it = std::find_if(c.jobs.begin(), c.jobs.end(),
                           [&](const BackgroundJob& j) { return j.kind == kind && j.target == target; });
    if (it == c.jobs.end()) return false;
    c.jobs.erase(it);
    return true;
}

namespace {
thread_local std::optional<int64_t> tWorkEnd;
}  // namespace

// The previous value is kept and put back at the end, so scopes can nest.
ScopedWorkEnd::ScopedWorkEnd(int64_t ended) : outer_(tWorkEnd) { tWorkEnd = ended; }
ScopedWorkEnd::~ScopedWorkEnd() { tWorkEnd = outer_; }
std::optional<int64_t> SettlingWorkEnd() { return tWorkEnd; }

bool SettleJobs(Machine& m) {
    const int64_t now = MachineNow(m);
    bool any = false;
    // Each round finishes one job and scans anew, because a finisher may add or stop jobs.
    for (int round = 0; round < MaxFinishedPerSettle; ++round) {
        Controller* owner = nullptr;
        size_t at = 0;
        for (auto& [number, c] : m.controllers) {
            for (size_t i = 0; i < c.jobs.size(); ++i) {
                const BackgroundJob& j = c.jobs[i];
                if (j.End() > now) continue;
                if (!owner || j.End() < owner->jobs[at].End()) {
                    owner = &c;
                    at = i;
                }
            }
        }
        if (!owner) break;
        // Copied and removed first: the finisher may start the same kind on the same target, and
        // that new job must not be erased.
        const BackgroundJob job = owner->jobs[at];
        owner->jobs.erase(owner->jobs.begin() + static_cast<std::ptrdiff_t>(at));
        any = true;
        if (JobFinisher finish = FinisherOf(job.kind)) {
            const ScopedWorkEnd ended(job.End());
            finish(m, *owner, job);
        }
    }
    return any;
}

}  // namespace sim
