/*
 * Holds an flock on a side file for as long as the object lives. The open descriptor doubles as
 * the held state, so a failed constructor leaves it at -1 and the destructor does nothing.
 */
#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform::machine {

FileLock::FileLock(const std::filesystem::path& path, Mode mode, Wait wait) {
    // A separate file stays the same inode when a rename replaces the data file.
    std::string lockPath = path.string() + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = "cannot open " + lockPath + ": " + std::strerror(errno);
        return;
    }
    int op = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | (wait == Wait::No ? LOCK_NB : 0);
    while (::flock(fd_, op) != 0) {
        if (errno == EINTR) continue;
        busy_ = errno == EWOULDBLOCK;
        error_ = busy_ ? lockPath + " is held by another" : "cannot lock " + lockPath + ": " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace platform::machine
