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
// Bytes 10 to 17 hold per packet kind:
inline constexpr size_t SESSION = 10;          // u16, every request after the login: the session word
inline constexpr size_t OPEN_LEVEL = 10;       // u16, RF_OPEN: the access level asked, in the reply granted
inline constexpr size_t OPEN_KEY = 12;         // u16, RF_OPEN request: the scramble key
inline constexpr size_t OPEN_SESSION = 12;     // u16, RF_OPEN reply: the session word
inline constexpr size_t CONTROLLER = 12;       // u8, RF_REQUEST and RF_LOCK: the controller number
inline constexpr size_t NODE_COUNT = 12;       // u8, RF_NODECNT reply: the controller count
inline constexpr size_t LOCK_CLASS = 13;       // u8, RF_LOCK: the lock class
inline constexpr size_t USER_LENGTH = 14;      // u8, RF_OPEN
inline constexpr size_t LOCK_LOW = 14;         // u16, RF_LOCK: the low half of the lock parameter
inline constexpr size_t PASSWORD_LENGTH = 15;  // u8, RF_OPEN
inline constexpr size_t SCRAMBLE_KIND = 16;    // u8, RF_OPEN
inline constexpr size_t LOCK_HIGH = 16;        // u16, RF_LOCK: the high half of the lock parameter
inline constexpr size_t DATA = 22;             // RF_OPEN user name and password
}  // namespace nb_offset

// `packet` is what was received (its size the received length); it becomes the reply, of
// the same length. Returns HANDLE_KEEP, HANDLE_CLOSE or HANDLE_SILENT.
int HandleNBRequest(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend);

}  // namespace dolvane
