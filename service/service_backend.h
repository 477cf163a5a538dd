#pragma once
// What a remote session of the service needs of it: the user table, and the controllers
// under the service's access lock. Sessions over TCP hold each packet while the service
// pauses; NetBIOS sessions do not (their requests then fail with the local transport's codes).

#include <string>

#include "service/remote_request_handler.h"
#include "service/service_thread_pool.h"

namespace dolvane {

class CUloService;

class ServiceBackend : public IRemoteBackend {
public:
    // `peer` names the other end in the log of refused logins and the pace of logins (a TCP
    // peer's address). `socket` (-1 for none) tells a login waiting its turn that its client
    // left; `entry` is the connection's entry in the session table (-1: the session needs
    // none).
    ServiceBackend(CUloService& service, CServiceThreadSlot& slot, bool holdWhilePaused, std::string peer,
                   int socket = -1, int entry = -1)
        : service_(service),
          slot_(slot),
          holdWhilePaused_(holdWhilePaused),
          peer_(std::move(peer)),
          socket_(socket),
          entry_(entry) {}
    bool WaitUntilServing() override;
    LoginOutcome ValidateUser(std::string_view user, std::string_view password, uint16_t& level) override;
    void LoginRefused(std::string_view user, LoginOutcome why) override;
    ctrlaccess::ResultCode ControllerCount(uint32_t& count) override;
    ctrlaccess::ResultCode Request(uint16_t controller, ctrlaccess::RequestRecord& record) override;

private:
    // Waits until the peer's turn to have a login checked; false when the client left or
    // the service stops meanwhile.
    bool AwaitLoginTurn();
    // Waits until `until`; false when the client left or the service stops meanwhile.
    bool WaitUntil(std::chrono::steady_clock::time_point until);

    CUloService& service_;
    CServiceThreadSlot& slot_;
    bool holdWhilePaused_;
    std::string peer_;
    int socket_;
    int entry_;
};

}  // namespace dolvane
