/*
 * Keeps the contents of a simulated drive in one image file per controller and drive, so that
 * sectors outlive the process. SectorFile gives the path, and ReadSectors and WriteSectors open
 * that file afresh for each call and move bytes at the sector's offset. Sectors never written read
 * as zeros, so an image needs no set-up.
 */
#include "simulator/sector_store.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sim {
namespace {

namespace fs = std::filesystem;

// Owns one descriptor and closes it on every return path. A negative value from a failed open is
// left alone.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Takes the reason from errno, so call it straight after the failing system call.
bool Fail(std::string* error, const fs::path& file, const char* what) {
    if (error) *error = file.string() + ": " + what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

fs::path SectorFile(const fs::path& root, int controller, int drive) {
    return root / SectorDirectoryName / ("c" + std::to_string(controller) + "-d" + std::to_string(drive) + ".img");
}

bool ReadSectors(const fs::path& file, uint64_t first, std::span<uint8_t> out, std::string* error) {
    // Zeroing first lets a missing file or a short image leave the unread tail as zeros.
    std::memset(out.data(), 0, out.size());
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? true : Fail(error, file, "open");
    size_t done = 0;
    const uint64_t at = first * SectorBytes;
    // pread may return fewer bytes than asked, so the loop goes on from done until the span is
    // full.
    while (done < out.size()) {
        ssize_t n = ::pread(fd.get(), out.data() + done, out.size() - done, static_cast<off_t>(at + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(error, file, "read");
        }
        if (n == 0) break;  // the rest was never written
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteSectors(const fs::path& file, uint64_t first, std::span<const uint8_t> in, std::string* error) {
    std::error_code ec;
    // The result in ec is not looked at: without the directory the open below fails and reports
    // it.
    fs::create_directories(file.parent_path(), ec);
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) return Fail(error, file, "open");
    size_t done = 0;
    const uint64_t at = first * SectorBytes;
    while (done < in.size()) {
        ssize_t n = ::pwrite(fd.get(), in.data() + done, in.size() - done, static_cast<off_t>(at + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(error, file, "write");
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void RemoveSectorFiles(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root / SectorDirectoryName, ec);
}

}  // namespace sim
