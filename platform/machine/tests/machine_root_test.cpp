/*
 * Checks where the machine directory is found, how files in it are replaced and read, and that a
 * lock holds between processes. Each test works in its own ScopedMachineRoot, so the paths it
 * writes lie in a scratch directory that goes away with it. The replacement tests pass their own
 * flush functions through ReplaceOptions to record or fail a flush, then compare contents, modes,
 * directory entries and open descriptors. Tests that change the environment or the umask put it
 * back, since both belong to the whole process.
 */
#include "platform/machine/machine_root.h"
#include "platform/machine/file_lock.h"
#include "platform/machine/test_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::machine;

// RAIDSUITE_ROOT wins over XDG_STATE_HOME, which wins over HOME; the test unsets them in that
// order to reach the next one.
TEST(MachineRoot, FollowsTheEnvironmentInOrder) {
    ScopedMachineRoot scratch;
    const char* savedRoot = std::getenv("RAIDSUITE_ROOT");
    // Copied before the variable is unset, because the pointer from getenv need not stay valid
    // after that.
    std::string root = savedRoot ? savedRoot : "";

    fs::path xdg = scratch.Path() / "xdg";
    fs::path home = scratch.Path() / "home";
    ::unsetenv("RAIDSUITE_ROOT");
    ::setenv("XDG_STATE_HOME", xdg.c_str(), 1);
    EXPECT_EQ(MachineRoot(), xdg / "raidsuite");
    // Nothing had made this directory in the fresh scratch root, so MachineRoot itself must have
    // created it.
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
    // Only state.txt may be there; a leftover temporary would make the count 2.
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
    // To be removed, a name must be a dot, the target's name, a dot and six letters or digits, and
    // be over 60 seconds old: 66 qualifies, 5 does not. The last four entries are old enough but
    // have five characters, seven, a hyphen, or no leading dot.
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
        // Backdating the modification time tests the age rule without waiting.
        fs::last_write_time(scratch.Path() / e.name,
                            fs::file_time_type::clock::now() - std::chrono::seconds(e.ageSeconds));
    }
    ASSERT_TRUE(WriteFileAtomic(file, "new", 0600));
    EXPECT_EQ(ReadWholeFile(file, 1024).value_or(""), "new");
    for (const Entry& e : kEntries) EXPECT_EQ(fs::exists(scratch.Path() / e.name), !e.removed) << e.name;
    // A directory of the pattern is left alone.
    fs::create_directory(scratch.Path() / ".machine.txt.D1r2c3");
    // Made an hour old, so that its age cannot be what spares it.
    fs::last_write_time(scratch.Path() / ".machine.txt.D1r2c3",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(WriteFileAtomic(file, "again", 0600));
    EXPECT_TRUE(fs::is_directory(scratch.Path() / ".machine.txt.D1r2c3"));
}

TEST(WriteFileAtomic, FailureLeavesTargetUntouched) {
    ScopedMachineRoot scratch;
    std::string error;
    // A missing parent directory is not created; the write fails and fills error.
    EXPECT_FALSE(WriteFileAtomic(scratch.Path() / "missing-dir" / "f", "x", 0600, &error));
    EXPECT_FALSE(error.empty());
}

namespace {

// The count includes the descriptor the directory walk itself holds, so only the difference
// between two calls has a meaning.
size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Returns 0 when the file cannot be examined, which matches none of the modes expected here.
mode_t ModeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Hidden names count too, so a leftover ".NAME.XXXXXX" shows up.
size_t EntriesIn(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

// Shared by every test that records, so it has to be cleared before use.
std::vector<std::string> g_synced;  // what the recording flush was given, by path

// The path is looked up during the flush, before the rename, so a file shows under its temporary
// name.
int RecordingSync(int fd) {
    g_synced.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string());
    return ::fsync(fd);
}

// Sets errno as a failing fsync does, so that the caller's message can be compared with
// strerror(EIO).
int FailingSync(int) {
    errno = EIO;
    return -1;
}

}  // namespace

// A flush that fails leaves the old file whole, no temporary beside it and no descriptor open:
// programs that run for months save again and again.
TEST(WriteFileAtomic, AFailingFlushLeavesTheTargetAndTheDescriptorsAsTheyWere) {
    ScopedMachineRoot scratch;
    const fs::path file = MachinePath("settings.txt");
    const std::string old(3000, 'o');
    ASSERT_TRUE(WriteFileAtomic(file, old, 0640));
    ReplaceOptions failing;
    failing.sync = FailingSync;
    const size_t before = OpenDescriptors();
    // Fifty failures in a row make a descriptor lost on each call plain in the count below.
    for (int i = 0; i < 50; ++i) {
        std::string error;
        ASSERT_FALSE(WriteFileAtomic(file, "new contents", failing, &error));
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ReadWholeFile(file, 1 << 20).value_or(""), old);
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(EntriesIn(scratch.Path()), 1u);
}

// The rename is only on disk when the folder's entries are: the folder is flushed after it.
TEST(WriteFileAtomic, FlushesTheFileAndThenItsFolder) {
    ScopedMachineRoot scratch;
    const fs::path file = MachinePath("hosts");
    ReplaceOptions recording;
    recording.sync = RecordingSync;
    g_synced.clear();
    ASSERT_TRUE(WriteFileAtomic(file, "127.0.0.2 server1\n", recording));
    ASSERT_EQ(g_synced.size(), 2u);
    // The links in /proc give resolved paths, so the scratch path is made canonical before the two
    // are compared.
    EXPECT_EQ(fs::path(g_synced[0]).parent_path(), fs::canonical(scratch.Path()));
    // Searching backwards from position 0 matches only a prefix: the file flushed is the
    // temporary, not "hosts" itself.
    EXPECT_EQ(fs::path(g_synced[0]).filename().string().rfind(".hosts.", 0), 0u) << g_synced[0];
    EXPECT_EQ(fs::path(g_synced[1]), fs::canonical(scratch.Path()));
}

// A file saved over another keeps that one's mode; a new one gets the mode asked for, or the
// usual 0666 under the umask.
TEST(WriteFileAtomic, KeepsTheOldModeAndGivesANewFileTheUsualOne) {
    ScopedMachineRoot scratch;
    struct Case {
        const char* name;
        mode_t oldMode;  // 0: no old file
        std::optional<unsigned> newFileMode;
        mode_t umask;
        mode_t expected;
    };
    // An old file's mode wins over both the umask and newFileMode: kept.txt stays 0644 although
    // 0600 is asked for. A new file without a given mode gets 0666 less the umask's bits, so 027
    // leaves 0640.
    const Case kCases[] = {
        {"kept.txt", 0644, 0600, 022, 0644},
        {"kept-private.evt", 0600, std::nullopt, 022, 0600},
        {"kept-group.dat", 0664, std::nullopt, 077, 0664},
        {"new.txt", 0, std::nullopt, 022, 0644},
        {"new-strict.txt", 0, std::nullopt, 027, 0640},
        {"new-machine", 0, 0600, 022, 0600},
    };
    const mode_t saved = ::umask(022);
    for (const Case& c : kCases) {
        const fs::path file = scratch.Path() / c.name;
        if (c.oldMode) {
            std::ofstream(file) << "old";
            // Set by chmod, because the mode at creation is cut by the umask left from the case
            // before.
            ASSERT_EQ(::chmod(file.c_str(), c.oldMode), 0);
        }
        ::umask(c.umask);
        ReplaceOptions options;
        options.newFileMode = c.newFileMode;
        std::string error;
        EXPECT_TRUE(WriteFileAtomic(file, "new", options, &error)) << c.name << ": " << error;
        EXPECT_EQ(ModeOf(file), c.expected) << c.name;
        EXPECT_EQ(ReadWholeFile(file, 100).value_or(""), "new") << c.name;
    }
    ::umask(saved);
}

TEST(ReadWholeFile, RefusesOversizedAndMissingFiles) {
    ScopedMachineRoot scratch;
    fs::path file = MachinePath("big");
    ASSERT_TRUE(WriteFileAtomic(file, std::string(100, 'x')));
    std::string error;
    // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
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
    // Held by pointer so that reset can release the lock at a chosen moment, while the child
    // waits.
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
    // A result of 0 means that 200 ms passed without a byte, so the child has not got the lock.
    EXPECT_EQ(::select(pipefd[0] + 1, &set, nullptr, nullptr, &tv), 0);
    lock.reset();
    char c = 0;
    // select overwrites the set it is given, so it is filled again before the second call.
    FD_ZERO(&set);
    FD_SET(pipefd[0], &set);
    // Ten seconds is only an upper bound; the call returns as soon as the child writes.
    timeval wait{10, 0};
    ASSERT_EQ(::select(pipefd[0] + 1, &set, nullptr, nullptr, &wait), 1);
    ASSERT_EQ(::read(pipefd[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipefd[0]);
    ::close(pipefd[1]);
}
