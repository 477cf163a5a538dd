// libkestrin.so loaded and started while allocations fail: whichever allocation of the load
// and the start fails, the process that loads it goes on. The load itself allocates nothing
// that can fail; a start that runs out of memory answers FALSE with a line on the log. The
// close and the unload that follow run with memory.
//
// Each try runs in a child process of its own, so that every load is a first load. The
// allocation that fails is the n-th one after the child arms the count.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "platform/machine/test_root.h"
#include "platform/snmp/snmp_api.h"
#include "simulator/sim_api.h"

namespace {

// While counting, allocations are numbered from 1 and the one numbered g_failAt fails (0: none).
std::atomic<bool> g_counting{false};
std::atomic<long> g_failAt{0};
std::atomic<long> g_allocations{0};

bool FailsNow() {
    if (!g_counting.load(std::memory_order_relaxed)) return false;
    return g_allocations.fetch_add(1, std::memory_order_relaxed) + 1 == g_failAt.load(std::memory_order_relaxed);
}

void* Allocate(std::size_t size) { return FailsNow() ? nullptr : std::malloc(size == 0 ? 1 : size); }

void* AllocateOrThrow(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (FailsNow()) throw std::bad_alloc();
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

// The program's allocation functions, which the loaded library's allocations reach too.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// What a child reports by its exit status.
enum Outcome : int { kStarted = 0, kRefused = 1, kNotLoaded = 2, kNoEntryPoints = 3, kThrew = 4 };

using InitFn = BOOL (*)(DWORD, HANDLE*, AsnObjectIdentifier*);
using CloseFn = void (*)();

// In the child: load, start, close and unload with the allocation numbered `failAt` failing
// (0: none); standard error goes to `log`.
void LoadAndStart(long failAt, const std::string& log);

[[noreturn]] void LoadInChild(long failAt, const std::string& log) {
    // An exception out of the load or a start: one that would end the service.
    try {
        LoadAndStart(failAt, log);
    } catch (...) {
        ::_exit(kThrew);
    }
    ::_exit(kNotLoaded);
}

void LoadAndStart(long failAt, const std::string& log) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) ::dup2(fd, STDERR_FILENO);
    g_allocations.store(0);
    g_failAt.store(failAt);
    g_counting.store(true);
    void* library = ::dlopen(KESTRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) ::_exit(kNotLoaded);
    auto init = reinterpret_cast<InitFn>(::dlsym(library, "SnmpExtensionInit"));
    auto close = reinterpret_cast<CloseFn>(::dlsym(library, "SnmpExtensionClose"));
    if (!init || !close) ::_exit(kNoEntryPoints);
    HANDLE trapEvent = nullptr;
    const BOOL started = init(0, &trapEvent, nullptr);
    g_counting.store(false);
    // The count of a run without failures, for the parent to choose its tries from.
    std::fprintf(stderr, "\nallocations %ld\n", g_allocations.load());
    close();
    ::dlclose(library);
    ::_exit(started ? kStarted : kRefused);
}

struct ChildResult {
    bool exited = false;
    int outcome = -1;
    int signal = 0;
    std::string log;
};

ChildResult RunChild(long failAt, const std::string& log) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) LoadInChild(failAt, log);
    ChildResult r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    r.exited = WIFEXITED(status);
    r.outcome = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    r.log = text.str();
    return r;
}

long CountedAllocations(const std::string& log) {
    const size_t at = log.rfind("allocations ");
    return at == std::string::npos ? 0 : std::atol(log.c_str() + at + 12);
}

TEST(AgentLoadTest, AFailingAllocationAnywhereInTheLoadOrTheStartNeverEndsTheProcess) {
    platform::machine::ScopedMachineRoot root;
    std::string error;
    ASSERT_TRUE(sim::SeedSample("default", &error)) << error;
    const std::string log = (root.Path() / "child.log").string();

    const ChildResult clean = RunChild(0, log);
    ASSERT_TRUE(clean.exited) << "signal " << clean.signal << "\n" << clean.log;
    ASSERT_EQ(clean.outcome, kStarted) << clean.log;
    const long total = CountedAllocations(clean.log);
    ASSERT_GT(total, 20) << clean.log;

    // Every one of the first allocations, then a spread over the rest of the start.
    std::vector<long> tries;
    for (long n = 1; n <= 40 && n <= total; ++n) tries.push_back(n);
    for (long n = 41; n <= total; n += std::max<long>(1, total / 200)) tries.push_back(n);
    int refused = 0;
    for (const long n : tries) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
        const ChildResult r = RunChild(n, log);
        ASSERT_TRUE(r.exited) << "ended by signal " << r.signal << "\n" << r.log;
        ASSERT_TRUE(r.outcome == kStarted || r.outcome == kRefused) << "outcome " << r.outcome << "\n" << r.log;
        if (r.outcome == kRefused) {
            ++refused;
            const std::string said = r.log.substr(0, r.log.rfind("\nallocations "));
            EXPECT_NE(said.find_first_not_of(" \n"), std::string::npos) << "a refused start says why:\n" << r.log;
        }
    }
    EXPECT_GT(refused, 0) << "no failing allocation refused the start: the count does not reach the agent";
}

}  // namespace
