#pragma once
// The NetBIOS framing of the remote protocol: a 22-byte NetBiosHeader in place of the
// sockets packet's header. A packet is translated into the sockets form, handled by
// HandleWSRequest with all its checks, and its reply translated back into the received bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "service/remote_request_handler.h"

namespace dolvane {

inline constexpr size_t NB_HEADER_SIZE = 22;
// Kind 1 logins over NetBIOS form their key with this constant (kind 2 with the sockets one).
inline constexpr uint16_t NB_KEY_CONSTANT = 0x3C5A;
// The NetBiosHeader's first 22 bytes are the sockets header's bytes 2 to 23.
inline constexpr size_t NB_HEADER_SHIFT = 2;
// The receive and send timeouts of the service's NCBs: 20 s in the NCB's 500 ms units.
inline constexpr uint8_t NB_TIMEOUT_20S = 40;

// Offsets of the NetBiosHeader.
namespace nb_offset {
inline constexpr size_t MAGIC = 0;
inline constexpr size_t TYPE = 2;
inline constexpr size_t STATUS = 4;
inline constexpr size_t RESULT = 6;
inline constexpr size_t WORD10 = 10;  // session word; RF_OPEN: level asked / granted
inline constexpr size_t WORD12 = 12;  // RF_OPEN key / session word; controller and access byte
inline constexpr size_t BYTE14 = 14;  // RF_OPEN user name length; RF_LOCK low half; server name
inline constexpr size_t BYTE15 = 15;  // RF_OPEN password length
inline constexpr size_t BYTE16 = 16;  // RF_OPEN scramble kind; RF_LOCK high half
inline constexpr size_t DATA = 22;    // RF_OPEN user name and password
}  // namespace nb_offset

// `packet` is what was received (its size the received length); it becomes the reply, of
// the same length. Returns HANDLE_KEEP, HANDLE_CLOSE or HANDLE_SILENT.
int HandleNBRequest(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend);

}  // namespace dolvane
