#include "simulator/machine/background_file.h"

#include <set>

namespace sim {
namespace {


}  // namespace

bool ReadJobSection(const TextSection& s, Machine& m, std::string& error) {
    if (s.args.size() != 2) {
        error = LineError(s.line, "[job] needs 2 numbers");
        return false;
    }
    auto number = ParseUnsigned(s.args[0], MaxControllers - 1);
    auto index = ParseUnsigned(s.args[1], MaxJobsPerController - 1);
    if (!number || !index) {
        error = LineError(s.line, "[job] expects a controller number and a job number below " +
                               std::to_string(MaxJobsPerController));
        return false;
    }
    Controller* c = m.Find(static_cast<int>(*number));
    if (!c) {
        error = LineError(s.line, "[job] of controller " + s.args[0] + " before its [controller] section");
        return false;
    }
    if (*index != c->jobs.size()) {
        error = LineError(s.line, "jobs are listed in order: expected job " + std::to_string(c->jobs.size()));
        return false;
    }
    BackgroundJob job;
    bool haveKind = false;
    std::set<std::string> used;
    for (const TextEntry& t : s.entries) {
        auto fail = [&](const std::string& what) {
            error = LineError(t.line, "'" + t.key + "' " + what + ", not '" + t.value + "'");
            return false;
        };
        if (!used.insert(t.key).second) {
            error = LineError(t.line, "'" + t.key + "' given twice");
            return false;
        }
        if (t.key == "kind") {
            auto k = JobKindFromName(t.value);
            if (!k) return fail("expects a job kind");
            job.kind = *k;
            haveKind = true;
        } else if (t.key == "start") {
            auto v = ParseSigned(t.value, 0, int64_t{1} << 40);
            if (!v) return fail("expects a machine time");
            job.start = *v;
        } else {
            uint64_t max = t.key == "target" ? 0xFFFF : t.key == "phase" ? 0xFF : 0xFFFFFFFF;
            if (t.key != "target" && t.key != "seconds" && t.key != "phase" && t.key != "value") {
                error = LineError(t.line, "unknown key '" + t.key + "' in [job]");
                return false;
            }
            auto v = ParseUnsigned(t.value, max);
            if (!v || (t.key == "seconds" && *v == 0)) return fail("expects a number from " +
                                                                   std::string(t.key == "seconds" ? "1" : "0") +
                                                                   " to " + std::to_string(max));
            if (t.key == "target") job.target = static_cast<uint16_t>(*v);
            if (t.key == "seconds") job.seconds = static_cast<uint32_t>(*v);
            if (t.key == "phase") job.phase = static_cast<uint8_t>(*v);
            if (t.key == "value") job.value = static_cast<uint32_t>(*v);
        }
    }
    if (!haveKind) {
        error = LineError(s.line, "[job] needs a kind");
        return false;
    }
    c->jobs.push_back(job);
    return true;
}

std::string WriteJobs(int controller, const std::vector<BackgroundJob>& jobs) {
    std::string t;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const BackgroundJob& j = jobs[i];
        t += "\n[job " + std::to_string(controller) + " " + std::to_string(i) + "]\n";
        t += "kind = " + std::string(JobKindName(j.kind)) + "\n";
        t += "target = " + std::to_string(j.target) + "\n";
        t += "start = " + std::to_string(j.start) + "\n";
        t += "seconds = " + std::to_string(j.seconds) + "\n";
        if (j.phase) t += "phase = " + std::to_string(j.phase) + "\n";
        if (j.value) t += "value = " + std::to_string(j.value) + "\n";
    }
    return t;
}

}  // namespace sim
