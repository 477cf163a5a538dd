// For the NetBIOS tests: dolvane's service object on the machine of RAIDSUITE_ROOT with
// its NetBIOS server (thread type 3) on LANA 0, until standard input closes; then it stops
// the service and says "stopped".

#include <netinet/in.h>
#include <unistd.h>

#include <iostream>

#include "platform/registry/registry.h"
#include "service/ulo_service.h"
#include "service/user_table.h"
#include "simulator/driver_backend.h"
#include "simulator/sim_api.h"

namespace reg = platform::registry;

int main() {
    sim::RegisterAsDriverBackend();
    std::string error;
    if (!sim::SeedSample("default", &error)) return std::cerr << error << "\n", 1;
    reg::RegKey key;
    reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kControllerSoftwareKey, reg::KEY_ALL_ACCESS, key);
    reg::RegKey users;
    reg::RegKey::Create(reg::RootKey::LocalMachine, dolvane::kUserTableKey, reg::KEY_ALL_ACCESS, users);
    const char* pairs[][3] = {{"admin", "Secret", "0"}, {"viewer", "Look", "1"}};
    // Each account spreads over three values that share an index suffix: admin becomes user_0,
    // passwd_0 and access_0, viewer the same with _1. The access level is kept as a DWORD, hence
    // the conversion from text.
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        users.SetValue("user_" + n, reg::RegValue::Sz(pairs[i][0]));
        users.SetValue("passwd_" + n, reg::RegValue::Sz(pairs[i][1]));
        users.SetValue("access_" + n, reg::RegValue::Dword(static_cast<uint32_t>(std::stoul(pairs[i][2]))));
    }
    dolvane::CUloService::Options options;
    // Port 0 instead of a fixed number, because the end-to-end test runs two of these programs at
    // once and both could not bind one port on the same loopback address.
    options.network = dolvane::NetworkSettings{INADDR_LOOPBACK, 0};
    dolvane::CUloService service(options);
    if (!service.Initialize()) return std::cerr << "the service did not start\n", 1;
    if (service.StartThread(dolvane::kNetBiosServerThread, 0) < 0) return std::cerr << "no NetBIOS server\n", 1;
    // The flush by std::endl matters: with output going to a pipe, the parent test blocks on this
    // line until it arrives.
    std::cout << "serving" << std::endl;
    char c;
    // Bytes that arrive are dropped; the loop ends on end of input (0) or a read error (-1).
    while (::read(0, &c, 1) > 0) {}
    service.Handler(platform::service::SERVICE_CONTROL_STOP);
    std::cout << "stopped" << std::endl;
    return 0;
}
