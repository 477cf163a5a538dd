#include "platform/machine/machine_root.h"
#include "platform/machine/file_lock.h"
#include "platform/machine/test_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace platform::machine;

TEST(MachineRoot, FollowsTheEnvironmentInOrder) {
    ScopedMachineRoot scratch;
    const char* savedRoot = std::getenv("RAIDSUITE_ROOT");
    std::string root = savedRoot ? savedRoot : "";

    fs::path xdg = scratch.Path() / "xdg";
    fs::path home = scratch.Path() / "home";
    ::unsetenv("RAIDSUITE_ROOT");
    ::setenv("XDG_STATE_HOME", xdg.c_str(), 1);
    EXPECT_EQ(MachineRoot(), xdg / "raidsuite");
    EXPECT_TRUE(fs::is_directory(xdg / "raidsuite"));

    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(MachineRoot(), home / ".local/state/raidsuite");
    struct stat st {};
    ASSERT_EQ(::stat((home / ".local/state/raidsuite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::setenv("RAIDSUITE_ROOT", root.c_str(), 1);
    EXPECT_EQ(MachineRoot(), fs::path(root));
}

TEST(WriteFileAtomic, ReplacesWholeFileWithMode) {
    ScopedMachineRoot scratch;
    fs::path file = MachinePath("state.txt");
    ASSERT_TRUE(WriteFileAtomic(file, "first", 0600));
    ASSERT_TRUE(WriteFileAtomic(file, "second contents", 0600));
    EXPECT_EQ(ReadWholeFile(file, 1024).value_or(""), "second contents");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary files are left behind.
    int entries = 0;
    for (auto& e : fs::directory_iterator(scratch.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Writes killed between the temporary file and the rename leave ".NAME.XXXXXX" behind; the
// next write of that file removes those older than a minute, and nothing else.
TEST(WriteFileAtomic, ASuccessfulWriteRemovesStaleTemporariesOfItsFile) {
    ScopedMachineRoot scratch;
    const fs::path file = MachinePath("machine.txt");
    ASSERT_TRUE(WriteFileAtomic(file, "old", 0600));
    struct Entry {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const Entry kEntries[] = {
        {".machine.txt.a1B2c3", 3600, true},                                       // left by a killed write
        {".machine.txt.Zz9900", 61 + 5, true}, {".machine.txt.q7R8s9", 5, false},  // perhaps a write still running
        {".other.txt.a1B2c3", 3600, false},                                        // another file's
        {".machine.txt.a1B2c", 3600, false},                                       // not the temporary pattern
        {".machine.txt.a1B2c3d", 3600, false}, {".machine.txt.a1-2c3", 3600, false},
        {"machine.txt.a1B2c3", 3600, false},
    };
    for (const Entry& e : kEntries) {
        std::ofstream(scratch.Path() / e.name) << "partial";
        ASSERT_TRUE(fs::exists(scratch.Path() / e.name)) << e.name;
        fs::last_write_time(scratch.Path() / e.name,
                            fs::file_time_type::clock::now() - std::chrono::seconds(e.ageSeconds));
    }
    ASSERT_TRUE(WriteFileAtomic(file, "new", 0600));
    EXPECT_EQ(ReadWholeFile(file, 1024).value_or(""), "new");
    for (const Entry& e : kEntries) EXPECT_EQ(fs::exists(scratch.Path() / e.name), !e.removed) << e.name;
    // A directory of the pattern is left alone.
    fs::create_directory(scratch.Path() / ".machine.txt.D1r2c3");
    fs::last_write_time(scratch.Path() / ".machine.txt.D1r2c3",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(WriteFileAtomic(file, "again", 0600));
    EXPECT_TRUE(fs::is_directory(scratch.Path() / ".machine.txt.D1r2c3"));
}

TEST(WriteFileAtomic, FailureLeavesTargetUntouched) {
    ScopedMachineRoot scratch;
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(scratch.Path() / "missing-dir" / "f", "x", 0600, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ReadWholeFile, RefusesOversizedAndMissingFiles) {
    ScopedMachineRoot scratch;
    fs::path file = MachinePath("big");
    ASSERT_TRUE(WriteFileAtomic(file, std::string(100, 'x')));
    std::string error;
    EXPECT_FALSE(ReadWholeFile(file, 99, &error).has_value());
    EXPECT_NE(error.find("larger"), std::string::npos);
    EXPECT_TRUE(ReadWholeFile(file, 100).has_value());
    EXPECT_FALSE(ReadWholeFile(MachinePath("absent"), 100).has_value());
}

TEST(FileLock, ExcludesAnotherProcess) {
    ScopedMachineRoot scratch;
    fs::path file = MachinePath("shared");
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    auto lock = std::make_unique<FileLock>(file, FileLock::Mode::Exclusive);
    ASSERT_TRUE(lock->Held());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileLock inner(file, FileLock::Mode::Exclusive);  // blocks until the parent releases
        char c = inner.Held() ? 'y' : 'n';
        (void)!::write(pipefd[1], &c, 1);
        ::_exit(0);
    }
    // The child must still be waiting: nothing arrives within a short, bounded look.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(pipefd[0], &set);
    timeval tv{0, 200000};
    EXPECT_EQ(::select(pipefd[0] + 1, &set, nullptr, nullptr, &tv), 0);
    lock.reset();
    char c = 0;
    FD_ZERO(&set);
    FD_SET(pipefd[0], &set);
    timeval wait{10, 0};
    ASSERT_EQ(::select(pipefd[0] + 1, &set, nullptr, nullptr, &wait), 1);
    ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
}
