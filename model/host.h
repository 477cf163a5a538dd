#pragma once
// CHost: one system a transport reaches. Connecting opens it, reads its operating-system
// and processor records and builds one CController per controller whose description read
// succeeds.

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "access/result_code.h"
#include "model/controller/controller.h"
#include "model/fixed_text.h"
#include "model/host_info_block.h"

namespace model {

inline constexpr size_t HOST_NAME_SIZE = 257;
inline constexpr size_t HOST_CREDENTIAL_SIZE = 41;  // 40 characters and the zero

class CHost {
public:
    CHost() = default;
    CHost(std::string_view name, int32_t transportIndex, uint8_t remoteTransport, uint8_t loginRequired,
          uint8_t answered);
    // Copies deep-copy the controllers.
    CHost(const CHost& source) = default;
    CHost& operator=(const CHost& source) = default;
    // The credentials do not outlive the object in memory.
    ~CHost();

    // Opens `name` through transport `transportIndex` and rebuilds the controllers. True when
    // at least one controller was built, or when the system has none; otherwise `status`
    // names the failure (the last controller's, when every controller failed). `reserved`
    // is passed through by the wrappers and not read.
    [[nodiscard]] bool Connect(int32_t transportIndex, std::string_view name, std::optional<std::string_view> userName,
                               std::optional<std::string_view> password, int32_t reserved = 0);
    // Connects without credentials; a remote system that needs a login gets
    // ABS_INVALID_PARAMETER and nothing is sent.
    [[nodiscard]] bool ConnectNoLogin(int32_t reserved = 0);
    // Connects with credentials; they are kept (cut to 40 characters) only for a remote
    // transport, and a local one gets none.
    [[nodiscard]] bool Login(std::string_view userName, std::string_view password, int32_t reserved = 0);

    // Opens the system anew through the same transport and keeps the controllers with their
    // children: the next request of an object made before goes through the new handle. For
    // a controller that left its port and came back, or a server that runs again, while
    // screens still work on what was read. Credentials as for Login. False, with `status`,
    // when the open fails or the system no longer counts every kept controller (then the
    // status of a handle that is still lost).
    [[nodiscard]] bool Reopen(std::optional<std::string_view> userName, std::optional<std::string_view> password);

    bool NeedsLogin() const { return info.remoteTransport != 0 && info.loginRequired != 0; }
    std::string_view Name() const { return FixedTextView(name); }

    void ClearStatus() { status = 0; }
    void CopyStatus(ctrlaccess::ResultCode source) { status = source; }

    ctrlaccess::ResultCode status = 0;
    int32_t transportIndex = 0;
    FixedText<HOST_NAME_SIZE> name{};
    FixedText<HOST_CREDENTIAL_SIZE> userName{};
    FixedText<HOST_CREDENTIAL_SIZE> password{};
    HostInfoBlock info;
    std::deque<CController> controllers;
};

}  // namespace model
