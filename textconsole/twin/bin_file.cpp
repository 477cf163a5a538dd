/*
 * Wraps one POSIX file descriptor and turns errno into the class's own error codes. Open stores
 * the descriptor only after its last step has succeeded, Write and Read loop until the whole
 * buffer has moved, and Close or the destructor releases it. A successful Write or Read leaves
 * `error` alone, so an earlier failure stays readable until the next Open or Close.
 */
#include "textconsole/twin/bin_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace twin {

CBinFile::~CBinFile() {
    if (descriptor >= 0) ::close(descriptor);
}

bool CBinFile::Open(const std::string& path, uint32_t openFlags) {
    // A file still open is given up first, so a failed Open leaves the object with none.
    if (descriptor >= 0) Close();
    const bool readOnly = (openFlags & BF_READ_ONLY) != 0;
    int oflags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (openFlags & BF_CREATE) oflags |= O_CREAT;
    if (openFlags & BF_TRUNCATE) oflags |= O_TRUNC;
    // Counts only when O_CREAT makes a new file; an existing one keeps its mode.
    const mode_t mode = readOnly ? 0400 : 0600;
    const int fd = ::open(path.c_str(), oflags, mode);
    if (fd < 0) {
        switch (errno) {
            case ENOENT: error = BF_NOT_FOUND; break;
            case EACCES:
            case EPERM:
            case EROFS: error = BF_ACCESS_DENIED; break;
            case EMFILE:
            case ENFILE: error = BF_TOO_MANY_OPEN; break;
            default: error = BF_ERROR; break;
        }
        return false;
    }
    if ((openFlags & BF_APPEND) && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        error = BF_ERROR;
        return false;
    }
    descriptor = fd;
    flags = openFlags;
    error = BF_OK;
    return true;
}

bool CBinFile::Close() {
    if (descriptor < 0 || ::close(descriptor) != 0) {
        // Forgotten even when close fails: the number may already be free again, and a second
        // close could hit another file.
        descriptor = -1;
        error = BF_ERROR;
        return false;
    }
    descriptor = -1;
    error = BF_OK;
    return true;
}

// Works through Open, so a file this object holds is closed, and one that exists but cannot be
// opened for reading gives false, with the reason in `error`.
bool CBinFile::Exists(const std::string& path) {
    if (!Open(path, BF_READ_ONLY)) return false;
    Close();
    return true;
}

bool CBinFile::Write(std::span<const uint8_t> data) {
    size_t done = 0;
    while (descriptor >= 0 && done < data.size()) {
        const ssize_t n = ::write(descriptor, data.data() + done, data.size() - done);
        // A signal that arrives before a byte has moved is no failure; the same piece is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done != data.size()) error = BF_ERROR;
    return done == data.size();
}

bool CBinFile::Read(std::span<uint8_t> data) {
    size_t done = 0;
    while (descriptor >= 0 && done < data.size()) {
        const ssize_t n = ::read(descriptor, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file: what was read so far stays in the buffer, but the call
        // fails.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done != data.size()) error = BF_ERROR;
    return done == data.size();
}

}  // namespace twin
