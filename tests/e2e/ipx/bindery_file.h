#pragma once
// The small bindery the test file server answers from, one line a file-server object:
//
//   server FS1                            # the file server's own name (SAP answer)
//   object RAID1 00000001:00007f000502    # a file server with a NET_ADDRESS property
//   object NOPROPS                        # an object without properties
//
// Names have 1 to 48 characters without blanks; '#' starts a comment.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ipx_address.h"

namespace ipx_test {

inline constexpr size_t kBinderyMaxBytes = 64 * 1024;
inline constexpr size_t kBinderyMaxObjects = 1024;

struct BinderyObject {
    std::string name;
    bool hasAddress = false;
    platform::net::IpxNetwork network{};
    platform::net::IpxNode node{};
};

struct Bindery {
    std::string server = "FS1";
    std::vector<BinderyObject> objects;
};

std::optional<Bindery> ParseBindery(std::string_view text, std::string& error);
std::optional<Bindery> LoadBindery(const std::string& path, std::string& error);

}  // namespace ipx_test
