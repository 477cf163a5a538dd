#pragma once
// The machine directory's own hosts file, "hosts": names of the machines this computer
// reaches, looked up before the system's resolver. Each simulated machine on one computer
// owns a loopback address, so a console names it here:
//
//   # machines on this computer ('#' starts a comment)
//   127.0.0.2        server1 server1.example
//   127.0.0.3:11800  server2
//
// An address may carry the port its dolvane listens on (default 11798). Names compare
// without regard to letter case; the first line naming a name or an address wins, as in
// /etc/hosts. Lines that do not parse are skipped, as a resolver skips them. A file larger
// than MACHINE_HOSTS_MAX_BYTES is not read at all (MachineHostsProblem says so).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctrlaccess {

inline constexpr char MACHINE_HOSTS_FILE[] = "hosts";
inline constexpr size_t MACHINE_HOSTS_MAX_BYTES = 64 * 1024;
inline constexpr size_t MACHINE_HOST_NAME_MAX = 255;

struct MachineHost {
    uint32_t address = 0;  // IPv4, host order
    uint16_t port = 0;     // 0: the protocol's port
    std::vector<std::string> names;
};

std::vector<MachineHost> ParseMachineHosts(std::string_view text);

// Why the hosts file of the current machine directory is not read: its path on one line, on
// the next that it is larger than its limit or cannot be read ("" when it is read or missing).
std::string MachineHostsProblem();

// From the hosts file of the current machine directory (missing or too large: none).
std::optional<MachineHost> FindMachineHostByName(std::string_view name);
std::optional<MachineHost> FindMachineHostByAddress(uint32_t address);

}  // namespace ctrlaccess
