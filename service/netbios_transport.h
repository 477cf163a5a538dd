#pragma once
// The NetBIOS client transport: finds dolvane servers by discovery datagrams on every LAN
// adapter, calls the chosen one and carries the remote protocol in its NetBIOS framing.
// Nothing in the suite registers it; a caller may with RegisterTransport(NetBiosTransportEntry).
// All state is process-wide and meant for one thread, like the transport table.

#include <chrono>
#include <span>
#include <string_view>

#include "access/transport.h"

namespace dolvane {

inline constexpr char NETBIOS_TRANSPORT_NAME[] = "IBM NetBIOS";
inline constexpr char NETBIOS_SESSION_NAME[] = "MONxNETB";
inline constexpr auto NETBIOS_DISCOVERY_WINDOW = std::chrono::milliseconds(5000);
inline constexpr uint8_t NB_LANA_OUT_OF_TABLE = 50;
inline constexpr uint8_t NB_WRONG_REPLY_LENGTH = 0xFE;

ctrlaccess::ResultCode NetBiosTransportEntry(uint32_t code, void* argument);

ctrlaccess::ResultCode NetBiosEnumerateSystems(std::span<ctrlaccess::SystemEntry> entries, uint32_t& count);
ctrlaccess::ResultCode NetBiosOpen(std::string_view systemName, uint8_t& access, ctrlaccess::SystemHandle& handle,
                                   std::string_view user, std::string_view password);
ctrlaccess::ResultCode NetBiosClose(ctrlaccess::SystemHandle handle);
ctrlaccess::ResultCode NetBiosControllerCount(ctrlaccess::SystemHandle handle, uint32_t& count);
ctrlaccess::ResultCode NetBiosRequest(ctrlaccess::SystemHandle handle, uint16_t controller,
                                      ctrlaccess::RequestRecord& record);

}  // namespace dolvane
