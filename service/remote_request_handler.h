#pragma once
// The server's handling of one remote packet: the checks, the login, and the run of the
// request through the backend's local transport; the packet is rewritten in place into its
// reply. Independent of sockets and threads, so that tests and the fuzz target drive it
// directly.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "access/request_record.h"
#include "access/result_code.h"
#include "service/login_outcome.h"

namespace dolvane {

// What a session needs of the service.
class IRemoteBackend {
public:
    virtual ~IRemoteBackend() = default;
    // Holds the packet while the service is pausing, paused or continuing; false when the
    // session is to end instead (the service stops).
    virtual bool WaitUntilServing() = 0;
    virtual LoginOutcome ValidateUser(std::string_view user, std::string_view password, uint16_t& level) = 0;
    // Told of every refused login before its reply goes out: the user name as sent (never
    // the password) and why. May hold the reply back for a bounded time.
    virtual void LoginRefused(std::string_view user, LoginOutcome why) = 0;
    virtual ctrlaccess::ResultCode ControllerCount(uint32_t& count) = 0;
    virtual ctrlaccess::ResultCode Request(uint16_t controller, ctrlaccess::RequestRecord& record) = 0;
};

struct RemoteSession {
    uint16_t sessionWord = 0;       // the low byte of the connection's socket
    std::optional<uint16_t> level;  // granted by the last successful login
};

inline constexpr int HANDLE_KEEP = 0;     // reply, the connection stays
inline constexpr int HANDLE_CLOSE = -1;   // reply, then end the connection
inline constexpr int HANDLE_SILENT = -2;  // end the connection without a reply

// `packet` is one whole packet (its length field equals its size, 57 to 0xFC00 bytes).
int HandleWSRequest(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend);

}  // namespace dolvane
