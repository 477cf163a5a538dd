#pragma once
// CTransport: one transport of the transport table and the systems (hosts) it can reach.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "access/result_code.h"
#include "model/fixed_text.h"
#include "model/host.h"

namespace model {

inline constexpr size_t TRANSPORT_NAME_LENGTH = 16;
inline constexpr uint16_t TRANSPORT_MAX_HOSTS = 16;
// CTransport::flags: the last host list asked for one named host.
inline constexpr uint32_t TRANSPORT_NAMED_HOST = 0x01;

class CTransport {
public:
    CTransport() = default;
    // The name is kept to TRANSPORT_NAME_LENGTH characters.
    CTransport(std::string_view name, int32_t index);

    // Empties `hosts` and lists the systems of the transport: all of them, or only
    // `hostName` when given.
    [[nodiscard]] bool ListHosts(std::optional<std::string_view> hostName = std::nullopt);

    std::string_view Name() const { return FixedTextView(name); }

    void ClearStatus() { status = 0; }
    void CopyStatus(ctrlaccess::ResultCode source) { status = source; }

    ctrlaccess::ResultCode status = 0;
    FixedText<20> name{};
    int32_t index = 0;  // index in the transport table
    uint32_t flags = 0;
    std::vector<CHost> hosts;
};

}  // namespace model
