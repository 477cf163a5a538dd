#include "model/session.h"

#include <array>
#include <mutex>
#include <new>

#include "access/transport_table.h"
#include "model/abs_codes.h"

namespace model {

namespace {

// Sessions are opened and destroyed on a program's main thread; the lock only keeps the
// count and the start and end of access in step should a program do otherwise.
std::mutex g_openLock;
int32_t g_openCount = 0;

}  // namespace

int32_t SessionOpenCount() {
    std::lock_guard lock(g_openLock);
    return g_openCount;
}

bool CSession::Open(int32_t mode) {
    std::lock_guard lock(g_openLock);
    if (opened_) {
        status = 0;
        return true;
    }
    if (g_openCount == 0 && ctrlaccess::AccessInit(mode) == -1) {
        openMode = SESSION_NOT_OPEN;
        status = AbsResult(ABS_INIT_FAILED);
        return false;
    }
    ++g_openCount;
    opened_ = true;
    openMode = mode;
    status = 0;
    return true;
}

CSession::~CSession() {
    transports.clear();
    if (!opened_) return;
    std::lock_guard lock(g_openLock);
    if (--g_openCount == 0) (void)ctrlaccess::AccessExit();
}

bool CSession::ListTransports() {
    if (openMode == SESSION_NOT_OPEN) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    transports.clear();
    std::vector<ctrlaccess::TransportName> names;
    try {
        names.resize(SESSION_MAX_TRANSPORTS);
    } catch (const std::bad_alloc&) {
        status = AbsResult(ABS_NO_MEMORY);
        return false;
    }
    uint16_t count = SESSION_MAX_TRANSPORTS;
    status = ctrlaccess::ListTransportNames(count, names);
    try {
        transports.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            transports.emplace_back(ctrlaccess::FixedNameView(names[i]), static_cast<int32_t>(i));
        }
    } catch (const std::bad_alloc&) {
        // The transports built so far stay.
    }
    return status == 0;
}

}  // namespace model
