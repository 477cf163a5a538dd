#pragma once
// Advisory lock that several processes sharing one machine directory take around a
// read-modify-write of a state file. Writers take it exclusive, readers shared.

#include <filesystem>
#include <string>

namespace platform::machine {

class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    enum class Wait { UntilGranted, No };

    // Locks `<path>.lock`, creating it (mode 0600) when missing; blocks until granted, or
    // with Wait::No gives up at once when another holds it (then Busy()).
    FileLock(const std::filesystem::path& path, Mode mode, Wait wait = Wait::UntilGranted);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened or locked; `Error` says why.
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    bool Busy() const { return busy_; }

private:
    int fd_ = -1;
    std::string error_;
    bool busy_ = false;
};

}  // namespace platform::machine
