/*
 * Builds a client's NetBIOS packets on a shared zero-filled header, and moves a request's header
 * between the NetBIOS and sockets forms. The builders return new vectors; the two translations
 * rewrite the caller's buffer, which must hold at least NB_HEADER_SIZE bytes.
 */
#include "service/netbios_packet.h"

#include <algorithm>

#include "access/byte_order.h"

namespace dolvane {

namespace ca = ctrlaccess;
namespace nbo = nb_offset;

namespace {

constexpr size_t kRequestHead = NB_HEADER_SIZE - NB_HEADER_SHIFT;  // bytes 20-21 are reserved

std::vector<uint8_t> Header(uint16_t type, size_t size) {
    std::vector<uint8_t> p(size, 0);
    ca::PutU16(p, nbo::MAGIC, ca::REMOTE_MAGIC);
    ca::PutU16(p, nbo::TYPE, type);
    return p;
}
}  // namespace

std::vector<uint8_t> BuildNbOpenPacket(uint16_t levelAsked, uint16_t key, uint8_t kind, std::string_view user,
                                       std::span<const uint8_t> password) {
    // Each length must fit its one-byte field, so a 300-byte name is cut to 255.
    const size_t u = std::min<size_t>(user.size(), 255);
    const size_t w = std::min<size_t>(password.size(), 255);
    std::vector<uint8_t> p = Header(ca::RF_OPEN, NB_HEADER_SIZE + u + w);
    ca::PutU16(p, nbo::OPEN_LEVEL, levelAsked);
    ca::PutU16(p, nbo::OPEN_KEY, key);
    p[nbo::USER_LENGTH] = static_cast<uint8_t>(u);
    p[nbo::PASSWORD_LENGTH] = static_cast<uint8_t>(w);
    p[nbo::SCRAMBLE_KIND] = kind;
    std::copy_n(user.begin(), u, p.begin() + nbo::DATA);
    // The password follows the name without a separator: after a 5-byte name it starts at DATA +
    // 5, which a reader can only tell from the name's length.
    std::copy_n(password.begin(), w, p.begin() + static_cast<std::ptrdiff_t>(nbo::DATA + u));
    return p;
}

std::vector<uint8_t> BuildNbSessionPacket(uint16_t type, uint16_t session) {
    std::vector<uint8_t> p = Header(type, NB_HEADER_SIZE);
    ca::PutU16(p, nbo::SESSION, session);
    return p;
}

std::vector<uint8_t> BuildNbLockPacket(uint16_t session, uint8_t controller, uint8_t lockClass, uint32_t parameter) {
    std::vector<uint8_t> p = BuildNbSessionPacket(ca::RF_LOCK, session);
    p[nbo::CONTROLLER] = controller;
    p[nbo::LOCK_CLASS] = lockClass;
    ca::PutU16(p, nbo::LOCK_LOW, static_cast<uint16_t>(parameter));
    // The parameter travels as two halves: 0x00012345 puts 0x2345 in the low field and 0x0001 in
    // this one.
    ca::PutU16(p, nbo::LOCK_HIGH, static_cast<uint16_t>(parameter >> 16));
    return p;
}

void SocketsToNetbios(std::span<uint8_t> packet) {
    std::copy_n(packet.begin() + NB_HEADER_SHIFT, kRequestHead, packet.begin());
    std::fill_n(packet.begin() + kRequestHead, NB_HEADER_SHIFT, uint8_t{0});
}

void NetbiosToSockets(std::span<uint8_t> packet) {
    // The target overlaps the source at higher addresses, so the copy runs from the back; a
    // forward one would overwrite bytes not yet moved.
    std::copy_backward(packet.begin(), packet.begin() + kRequestHead, packet.begin() + kRequestHead + NB_HEADER_SHIFT);
    // Taken from the span, so the caller must pass exactly the packet, not a larger buffer around
    // it.
    ca::PutU16(packet, ca::remote_offset::LENGTH, static_cast<uint16_t>(packet.size()));
}

}  // namespace dolvane
