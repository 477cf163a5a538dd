// Background jobs: progress from the clock, finishing in end order, the machine file form,
// and the store finishing jobs whose time has come.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/test_root.h"
#include "simulator/background/array_background.h"
#include "simulator/background/background.h"
#include "simulator/event_api.h"
#include "simulator/machine/machine_file.h"
#include "simulator/sim_api.h"

namespace {

using namespace sim;

// Exercises background jobs at three levels: progress and job-list calls on structs in memory, the
// job sections of the machine text, and the store, which ends jobs as its virtual clock moves. A
// job runs from its start for its length in seconds, and it counts as ended once the clock reaches
// their sum. The tests below the store level call the job functions directly, while the store
// tests seed a machine, advance its clock, and parse a dump to see which jobs remain. This shared
// text gives them two controllers without jobs at time 1000, so a test can append its own job
// sections.
constexpr const char* TwoControllers = R"([machine]
platform = nt
clock = virtual
time = 1000

[port 0]
controller = 0

[port 1]
controller = 1

[controller 0]

[controller 1]
)";

// A refused text is recorded with EXPECT, so the caller still gets whatever the parser left in the
// machine. Tests therefore assert the job count, or use at(), before they index into it.
Machine Parse(const std::string& text) {
    Machine m;
    std::string error;
    EXPECT_TRUE(ParseMachine(text, m, error)) << error;
    return m;
}

TEST(BackgroundJob, ProgressFollowsTheClock) {
    const BackgroundJob job{.kind = JobKind::ArrayBuild, .target = 3, .start = 100, .seconds = 40};
    // Progress is elapsed time times scale divided by length, rounded down: at 101 one of 40
    // seconds gives 2.5 and so 2, and at 139 it gives 97.5 and so 97. Before the start it stays at
    // 0, and past the end it stays at the full scale. The scale is the caller's choice: 10 of 40
    // seconds on 0x10000 is 0x4000.
    const struct {
        int64_t now;
        uint32_t scale, want;
    } cases[] = {{50, 100, 0},    {100, 100, 0},      {101, 100, 2},    {120, 100, 50},        {139, 100, 97},
                 {140, 100, 100}, {10'000, 100, 100}, {130, 1000, 750}, {110, 0x10000, 0x4000}};
    for (const auto& c : cases) EXPECT_EQ(JobProgress(job, c.now, c.scale), c.want) << c.now << " " << c.scale;
    const BackgroundJob zero{.seconds = 0};
    EXPECT_EQ(JobProgress(zero, 1, 100), 100u) << "a job of no length is done at once, not a division by 0";
}

TEST(BackgroundJob, StartReplacesTheSameJobAndStopEndsItWithoutItsFinisher) {
    Controller c;
    StartJob(c, {.kind = JobKind::ParityVerify, .target = 2, .start = 10, .seconds = 5});
    StartJob(c, {.kind = JobKind::ArrayRebuild, .target = 2, .start = 10, .seconds = 5});
    // A job is identified by kind and target together, so this replaces the first verify but
    // leaves the rebuild on the same target, giving two jobs. Its length of 0 is stored as 1.
    StartJob(c, {.kind = JobKind::ParityVerify, .target = 2, .start = 20, .seconds = 0});
    ASSERT_EQ(c.jobs.size(), 2u);
    ASSERT_NE(FindJob(c, JobKind::ParityVerify, 2), nullptr);
    EXPECT_EQ(FindJob(c, JobKind::ParityVerify, 2)->start, 20);
    EXPECT_EQ(FindJob(c, JobKind::ParityVerify, 2)->seconds, 1u);
    EXPECT_EQ(FindJob(c, JobKind::ParityVerify, 3), nullptr);
    EXPECT_TRUE(StopJob(c, JobKind::ParityVerify, 2));
    // The second stop finds nothing and returns false, so the result tells whether a job was there
    // to stop.
    EXPECT_FALSE(StopJob(c, JobKind::ParityVerify, 2));
    // JobOn looks by target alone, so it can find the rebuild now that the verify is gone.
    ASSERT_NE(JobOn(c, 2), nullptr);
    EXPECT_EQ(JobOn(c, 2)->kind, JobKind::ArrayRebuild);
}

TEST(BackgroundJob, SettleFinishesOnlyEndedJobs) {
    Machine m = Parse(TwoControllers);
    // Ends at 900 + 100 = 1000, exactly the machine's time, which already counts as ended. The
    // mirror build ended at 995, and the surface check runs until 1001 and must stay.
    StartJob(m.controllers[0], {.kind = JobKind::ArrayBuild, .target = 1, .start = 900, .seconds = 100});
    StartJob(m.controllers[1], {.kind = JobKind::MirrorBuild, .target = 4, .start = 990, .seconds = 5});
    StartJob(m.controllers[1], {.kind = JobKind::SurfaceCheck, .target = 0x0102, .start = 999, .seconds = 2});
    EXPECT_TRUE(SettleJobs(m));
    // The machine text defines no array 1, yet the ended job still has to leave the list.
    EXPECT_TRUE(m.controllers[0].jobs.empty());
    ASSERT_EQ(m.controllers[1].jobs.size(), 1u);
    EXPECT_EQ(m.controllers[1].jobs[0].kind, JobKind::SurfaceCheck);
    EXPECT_FALSE(SettleJobs(m)) << "nothing else has ended";
}

TEST(BackgroundJobFile, JobsRoundTripAndBadSectionsAreRefused) {
    const std::string text = std::string(TwoControllers) + R"(
[job 1 0]
kind = array_expand
target = 7
start = 990
seconds = 300
phase = 2
value = 12

[job 1 1]
kind = surface_check
target = 0x0203
start = 1000
seconds = 60
)";
    Machine m = Parse(text);
    ASSERT_EQ(m.controllers[1].jobs.size(), 2u);
    const BackgroundJob& j = m.controllers[1].jobs[0];
    EXPECT_EQ(j.kind, JobKind::ArrayExpand);
    EXPECT_EQ(j.target, 7);
    EXPECT_EQ(j.start, 990);
    EXPECT_EQ(j.seconds, 300u);
    EXPECT_EQ(j.phase, 2);
    EXPECT_EQ(j.value, 12u);
    EXPECT_EQ(m.controllers[1].jobs[1].target, 0x0203);
    const std::string written = WriteMachine(m);
    Machine again = Parse(written);
    // The written text is compared with a second writing of itself, not with the input, whose
    // layout and number forms the writer need not keep.
    EXPECT_EQ(WriteMachine(again), written);

    // Each section is appended to a text that parses without it, so the refusal comes from the
    // section. The first number of a job section is the controller and the second the job's place
    // in its list, which must start at 0.
    const struct {
        const char* section;
        const char* why;
    } bad[] = {
        {"[job 0 0]\nkind = dusting\n", "unknown kind"},
        {"[job 0 0]\ntarget = 1\n", "no kind"},
        {"[job 0 1]\nkind = array_build\n", "out of order"},
        {"[job 5 0]\nkind = array_build\n", "no such controller"},
        {"[job 0 0]\nkind = array_build\nseconds = 0\n", "no length"},
        {"[job 0 0]\nkind = array_build\ntarget = 65536\n", "target too large"},
        {"[job 0 0]\nkind = array_build\nkind = array_build\n", "key twice"},
        {"[job 0 0]\nkind = array_build\ncolour = red\n", "unknown key"},
        {"[job 0]\nkind = array_build\n", "one number"},
        {"[job 0 64]\nkind = array_build\n", "beyond the most jobs"},
    };
    for (const auto& b : bad) {
        Machine out;
        std::string error;
        EXPECT_FALSE(ParseMachine(std::string(TwoControllers) + b.section, out, error)) << b.why;
        // The message has to point to a line of the text, not only say that parsing failed.
        EXPECT_NE(error.find("line"), std::string::npos) << b.why << ": " << error;
    }
}

TEST(BackgroundJobStore, AdvancingTheClockFinishesJobsThatEnd) {
    platform::machine::ScopedMachineRoot root;
    const std::string text = std::string(TwoControllers) + R"(
[job 0 0]
kind = array_build
target = 1
start = 1000
seconds = 60

[job 0 1]
kind = array_rebuild
target = 2
start = 1000
seconds = 600
)";
    std::string error;
    ASSERT_TRUE(SeedMachineText(text, &error)) << error;
    // The build ends at 1000 + 60 = 1060. At 1059 both jobs must remain, and one more second ends
    // the build alone, since the rebuild runs until 1600.
    ASSERT_TRUE(AdvanceClock(59, &error)) << error;
    auto dumped = DumpMachine(&error);
    ASSERT_TRUE(dumped) << error;
    EXPECT_EQ(Parse(*dumped).controllers.at(0).jobs.size(), 2u);
    ASSERT_TRUE(AdvanceClock(1, &error)) << error;
    dumped = DumpMachine(&error);
    ASSERT_TRUE(dumped) << error;
    const Machine m = Parse(*dumped);
    ASSERT_EQ(m.controllers.at(0).jobs.size(), 1u);
    EXPECT_EQ(m.controllers.at(0).jobs[0].kind, JobKind::ArrayRebuild);
}

}  // namespace

namespace {

// A rebuild that ends in the middle of one long clock step: what it raises carries the time
// it ended, not the end of the step.
TEST(BackgroundJobStore, EventsOfFinishedWorkCarryTheTimeItEnded) {
    platform::machine::ScopedMachineRoot root;
    std::string error;
    ASSERT_TRUE(SeedSample("default", &error)) << error;
    constexpr int64_t kStart = 1000000;
    // Sets the clock to a known time after seeding, so that the times compared below can be worked
    // out from kStart.
    ASSERT_TRUE(SetVirtualClock(kStart, &error)) << error;
    ASSERT_TRUE(InjectDiskFailure(0, 0, 1, &error).has_value()) << error;
    // The pool hot fix drive takes over and the rebuild over it begins.
    ASSERT_TRUE(AdvanceClock(HotFixDelaySeconds, &error)) << error;
    const Machine before = Parse(DumpMachine(&error).value_or(""));
    // Stays -1 when the dump holds no rebuild, which makes the assertion after the loop fail
    // instead of letting the test go on without one.
    int64_t end = -1;
    for (const BackgroundJob& j : before.controllers.at(0).jobs)
        if (j.kind == JobKind::ArrayRebuild) end = j.End();
    ASSERT_GT(end, kStart + HotFixDelaySeconds) << "no rebuild runs";
    // Drops the events of the disk failure and the takeover, so the first event listed later comes
    // from the long step.
    ASSERT_TRUE(ClearEvents(0, &error)) << error;

    // Ten times the span from kStart to the end puts the clock far past it: a rebuild ending 500
    // seconds after kStart would give a step of 5000. An event stamped with the time of the step's
    // end could then not pass for one stamped with the rebuild's end.
    const int64_t step = (end - kStart) * 10;
    ASSERT_TRUE(AdvanceClock(step, &error)) << error;
    const auto events = ListEvents(0, &error);
    ASSERT_TRUE(events.has_value()) << error;
    ASSERT_FALSE(events->empty()) << "the finished rebuild raised nothing";
    EXPECT_EQ(events->front().eventTime, end);
    for (const StoredEvent& e : *events) {
        // The time is optional, so it must be present before the comparisons below read it.
        ASSERT_TRUE(e.eventTime.has_value());
        EXPECT_LE(*e.eventTime, end) << "event " << e.sequence;
        EXPECT_LT(*e.eventTime, kStart + HotFixDelaySeconds + step) << "event " << e.sequence;
    }
}

}  // namespace
