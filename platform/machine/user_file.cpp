/*
 * Saves a file under a name the user chose, picking the way by what stat finds there: a device,
 * pipe or the like is opened and written directly, everything else goes to WriteFileAtomic.
 * CanReplaceUserFile asks beforehand without writing; its answer is no promise, since the file
 * system can change before the save.
 */
#include "platform/machine/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/machine/machine_root.h"

namespace platform::machine {

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const fs::path& path, const std::string& why) {
    if (error) *error = path.string() + ": " + why;
    return false;
}

bool IsSpecial(const struct stat& st) { return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode); }

// Opened without O_CREAT, so a special file that has vanished since the stat is an error and not a
// new regular file.
bool WriteSpecial(const fs::path& path, std::string_view contents, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, path, std::strerror(errno));
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        // A signal before any byte was written is no failure; a short write goes on from `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        done += static_cast<size_t>(n);
    }
    // close may overwrite errno, so the reason of a failed write is kept first.
    const int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (done < contents.size()) return Fail(error, path, std::strerror(saved));
    return closed || Fail(error, path, std::strerror(errno));
}

}  // namespace

bool CanReplaceUserFile(const fs::path& path, std::string* error) {
    if (path.empty()) return Fail(error, path, "no file name");
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail(error, path, "it is a folder");
    if (exists && ::access(path.c_str(), W_OK) != 0) return Fail(error, path, std::strerror(errno));
    // A special file is not replaced by a rename, so its folder need not be writable.
    if (exists && IsSpecial(st)) return true;
    // A bare name such as "report.txt" has an empty parent path, and access on "" would fail.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return Fail(error, path, "its folder cannot be written: " + std::string(std::strerror(errno)));
    return true;
}

bool ReplaceUserFile(const fs::path& path, std::string_view contents, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && IsSpecial(st)) return WriteSpecial(path, contents, error);
    return WriteFileAtomic(path, contents, ReplaceOptions{}, error);
}

}  // namespace platform::machine
