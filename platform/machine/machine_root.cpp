/*
 * Finds the directory that holds the program's state, and reads or replaces whole files. The root
 * is worked out afresh from the environment on every call, with no cached copy. A replacement is
 * built in a temporary file in the target's own folder, because rename cannot cross file systems;
 * after the rename the folder is flushed and old leftovers are swept. The write helpers report
 * failure through errno, so it is saved around clean-up calls until the message is built.
 */
#include "machine_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

namespace platform::machine {

namespace fs = std::filesystem;

fs::path MachineRoot() {
    fs::path root;
    // A variable that is set but empty counts as unset, and the next choice is tried.
    if (const char* env = std::getenv("RAIDSUITE_ROOT"); env && *env) {
        root = env;
    } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
        root = fs::path(xdg) / "raidsuite";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        root = fs::path(home) / ".local" / "state" / "raidsuite";
    } else {
        root = fs::current_path() / "raidsuite-state";
    }
    std::error_code ec;
    // The mode is set only on a directory that was missing; an existing one keeps its own. Errors
    // are dropped here, and CheckMachineRoot is what reports them.
    if (!fs::is_directory(root, ec)) {
        fs::create_directories(root, ec);
        ::chmod(root.c_str(), 0700);
    }
    return root;
}

bool CheckMachineRoot(std::string& error) {
    const fs::path root = MachineRoot();
    auto fail = [&](const std::string& why) {
        error = "machine directory " + root.string() + ": " + why;
        return false;
    };
    std::error_code ec;
    const fs::file_status st = fs::status(root, ec);
    if (!fs::exists(st)) {
        // MachineRoot has already tried this and dropped the reason; trying again fills ec for the
        // message.
        fs::create_directories(root, ec);
        return fail("cannot be created: " + (ec ? ec.message() : std::string("it does not exist")));
    }
    if (!fs::is_directory(st)) return fail("is not a directory");
    if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
        return fail("cannot be used: " + std::string(std::strerror(errno)));
    return true;
}

fs::path MachinePath(std::string_view name) { return MachineRoot() / fs::path(name); }

std::optional<std::string> ReadWholeFile(const fs::path& path, size_t maxBytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string data;
    char buffer[65536];
    while (in) {
        // The last read usually comes up short and sets the eof and fail bits, yet gcount still
        // gives the bytes it got. That is why only bad() is taken as a read error after the loop.
        in.read(buffer, sizeof buffer);
        data.append(buffer, static_cast<size_t>(in.gcount()));
        // Checked after each block, so an oversized file is given up at most one buffer past the
        // limit. A file of exactly maxBytes is accepted.
        if (data.size() > maxBytes) {
            if (error) *error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
    }
    if (in.bad()) {
        if (error) *error = "cannot read " + path.string();
        return std::nullopt;
    }
    return data;
}

namespace {

constexpr size_t kTemporarySuffix = 6;  // the XXXXXX of ".NAME.XXXXXX"
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

bool IsTemporaryOf(const std::string& name, const std::string& target) {
    const std::string head = "." + target + ".";
    // For target "a.txt" the head ".a.txt." has 7 characters, so only names of 13 characters can
    // match. The exact length keeps the temporaries of longer target names out.
    if (name.size() != head.size() + kTemporarySuffix || name.compare(0, head.size(), head) != 0) return false;
    for (size_t i = head.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A write killed between its temporary file and the rename leaves the temporary behind. One
// older than a minute belongs to no write still running: remove it.
void RemoveStaleTemporaries(const fs::path& path) {
    std::error_code ec;
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string target = path.filename().string();
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsTemporaryOf(it->path().filename().string(), target)) continue;
        std::error_code entryError;
        // is_regular_file follows links, so a link to a regular file would pass it; the second
        // test leaves links alone.
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
        const auto written = it->last_write_time(entryError);
        if (!entryError && now - written > kStaleTemporaryAge) fs::remove(it->path(), entryError);
    }
}

constexpr int kTemporaryAttempts = 100;

int Sync(const ReplaceOptions& options, int fd) { return options.sync ? options.sync(fd) : ::fsync(fd); }

// A name of the ".NAME.XXXXXX" pattern that nobody holds, created with 0666 so that the umask
// gives a new file its usual mode; -1 with errno when none can be made.
int CreateTemporary(const fs::path& path, std::string& temporary) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, so concurrent writers need no lock around it.
    thread_local std::mt19937_64 random(
        std::random_device{}() ^ static_cast<uint64_t>(::getpid()) ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::string head = (path.parent_path() / ("." + path.filename().string() + ".")).string();
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = head;
        // sizeof counts the closing zero byte, hence the minus one. All the letters are
        // alphanumeric, as IsTemporaryOf demands; another character here would hide leftovers from
        // the sweep.
        for (size_t i = 0; i < kTemporarySuffix; ++i) temporary += kLetters[random() % (sizeof kLetters - 1)];
        // O_EXCL makes the call fail when the name exists, so a file of another writer is never
        // opened. Only that case earns a new name; other errors would just repeat.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The mode the replaced file gets: the old file's, else the one asked for; none keeps the umask's.
std::optional<mode_t> ModeFor(const fs::path& path, const ReplaceOptions& options) {
    struct stat st {};
    // The mask drops the file type bits: 0100640 becomes 0640.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    if (options.newFileMode) return static_cast<mode_t>(*options.newFileMode);
    return std::nullopt;
}

bool WriteAll(int fd, std::string_view contents) {
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Fills, flushes and closes the temporary file; the descriptor is closed on every way out.
// Empty on success, else what failed.
std::string FillTemporary(int fd, const fs::path& path, std::string_view contents, const ReplaceOptions& options) {
    std::string failed;
    const std::optional<mode_t> mode = ModeFor(path, options);
    // fchmod ignores the umask, so the file gets exactly this mode, and gets it before any
    // contents are in it.
    if (mode && ::fchmod(fd, *mode) != 0) failed = "its mode cannot be set";
    else if (!WriteAll(fd, contents)) failed = "writing failed";
    else if (Sync(options, fd) != 0) failed = "flushing to disk failed";
    // close may change errno, and the caller's message needs the value of the step that failed. If
    // only close failed, its own errno is left in place.
    const int saved = errno;
    if (::close(fd) != 0 && failed.empty()) return "closing failed";
    errno = saved;
    return failed;
}

// Flushes the folder's entries, so that the rename is on disk. A file system that cannot flush
// a folder (EINVAL) keeps its entries by other means.
bool SyncFolder(const fs::path& path, const ReplaceOptions& options) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = Sync(options, fd) == 0 || errno == EINVAL;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

}  // namespace

bool WriteFileAtomic(const fs::path& path, std::string_view contents, const ReplaceOptions& options,
                     std::string* error) {
    // Every failure before the rename leaves the old file, or its absence, as it was.
    auto fail = [&](const std::string& step) {
        if (error)
            *error = "cannot save " + path.string() + " (" + step + "): " + std::strerror(errno) + "; it is as it was";
        return false;
    };
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) return fail("no file can be made beside it");
    if (const std::string failed = FillTemporary(fd, path, contents, options); !failed.empty()) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail(failed);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("the new contents cannot take its name");
    }
    if (!SyncFolder(path, options)) {
        if (error)
            *error = path.string() + " was saved, but its folder cannot be flushed to disk: " + std::strerror(errno);
        return false;
    }
    // Reached only once the new contents are in place; what the sweep cannot remove does not
    // change the result.
    RemoveStaleTemporaries(path);
    return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view contents, unsigned mode, std::string* error) {
    ReplaceOptions options;
    options.newFileMode = mode;
    return WriteFileAtomic(path, contents, options, error);
}

}  // namespace platform::machine
