/*
 * Serves one NetBIOS packet by building a temporary packet in the sockets form, passing it to
 * HandleWSRequest and copying the answer over the received bytes. Size and magic are checked
 * first, then the type decides how much is translated: a login with its texts, a request with its
 * data, or the bare header. The session object carries the login from one packet to the next.
 */
#include "service/netbios_request_handler.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <vector>

#include "access/byte_order.h"
#include "access/remote_packet.h"

namespace dolvane {

namespace ca = ctrlaccess;

namespace {

// A packet under 6 bytes has no room for the status word and goes back as it came.
int BadPacket(std::span<uint8_t> packet) {
    if (packet.size() >= nb_offset::STATUS + 2) ca::PutU16(packet, nb_offset::STATUS, ca::RS_BAD_PACKET);
    return HANDLE_KEEP;
}

// ws must already have its final size, since that size is written as the sockets length field.
void HeaderIn(std::span<const uint8_t> nb, std::vector<uint8_t>& ws, size_t bytes) {
    ca::PutU16(ws, ca::remote_offset::LENGTH, static_cast<uint16_t>(ws.size()));
    std::copy_n(nb.begin(), bytes, ws.begin() + NB_HEADER_SHIFT);
}

void HeaderOut(std::span<const uint8_t> ws, std::span<uint8_t> nb, size_t bytes) {
    std::copy_n(ws.begin() + NB_HEADER_SHIFT, bytes, nb.begin());
}

int HandleNbOpen(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend) {
    // Each length is one byte, so the sum below cannot overflow. Lengths 5 and 8 need 22 + 5 + 8 =
    // 35 received bytes.
    const size_t user = packet[nb_offset::USER_LENGTH];
    const size_t password = packet[nb_offset::PASSWORD_LENGTH];
    // The login's texts must lie within what was received.
    if (nb_offset::DATA + user + password > packet.size()) {
        session.level.reset();
        backend.LoginRefused({}, LoginOutcome::Malformed);
        ca::PutU16(packet, nb_offset::STATUS, ca::RS_REFUSED);
        return HANDLE_CLOSE;
    }
    std::vector<uint8_t> ws(ca::REMOTE_HEADER_SIZE + user + password + 1, 0);
    HeaderIn(packet, ws, NB_HEADER_SIZE);
    std::copy_n(packet.begin() + nb_offset::DATA, user + password, ws.begin() + ca::REMOTE_HEADER_SIZE);
    // A kind 1 key arrives as seed XOR NB_KEY_CONSTANT. XORing that constant again cancels it, and
    // the sockets constant takes its place.
    const uint16_t key = ca::GetU16(packet, nb_offset::OPEN_KEY);
    if (packet[nb_offset::SCRAMBLE_KIND] == ca::SCRAMBLE_LCG)
        ca::PutU16(ws, ca::remote_offset::OPEN_KEY,
                   static_cast<uint16_t>(key ^ NB_KEY_CONSTANT ^ ca::SCRAMBLE_KEY_CONSTANT));
    const int result = HandleWSRequest(ws, session, backend);
    HeaderOut(ws, packet, NB_HEADER_SIZE);
    // A refused login gets its own key back instead of the translated one. After success the same
    // two bytes are the session word and must stay.
    if (ca::GetU16(packet, nb_offset::STATUS) != ca::RS_DONE) ca::PutU16(packet, nb_offset::OPEN_KEY, key);
    // The copy held the login's password field; OPENSSL_cleanse is not optimised away as a plain
    // fill could be.
    OPENSSL_cleanse(ws.data(), ws.size());
    return result;
}

int HandleRequest(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend) {
    if (packet.size() < ca::REMOTE_MIN_PACKET || packet.size() > ca::REMOTE_MAX_PACKET) return BadPacket(packet);
    // From offset 22 the request has the sockets layout; the reserved bytes 20-21 have no place.
    std::vector<uint8_t> ws(packet.begin(), packet.end());
    // Copying 20 bytes fills ws 2 to 21. Two more would overwrite the request data that starts at
    // 22.
    HeaderIn(packet, ws, NB_HEADER_SIZE - NB_HEADER_SHIFT);
    const int result = HandleWSRequest(ws, session, backend);
    HeaderOut(ws, packet, NB_HEADER_SIZE - NB_HEADER_SHIFT);
    std::copy(ws.begin() + NB_HEADER_SIZE, ws.end(), packet.begin() + NB_HEADER_SIZE);
    return result;
}

}  // namespace

int HandleNBRequest(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend) {
    // The size test comes first because the field reads here and in HandleNbOpen rely on a whole
    // header.
    if (packet.size() < NB_HEADER_SIZE || ca::GetU16(packet, nb_offset::MAGIC) != ca::REMOTE_MAGIC)
        return BadPacket(packet);
    const uint16_t type = ca::GetU16(packet, nb_offset::TYPE);
    if (type == ca::RF_OPEN) return HandleNbOpen(packet, session, backend);
    if (type == ca::RF_REQUEST) return HandleRequest(packet, session, backend);
    // The short packets: the header alone carries them.
    std::vector<uint8_t> ws(ca::REMOTE_MIN_PACKET, 0);
    HeaderIn(packet, ws, NB_HEADER_SIZE);
    const int result = HandleWSRequest(ws, session, backend);
    HeaderOut(ws, packet, NB_HEADER_SIZE);
    return result;
}

}  // namespace dolvane
