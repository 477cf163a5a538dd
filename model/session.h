#pragma once
// CSession: the root of the object model. Opening a session opens controller access for
// the process (the first open starts it, the destruction of the last opened session ends
// it) and lists the transports of the transport table.

#include <cstdint>
#include <vector>

#include "access/result_code.h"
#include "model/transport.h"

namespace model {

inline constexpr int32_t SESSION_NOT_OPEN = -1;
inline constexpr uint16_t SESSION_MAX_TRANSPORTS = 8;

class CSession {
public:
    CSession() = default;
    ~CSession();

    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    // A nonzero mode also registers the sockets transport (when access starts here).
    // ABS_INIT_FAILED when access cannot start; the session then stays closed. Opening an
    // open session again changes nothing and succeeds.
    [[nodiscard]] bool Open(int32_t mode);
    // The transports in table order; ABS_NOT_SUPPORTED before a successful Open.
    [[nodiscard]] bool ListTransports();

    void ClearStatus() { status = 0; }
    void CopyStatus(ctrlaccess::ResultCode source) { status = source; }

    ctrlaccess::ResultCode status = 0;
    int32_t openMode = SESSION_NOT_OPEN;
    std::vector<CTransport> transports;

private:
    bool opened_ = false;
};

// Sessions of this process opened successfully and not yet destroyed.
int32_t SessionOpenCount();

}  // namespace model
