#pragma once
// NetBIOS packets as a client builds them, and the translation of an RF_REQUEST between
// the NetBIOS and the sockets form (the same bytes from offset 22; the header moved).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "access/remote_packet.h"
#include "service/netbios_request_handler.h"

namespace dolvane {

// RF_OPEN: 22 bytes, the user name and the password (each at most 255 bytes, as given:
// scrambled by `kind` with `key`).
std::vector<uint8_t> BuildNbOpenPacket(uint16_t levelAsked, uint16_t key, uint8_t kind, std::string_view user,
                                       std::span<const uint8_t> password);
// RF_CLOSE, RF_NODECNT, RF_SERVER: 22 bytes.
std::vector<uint8_t> BuildNbSessionPacket(uint16_t type, uint16_t session);
std::vector<uint8_t> BuildNbLockPacket(uint16_t session, uint8_t controller, uint8_t lockClass, uint32_t parameter);

// A sockets RF_REQUEST packet in the NetBIOS form, in place, and back.
void SocketsToNetbios(std::span<uint8_t> packet);
void NetbiosToSockets(std::span<uint8_t> packet);

}  // namespace dolvane
