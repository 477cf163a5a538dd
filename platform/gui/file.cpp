/*
 * Wraps a POSIX descriptor with share modes kept by flock, and stores numbers low byte first on
 * top of it. Open takes the lock before it truncates, and closing the descriptor gives the lock
 * up. CArchive sends its numbers through CFile's Read and Write, which loop until the whole span
 * is done or the file stops.
 */
#include "platform/gui/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CFile::~CFile() { Close(); }

bool CFile::Open(const std::string& path, unsigned flags, std::string* error) {
    Close();
    // The strerror text is made before this runs, so the close cannot change the reported error.
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    };
    int mode = O_RDONLY;
    if (flags & modeWrite) mode = O_WRONLY;
    if (flags & modeReadWrite) mode = O_RDWR;
    if (flags & modeCreate) mode |= O_CREAT;
    mode |= O_CLOEXEC;
    // A new file gets the usual mode under the user's umask, as any program's file would.
    fd_ = ::open(path.c_str(), mode, 0666);
    if (fd_ < 0) return fail(std::strerror(errno));
    // Exclusive and every writer take the file alone; deny write shares it with readers.
    int lock = 0;
    // Writing outranks deny write: modeWrite with shareDenyWrite locks exclusively, modeRead with
    // it locks shared. Plain modeRead takes no lock.
    if ((flags & shareExclusive) || (flags & (modeWrite | modeReadWrite))) lock = LOCK_EX;
    else if (flags & shareDenyWrite) lock = LOCK_SH;
    if (flags & shareDenyNone) lock = 0;
    // LOCK_NB refuses at once instead of waiting for the other holder.
    if (lock && ::flock(fd_, lock | LOCK_NB) != 0) return fail("sharing violation");
    // Truncation waits for the lock, so a refused opening never empties the file.
    if ((flags & modeCreate) && !(flags & modeNoTruncate) && ::ftruncate(fd_, 0) != 0)
        return fail(std::strerror(errno));
    path_ = path;
    return true;
}

void CFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

size_t CFile::Read(std::span<uint8_t> out) {
    size_t done = 0;
    while (fd_ >= 0 && done < out.size()) {
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        // A signal arriving before any byte was read is no failure; the read is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

bool CFile::Write(std::span<const uint8_t> data) {
    size_t done = 0;
    while (fd_ >= 0 && done < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Part of the data may already be in the file when this returns false.
        if (n <= 0) return false;
        done += size_t(n);
    }
    // A closed file fails even for empty data.
    return fd_ >= 0;
}

int64_t CFile::Seek(int64_t offset, SeekPosition from) {
    if (fd_ < 0) return -1;
    const int whence = from == seekBegin ? SEEK_SET : from == seekCurrent ? SEEK_CUR : SEEK_END;
    return ::lseek(fd_, offset, whence);
}

int64_t CFile::GetLength() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool CArchive::WriteU16(uint16_t v) {
    // 0x1234 is stored as 0x34, 0x12 on any host.
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return Write(b);
}

bool CArchive::WriteU32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Write(b);
}

bool CArchive::ReadU16(uint16_t* v) {
    uint8_t b[2];
    // A short read leaves *v unchanged, though the bytes it got are consumed.
    if (Read(b) != sizeof b) return false;
    *v = uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool CArchive::ReadU32(uint32_t* v) {
    uint8_t b[4];
    if (Read(b) != sizeof b) return false;
    *v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}
