/*
 * Turns [job] sections into BackgroundJob records on their controller and writes those records
 * back as text. One static key table drives both directions, so a key changed there changes
 * reading and writing together. A job's number is not stored: it is its position in the
 * controller's list, which is why sections must come after their controller and in order.
 */
#include "simulator/machine/background_file.h"

#include "simulator/machine/key_table.h"

namespace sim {
namespace {

const KeyTable<BackgroundJob>& JobKeys() {
    static const KeyTable<BackgroundJob> keys = {
        FormKey<BackgroundJob>(
            "kind",
            [](std::string_view v, BackgroundJob& j) -> std::optional<std::string> {
                // A reader returns nullopt on success, otherwise a phrase for what was expected.
                auto k = JobKindFromName(v);
                if (!k) return "a job kind";
                j.kind = *k;
                return std::nullopt;
            },
            [](const BackgroundJob& j) -> std::optional<std::string> { return std::string(JobKindName(j.kind)); }),
        CountKey("target", &BackgroundJob::target, 0, 0xFFFF),
        SignedKey("start", &BackgroundJob::start, 0, int64_t{1} << 40),
        CountKey("seconds", &BackgroundJob::seconds, 1, 0xFFFFFFFF),
        CountKey("phase", &BackgroundJob::phase, 0, 0xFF, Written::Changed),
        CountKey("value", &BackgroundJob::value, 0, 0xFFFFFFFF, Written::Changed),
    };
    return keys;
}

}  // namespace

bool ReadJobSection(const TextSection& s, Machine& m, std::string& error) {
    if (s.args.size() != 2) {
        error = LineError(s.line, "[job] needs 2 numbers");
        return false;
    }
    auto number = ParseUnsigned(s.args[0], MaxControllers - 1);
    auto index = ParseUnsigned(s.args[1], MaxJobsPerController - 1);
    if (!number || !index) {
        error = LineError(
            s.line, "[job] expects a controller number and a job number below " + std::to_string(MaxJobsPerController));
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*number));
    if (!c) {
        error = LineError(s.line, "[job] of controller " + s.args[0] + " before its [controller] section");
        return false;
    }
    // With two jobs read, only number 2 fits: 1 would be a repeat and 3 would leave a gap.
    if (*index != c->jobs.size()) {
        error = LineError(s.line, "jobs are listed in order: expected job " + std::to_string(c->jobs.size()));
        return false;
    }
    // Filled locally and appended last, so a refused section adds no job.
    BackgroundJob job;
    if (!ReadKeySection(JobKeys(), s, job, error)) return false;
    // The default kind is a real one, MirrorBuild, so the section itself is asked whether it gave
    // the key.
    if (!Gives(s, "kind")) {
        error = LineError(s.line, "[job] needs a kind");
        return false;
    }
    c->jobs.push_back(job);
    return true;
}

std::string WriteJobs(int controller, const std::vector<BackgroundJob>& jobs) {
    std::string t;
    for (size_t i = 0; i < jobs.size(); ++i)
        t += WriteKeySection("job " + std::to_string(controller) + " " + std::to_string(i), JobKeys(), jobs[i]);
    return t;
}

}  // namespace sim
