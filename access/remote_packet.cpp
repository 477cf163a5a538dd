/*
 * Builds and reads the packets of the remote protocol, from the fixed header to the data behind
 * it. Requests start as a RemoteHeader that NewPacket stamps and encodes into a zeroed buffer, and
 * the builders then copy their data in. For firmware requests a RequestLayout, worked out from
 * lengths and service codes, decides where each block lies. BuildRequestPacket and
 * CopyRequestReply derive it from the same record, so the caller must keep that record's lengths
 * and body unchanged between the two calls.
 */
#include "access/remote_packet.h"

#include <algorithm>

#include "access/byte_order.h"
#include "access/firmware_request.h"

namespace ctrlaccess {

namespace off = remote_offset;

void EncodeRemoteHeader(const RemoteHeader& h, std::span<uint8_t, REMOTE_HEADER_SIZE> out) {
    // Byte 25 belongs to no field, so it is this fill that makes it zero whatever the buffer held
    // before.
    std::fill(out.begin(), out.end(), uint8_t{0});
    PutU16(out, off::LENGTH, h.length);
    PutU16(out, off::MAGIC, h.magic);
    PutU16(out, off::TYPE, h.type);
    PutU16(out, off::STATUS, h.status);
    PutU32(out, off::RESULT, h.result);
    PutU16(out, off::SESSION, h.session);
    PutU8(out, off::CONTROLLER, h.controller);
    PutU8(out, off::ACCESS, h.access);
    std::copy(h.extra.begin(), h.extra.end(), out.begin() + off::EXTRA);
    PutU8(out, off::MARK, h.mark);
    PutU16(out, off::BLOCK1_LENGTH, h.block1Length);
    PutU16(out, off::BLOCK1_FIELD, h.block1Field);
    PutU16(out, off::BLOCK2_FIELD, h.block2Field);
    EncodeRequestRecord(h.record, out.subspan<off::RECORD, REQUEST_RECORD_SIZE>());
}

// Values are taken as they stand: magic, length and mark are not judged here, so a caller that
// depends on them has to compare them itself.
RemoteHeader DecodeRemoteHeader(std::span<const uint8_t, REMOTE_HEADER_SIZE> in) {
    RemoteHeader h;
    h.length = GetU16(in, off::LENGTH);
    h.magic = GetU16(in, off::MAGIC);
    h.type = GetU16(in, off::TYPE);
    h.status = GetU16(in, off::STATUS);
    h.result = GetU32(in, off::RESULT);
    h.session = GetU16(in, off::SESSION);
    h.controller = GetU8(in, off::CONTROLLER);
    h.access = GetU8(in, off::ACCESS);
    std::copy_n(in.begin() + off::EXTRA, REMOTE_EXTRA_SIZE, h.extra.begin());
    h.mark = GetU8(in, off::MARK);
    h.block1Length = GetU16(in, off::BLOCK1_LENGTH);
    h.block1Field = GetU16(in, off::BLOCK1_FIELD);
    h.block2Field = GetU16(in, off::BLOCK2_FIELD);
    h.record = DecodeRequestRecord(in.subspan<off::RECORD, REQUEST_RECORD_SIZE>());
    return h;
}

namespace {

// Sets length, magic and mark over whatever the caller left in its copy of the header. The length
// field is 16 bits wide: a login packet reaches at most 57 + 255 + 255 = 567 bytes, and
// BuildRequestPacket tests its size before coming here. The last byte stays zero, as callers fill
// only dataLength bytes.
std::vector<uint8_t> NewPacket(size_t dataLength, RemoteHeader h) {
    std::vector<uint8_t> packet(REMOTE_MIN_PACKET + dataLength, 0);
    h.length = static_cast<uint16_t>(packet.size());
    h.magic = REMOTE_MAGIC;
    h.mark = REMOTE_SENDER_MARK;
    EncodeRemoteHeader(h, std::span<uint8_t>(packet).first<REMOTE_HEADER_SIZE>());
    return packet;
}

}  // namespace

std::optional<OpenRequest> DecodeOpenRequest(std::span<const uint8_t> packet) {
    if (packet.size() < REMOTE_HEADER_SIZE) return std::nullopt;
    const RemoteHeader h = DecodeRemoteHeader(packet.first<REMOTE_HEADER_SIZE>());
    const size_t userLength = h.extra[EXTRA_USER_LENGTH];
    const size_t passwordLength = h.extra[EXTRA_PASSWORD_LENGTH];
    const size_t end = REMOTE_HEADER_SIZE + userLength + passwordLength;
    // The strings must fit both the length the header states and the bytes really present. A
    // 5-byte user and an 8-byte password end at 69, within the 70 bytes BuildOpenPacket makes for
    // them.
    if (end > h.length || end > packet.size()) return std::nullopt;
    OpenRequest r;
    r.levelAsked = h.OpenLevel();
    r.key = h.OpenKey();
    r.kind = h.extra[EXTRA_SCRAMBLE_KIND];
    auto user = packet.subspan(REMOTE_HEADER_SIZE, userLength);
    auto password = packet.subspan(REMOTE_HEADER_SIZE + userLength, passwordLength);
    r.user.assign(user.begin(), user.end());
    r.password.assign(password.begin(), password.end());
    return r;
}

std::vector<uint8_t> BuildOpenPacket(const OpenRequest& request) {
    // Each login length travels in a single byte, so longer input is cut to its first 255 bytes.
    const size_t userLength = std::min<size_t>(request.user.size(), 255);
    const size_t passwordLength = std::min<size_t>(request.password.size(), 255);
    RemoteHeader h;
    h.type = RF_OPEN;
    h.SetOpenLevel(request.levelAsked);
    h.SetOpenKey(request.key);
    h.extra[EXTRA_USER_LENGTH] = static_cast<uint8_t>(userLength);
    h.extra[EXTRA_PASSWORD_LENGTH] = static_cast<uint8_t>(passwordLength);
    h.extra[EXTRA_SCRAMBLE_KIND] = request.kind;
    std::vector<uint8_t> packet = NewPacket(userLength + passwordLength, h);
    std::copy_n(request.user.begin(), userLength, packet.begin() + REMOTE_HEADER_SIZE);
    std::copy_n(request.password.begin(), passwordLength, packet.begin() + REMOTE_HEADER_SIZE + userLength);
    return packet;
}

std::vector<uint8_t> BuildSessionPacket(uint16_t type, uint16_t session) {
    RemoteHeader h;
    h.type = type;
    h.session = session;
    return NewPacket(0, h);
}

std::vector<uint8_t> BuildLockPacket(uint16_t session, uint8_t controller, uint8_t lockClass, uint32_t parameter) {
    RemoteHeader h;
    h.type = RF_LOCK;
    h.session = session;
    h.controller = controller;
    h.SetLockClass(lockClass);
    // The parameter is split into 16-bit halves, low half first: 0x00010002 stores 2 and then 1.
    // LockParameter joins them again.
    PutU16(h.extra, EXTRA_LOCK_LOW, static_cast<uint16_t>(parameter));
    PutU16(h.extra, EXTRA_LOCK_HIGH, static_cast<uint16_t>(parameter >> 16));
    return NewPacket(0, h);
}

uint32_t LockParameter(const RemoteHeader& header) {
    // The high half is widened before the shift; as a plain u16 it would be promoted to a signed
    // int, and a set top bit would land in the sign.
    return GetU16(header.extra, EXTRA_LOCK_LOW) | (static_cast<uint32_t>(GetU16(header.extra, EXTRA_LOCK_HIGH)) << 16);
}

namespace {

// The firmware blocks of a body (class and service as the local transport reads them).
void FirmwareBlocks(uint8_t requestClass, const FirmwareRequest& body, RequestLayout& layout) {
    // Field places are counted from the start of the packet, so each body offset is moved up by
    // the header size.
    const size_t bodyAt = REMOTE_HEADER_SIZE;
    if (requestClass == CLASS_FIRMWARE) {
        switch (body.Service()) {
            case SVC_READ_BLOCKS:
            case SVC_WRITE_BLOCKS:
                // Widened before multiplying, so that a huge block count gives a huge length that
                // the size checks refuse, not a small wrapped one.
                layout.block1Length = uint64_t{body.BlockCount()} * BLOCK_SIZE;
                layout.block1Field = bodyAt + FirmwareRequest::kDataPointerAt;
                break;
            case SVC_FIRMWARE_REQUEST:
                layout.block1Length = body.DataLength();
                layout.block1Field = bodyAt + FirmwareRequest::kDataPointerAt;
                break;
            // These services carry no blocks beyond the body and keep the zero lengths of a new
            // layout.
            case SVC_REMOTE_ONLY_0:
            case SVC_REMOTE_ONLY_3: break;
            default: layout.supported = false; break;
        }
    } else if (requestClass == CLASS_RAW_COMMAND) {
        switch (body.Service()) {
            case SVC_RAW_COMMAND:
                layout.block1Length = body.Block1Length();
                layout.block2Length = body.Block2Length();
                layout.block1Field = bodyAt + FirmwareRequest::kBlock1PointerAt;
                layout.block2Field = bodyAt + FirmwareRequest::kBlock2PointerAt;
                break;
            case SVC_REMOTE_ONLY_0:
            case SVC_REMOTE_ONLY_3: break;
            default: layout.supported = false; break;
        }
    } else {
        layout.supported = false;
    }
    // A block without bytes needs no place.
    if (layout.block1Length == 0) layout.block1Field = 0;
    if (layout.block2Length == 0) layout.block2Field = 0;
}

// Commands that travel with their data block alone. REQ_FIRMWARE is handled before this test is
// reached, since its blocks depend on the body.
bool CarriedCommand(uint16_t command) {
    return (command >= REQ_DRIVER_VERSION && command <= REQ_SYSTEM_INFO) ||
           (command >= REQ_CONTROLLER_IDENTITY && command <= REQ_READ_EVENT) || command == REQ_CONFIG_CHANGED;
}

}  // namespace

std::optional<RequestLayout> LayoutOfRequest(std::span<const uint8_t> packet) {
    if (packet.size() < REMOTE_HEADER_SIZE) return std::nullopt;
    const RemoteHeader h = DecodeRemoteHeader(packet.first<REMOTE_HEADER_SIZE>());
    RequestLayout layout;
    layout.dataLength = h.record.dataLength;
    // The length is held in 64 bits, so the sum cannot wrap round to something that seems to fit.
    if (REMOTE_HEADER_SIZE + layout.dataLength > packet.size()) return std::nullopt;
    if (h.record.command == REQ_FIRMWARE) {
        if (layout.dataLength < FIRMWARE_REQUEST_SIZE) return std::nullopt;
        const FirmwareRequest body =
            FirmwareRequest::FromBytes(packet.subspan(REMOTE_HEADER_SIZE, FIRMWARE_REQUEST_SIZE));
        FirmwareBlocks(h.record.requestClass, body, layout);
    }
    // Checked again now that the firmware blocks are counted. An unsupported class or service
    // still returns a layout, so callers must look at supported as well as at nullopt.
    if (layout.End() > packet.size()) return std::nullopt;
    return layout;
}

RequestLayout LayoutOfRecord(const RequestRecord& record) {
    RequestLayout layout;
    layout.dataLength = record.dataLength;
    if (record.command == REQ_FIRMWARE) {
        // The block places are read from the whole body, and block 1's place is written into
        // it: a shorter body cannot travel.
        if (record.dataLength < FIRMWARE_REQUEST_SIZE || record.data.size() < FIRMWARE_REQUEST_SIZE) {
            layout.supported = false;
            return layout;
        }
        const FirmwareRequest body =
            FirmwareRequest::FromBytes(record.data.first(std::min<size_t>(record.data.size(), record.dataLength)));
        FirmwareBlocks(record.requestClass, body, layout);
    } else if (!CarriedCommand(record.command)) {
        layout.supported = false;
    }
    return layout;
}

ResultCode BuildRequestPacket(uint16_t session, uint8_t controller, const RequestRecord& record,
                              std::vector<uint8_t>& packet) {
    const RequestLayout layout = LayoutOfRecord(record);
    if (!layout.supported) return RC_TRANSPORT_NOT_SUPPORTED;
    // The extra 1 is the trailing byte. This limit also keeps the lengths and offsets below within
    // their 16-bit header fields.
    if (layout.End() + 1 > REMOTE_MAX_PACKET) return RC_TRANSPORT_NOT_SUPPORTED;
    // Every block must be backed by enough caller memory, because the copies below run for the
    // layout's lengths and not for the spans' own.
    if (record.data.size() < layout.dataLength || record.block1.size() < layout.block1Length ||
        record.block2.size() < layout.block2Length)
        return RC_DRIVER_BUFFER_TOO_SMALL;
    RemoteHeader h;
    h.type = RF_REQUEST;
    h.session = session;
    h.controller = controller;
    h.access = record.access;
    h.block1Length = static_cast<uint16_t>(layout.block1Length);
    h.block1Field = static_cast<uint16_t>(layout.block1Field);
    h.block2Field = static_cast<uint16_t>(layout.block2Field);
    h.record = ToWire(record);
    // The caller's vector is replaced only here, so every refusal above leaves it untouched.
    packet = NewPacket(static_cast<size_t>(layout.End() - REMOTE_HEADER_SIZE), h);
    size_t at = REMOTE_HEADER_SIZE;
    // Appends one block and moves the write position past it; the order of the calls is therefore
    // the order on the wire.
    auto put = [&](std::span<const uint8_t> from, uint64_t length) {
        std::copy_n(from.begin(), static_cast<size_t>(length), packet.begin() + static_cast<std::ptrdiff_t>(at));
        at += static_cast<size_t>(length);
    };
    put(record.data, layout.dataLength);
    const size_t block1At = at;
    put(record.block1, layout.block1Length);
    // Has to follow the copy of the body, which would otherwise overwrite it. With a 64-byte body,
    // block 1 starts at 56 + 64 = 120, and that number goes into the pointer field. Block 2 gets
    // no such entry: its place follows from the lengths, 632 after a 512-byte block 1.
    if (layout.block1Field != 0) PutU32(packet, layout.block1Field, static_cast<uint32_t>(block1At));
    put(record.block2, layout.block2Length);
    return RESULT_OK;
}

bool CopyRequestReply(std::span<const uint8_t> reply, RequestRecord& record) {
    // Worked out before anything is copied, because the reply's body overwrites the lengths and
    // service it is read from. All checks come before the first write, so a refused reply leaves
    // the record as it was.
    const RequestLayout layout = LayoutOfRecord(record);
    if (!layout.supported || reply.size() != layout.End() + 1 || record.data.size() < layout.dataLength ||
        record.block1.size() < layout.block1Length || record.block2.size() < layout.block2Length)
        return false;
    record.parameter = GetU32(reply, remote_offset::RECORD_PARAMETER);
    size_t at = REMOTE_HEADER_SIZE;
    // The exact size test above keeps each of these slices inside the reply.
    auto back = [&](std::span<uint8_t> to, uint64_t length) {
        const auto from = reply.subspan(at, static_cast<size_t>(length));
        std::copy(from.begin(), from.end(), to.begin());
        at += static_cast<size_t>(length);
    };
    // The body's pointer fields are the caller's: put them back after the copy.
    std::array<uint32_t, 3> pointers{};
    // Without this the packet offset that BuildRequestPacket placed in the body would come back as
    // the caller's pointer. The last field ends at byte 60, inside the 64-byte body that
    // LayoutOfRecord has already required.
    constexpr std::array<size_t, 3> kPointerFields = {20, 24, 56};
    const bool firmware = record.command == REQ_FIRMWARE;
    if (firmware)
        for (size_t i = 0; i < kPointerFields.size(); ++i) pointers[i] = GetU32(record.data, kPointerFields[i]);
    // Blocks come back in the order they were packed: data, block 1, block 2.
    back(record.data, layout.dataLength);
    if (firmware)
        for (size_t i = 0; i < kPointerFields.size(); ++i) PutU32(record.data, kPointerFields[i], pointers[i]);
    back(record.block1, layout.block1Length);
    back(record.block2, layout.block2Length);
    return true;
}

}  // namespace ctrlaccess
