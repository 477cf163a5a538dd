/*
 * Appends a single record to a log while holding the exclusive FileLock of that log, which is
 * released on return after the file is closed.
 */
#include "log_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "file_lock.h"

namespace platform::machine {

bool AppendLogLine(const std::filesystem::path& path, std::string_view line, std::string* error) {
    FileLock lock(path, FileLock::Mode::Exclusive);
    if (!lock.Held()) {
        if (error) *error = lock.Error();
        return false;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    // Line and newline share one buffer, so normally a single write carries both.
    std::string record(line);
    record += '\n';
    const char* p = record.data();
    size_t left = record.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        // A write may take fewer bytes than asked; the loop goes on from there.
        p += n;
        left -= static_cast<size_t>(n);
    }
    // A close error counts only when the writing succeeded, so the first error is kept.
    if (::close(fd) != 0 && ok) {
        if (error) *error = "cannot close " + path.string() + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace platform::machine
