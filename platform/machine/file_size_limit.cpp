/*
 * Lowers the process's file size limit in the constructor and puts back what it saved in the
 * destructor.
 */
#include "platform/machine/file_size_limit.h"

namespace platform::machine {

ScopedFileSizeLimit::ScopedFileSizeLimit(size_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGXFSZ, &ignore, &previousSignal_) != 0) return;
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
    struct rlimit limited = previous_;
    // Only the soft limit drops; the untouched hard limit lets the destructor raise it again.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    if (active_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::sigaction(SIGXFSZ, &previousSignal_, nullptr);
}

}  // namespace platform::machine
