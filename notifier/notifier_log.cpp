#include "notifier/notifier_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace notifier {

std::string AsctimeText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64] = {};
    if (!asctime_r(&tm, buf)) return "\n";
    return buf;
}

std::string TimeText() {
    std::string t = AsctimeText(std::time(nullptr));
    if (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

bool NotifierLog::Open(const std::string& name, std::string* error) {
    Close();
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Only a regular file is kept to one notifier: a device such as /dev/null is shared by every
    // program on the machine and holds no records that two notifiers could interleave.
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = errno == EWOULDBLOCK ? "another program has it open" : std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
    path_ = ec ? name : absolute.lexically_normal().string();
    Write("Opening log file at " + AsctimeText(std::time(nullptr)) + "\n\n");
    return true;
}

void NotifierLog::Close() {
    if (fd_ < 0) return;
    Write("Closing log file at " + AsctimeText(std::time(nullptr)) + "\n\n");
    ::close(fd_);
    fd_ = -1;
}

bool NotifierLog::Write(std::string_view text, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "the log file is not open";
        return false;
    }
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            text.remove_prefix(size_t(n));
            continue;
        }
        if (error) *error = n < 0 ? std::strerror(errno) : "nothing was written";
        if (start >= 0 && ::ftruncate(fd_, start) != 0) {
            // The part written stays: the next record still begins on a line of its own.
        }
        return false;
    }
    return true;
}

}  // namespace notifier
