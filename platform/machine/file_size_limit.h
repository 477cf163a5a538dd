#pragma once
// For tests: a write that fails part way, as on a full disk. While the object lives, this
// process cannot make a file longer than `bytes` (writes beyond answer EFBIG, SIGXFSZ ignored);
// the limit and the signal's handling are restored afterwards.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace platform::machine {

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(size_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool Active() const { return active_; }

private:
    struct rlimit previous_ {};
    struct sigaction previousSignal_ {};
    bool active_ = false;
};

}  // namespace platform::machine
