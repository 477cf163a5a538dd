/*
 * Reads and writes byte ranges of a file at given offsets, opening the file anew on each call and
 * closing it before returning. The positional system calls may move fewer bytes than asked or be
 * interrupted by a signal, so both directions loop until done. Failures become a text with the
 * path, the step and the system's reason.
 */
#include "simulator/machine/file_at.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace sim {
namespace {

namespace fs = std::filesystem;

// Owns a descriptor and closes it on every way out of a function. Copying is deleted because two
// owners would close the same number twice. A negative value from a failed open is held but not
// closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads errno, so call it right after the failed system call. It returns false for callers to pass
// on.
bool FailErrno(std::string* error, const fs::path& file, const char* what) {
    if (error) *error = file.string() + ": " + what + ": " + std::strerror(errno);
    return false;
}

bool PwriteAll(int fd, const fs::path& file, uint64_t offset, std::span<const uint8_t> in, std::string* error) {
    size_t done = 0;
    while (done < in.size()) {
        ssize_t n = ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailErrno(error, file, "write");
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<size_t> ReadAt(const fs::path& file, uint64_t offset, std::span<uint8_t> out, std::string* error) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return size_t{0};
        FailErrno(error, file, "open");
        return std::nullopt;
    }
    size_t done = 0;
    while (done < out.size()) {
        // Continues behind what has arrived: if 100 bytes at offset 512 bring only 60, the next
        // call asks for 40 at 572.
        ssize_t n = ::pread(fd.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno(error, file, "read");
            return std::nullopt;
        }
        if (n == 0) break;  // the end of the file
        done += static_cast<size_t>(n);
    }
    return done;
}

bool WriteAt(const fs::path& file, uint64_t offset, std::span<const uint8_t> in, std::string* error) {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return FailErrno(error, file, "open");
    return PwriteAll(fd.get(), file, offset, in, error);
}

bool RewriteInPlace(const fs::path& file, std::string_view text, std::string* error) {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return FailErrno(error, file, "open");
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!PwriteAll(fd.get(), file, 0, bytes, error)) return false;
    // Without the cut, 10 bytes written over a file of 30 would leave 20 old bytes behind the new
    // text.
    if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) != 0) return FailErrno(error, file, "truncate");
    return true;
}

}  // namespace sim
