#pragma once
// The remote protocol's packets: a 56-byte RemoteHeader, then the data. Both ends (the
// sockets transport and dolvane's server) build and read them through this file, field by
// field, little-endian. Every request is answered by one reply of the same length: the
// request packet, rewritten.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "access/request_record.h"
#include "access/result_code.h"

namespace ctrlaccess {

inline constexpr uint16_t REMOTE_MAGIC = 0x564A;
inline constexpr size_t REMOTE_HEADER_SIZE = 56;
// Header, data and one trailing byte: the smallest packet is 57 bytes.
inline constexpr size_t REMOTE_MIN_PACKET = REMOTE_HEADER_SIZE + 1;
// The largest packet either side builds or accepts.
inline constexpr size_t REMOTE_MAX_PACKET = 0xFC00;
inline constexpr uint8_t REMOTE_SENDER_MARK = 0x20;  // byte 24 of every packet sent

// TCP port 11798: the port word 5678 is stored in the socket address without conversion to
// network order, which on a little-endian machine puts 0x2E16 on the wire.
inline constexpr uint16_t REMOTE_PORT_WORD = 5678;
inline constexpr uint16_t REMOTE_TCP_PORT = static_cast<uint16_t>((REMOTE_PORT_WORD >> 8) | (REMOTE_PORT_WORD << 8));

// Request types.
inline constexpr uint16_t RF_OPEN = 0;
inline constexpr uint16_t RF_CLOSE = 1;
inline constexpr uint16_t RF_NODECNT = 2;
inline constexpr uint16_t RF_SERVER = 3;
inline constexpr uint16_t RF_REQUEST = 6;
inline constexpr uint16_t RF_LOCK = 7;

// Server statuses (offset 6 of a reply).
inline constexpr uint16_t RS_DONE = 0;
inline constexpr uint16_t RS_UNKNOWN_REQUEST = 1;
inline constexpr uint16_t RS_BAD_PACKET = 3;
inline constexpr uint16_t RS_REFUSED = 5;
inline constexpr uint16_t RS_WRONG_SESSION = 6;

// Session access levels.
inline constexpr uint16_t LEVEL_FULL = 0;
inline constexpr uint16_t LEVEL_READ_ONLY = 1;
inline constexpr uint16_t LEVEL_ANY = 0xFFFF;  // RF_OPEN: no preference

// Login scramble kinds (offset 18 of RF_OPEN).
inline constexpr uint8_t SCRAMBLE_PLAIN = 0;
inline constexpr uint8_t SCRAMBLE_LCG = 1;
inline constexpr uint8_t SCRAMBLE_RANMAR = 2;
// Client and server XOR the scramble seed with this constant to form the key they send.
inline constexpr uint16_t SCRAMBLE_KEY_CONSTANT = 0x5A3C;

// The server name of an RF_SERVER reply (bytes 16-23, zero-padded) and the two marks before
// it (bytes 14 and 15).
inline constexpr char REMOTE_SERVER_NAME[] = "dolvane";
inline constexpr std::array<uint8_t, 2> REMOTE_SERVER_MARKS = {2, 3};

// Field offsets of the header.
namespace remote_offset {
inline constexpr size_t LENGTH = 0;
inline constexpr size_t MAGIC = 2;
inline constexpr size_t TYPE = 4;
inline constexpr size_t STATUS = 6;
inline constexpr size_t RESULT = 8;
// Bytes 12 to 15 hold per packet kind:
inline constexpr size_t SESSION = 12;       // u16, every request after the login: the session word
inline constexpr size_t OPEN_LEVEL = 12;    // u16, RF_OPEN: the access level asked, in the reply granted
inline constexpr size_t OPEN_KEY = 14;      // u16, RF_OPEN request: the scramble key
inline constexpr size_t OPEN_SESSION = 14;  // u16, RF_OPEN reply: the session word
inline constexpr size_t CONTROLLER = 14;    // u8, RF_REQUEST and RF_LOCK: the controller number
inline constexpr size_t NODE_COUNT = 14;    // u8, RF_NODECNT reply: the controller count
inline constexpr size_t SERVER_MARKS = 14;  // 2 x u8, RF_SERVER reply: REMOTE_SERVER_MARKS
inline constexpr size_t ACCESS = 15;        // u8, RF_REQUEST: the record's access byte
inline constexpr size_t LOCK_CLASS = 15;    // u8, RF_LOCK: the lock class
inline constexpr size_t EXTRA = 16;         // 8 bytes: login lengths and kind, lock parameter, name
inline constexpr size_t MARK = 24;
inline constexpr size_t BLOCK1_LENGTH = 26;
inline constexpr size_t BLOCK1_FIELD = 28;
inline constexpr size_t BLOCK2_FIELD = 30;
inline constexpr size_t RECORD = 32;
inline constexpr size_t DATA = 56;
// Within the packet: the record's parameter, data length and data pointer.
inline constexpr size_t RECORD_PARAMETER = RECORD + RequestRecordWire::kParameterAt;
inline constexpr size_t RECORD_DATA_LENGTH = RECORD + RequestRecordWire::kDataLengthAt;
inline constexpr size_t RECORD_DATA_POINTER = RECORD + RequestRecordWire::kDataPointerAt;
}  // namespace remote_offset

inline constexpr size_t REMOTE_EXTRA_SIZE = 8;
// Within the extra area: RF_OPEN's login lengths and scramble kind, RF_LOCK's parameter
// halves (RF_SERVER's reply fills the whole area with the server name).
inline constexpr size_t EXTRA_USER_LENGTH = 0;
inline constexpr size_t EXTRA_PASSWORD_LENGTH = 1;
inline constexpr size_t EXTRA_SCRAMBLE_KIND = 2;
inline constexpr size_t EXTRA_LOCK_LOW = 0;
inline constexpr size_t EXTRA_LOCK_HIGH = 2;

struct RemoteHeader {
    uint16_t length = 0;
    uint16_t magic = REMOTE_MAGIC;
    uint16_t type = 0;
    uint16_t status = 0;
    uint32_t result = 0;
    uint16_t session = 0;    // remote_offset::SESSION; RF_OPEN: the level (OpenLevel)
    uint8_t controller = 0;  // remote_offset::CONTROLLER; RF_OPEN: the key's low byte (OpenKey)
    uint8_t access = 0;      // remote_offset::ACCESS; RF_LOCK: the lock class (LockClass)
    std::array<uint8_t, REMOTE_EXTRA_SIZE> extra{};
    uint8_t mark = REMOTE_SENDER_MARK;
    uint16_t block1Length = 0;
    uint16_t block1Field = 0;
    uint16_t block2Field = 0;
    RequestRecordWire record;

    // RF_OPEN: the access level at 12 and the scramble key (in the reply the session word),
    // the u16 at 14.
    uint16_t OpenLevel() const { return session; }
    void SetOpenLevel(uint16_t v) { session = v; }
    uint16_t OpenKey() const { return static_cast<uint16_t>(controller | (access << 8)); }
    void SetOpenKey(uint16_t v) {
        controller = static_cast<uint8_t>(v);
        access = static_cast<uint8_t>(v >> 8);
    }
    // RF_LOCK: the lock class at 15.
    uint8_t LockClass() const { return access; }
    void SetLockClass(uint8_t v) { access = v; }

    bool operator==(const RemoteHeader&) const = default;
};

void EncodeRemoteHeader(const RemoteHeader& header, std::span<uint8_t, REMOTE_HEADER_SIZE> out);
RemoteHeader DecodeRemoteHeader(std::span<const uint8_t, REMOTE_HEADER_SIZE> in);

// The fields of an RF_OPEN request.
struct OpenRequest {
    uint16_t levelAsked = LEVEL_ANY;
    uint16_t key = 0;
    uint8_t kind = SCRAMBLE_PLAIN;
    std::vector<uint8_t> user;
    std::vector<uint8_t> password;  // as sent (scrambled by `kind`)
};

// The user name and password of an RF_OPEN packet; nullopt when they reach beyond the packet.
std::optional<OpenRequest> DecodeOpenRequest(std::span<const uint8_t> packet);

// Packets as a client builds them: 57 bytes plus the data, length, magic and mark set.
std::vector<uint8_t> BuildOpenPacket(const OpenRequest& request);
std::vector<uint8_t> BuildSessionPacket(uint16_t type, uint16_t session);  // RF_CLOSE, RF_NODECNT, RF_SERVER
std::vector<uint8_t> BuildLockPacket(uint16_t session, uint8_t controller, uint8_t lockClass, uint32_t parameter);

// RF_LOCK: the 32-bit lock parameter from its two halves (bytes 16-17 low, 18-19 high).
uint32_t LockParameter(const RemoteHeader& header);

// Where the data blocks of an RF_REQUEST lie. The places follow from the command, the
// firmware class and service and the lengths in the body; no offset the sender claims is
// used. Lengths are 64-bit so that no claimed length can wrap.
struct RequestLayout {
    uint64_t dataLength = 0;  // the record's data block (the 64-byte body for REQ_FIRMWARE)
    uint64_t block1Length = 0;
    uint64_t block2Length = 0;
    size_t block1Field = 0;  // packet offset of the body's block-1 pointer field, 0 none
    size_t block2Field = 0;
    bool supported = true;  // false: a firmware class or service the remote protocol lacks

    uint64_t End() const { return REMOTE_HEADER_SIZE + dataLength + block1Length + block2Length; }
};

// The layout of the request a packet carries (the record at 32, the body at 56). A body
// shorter than 64 bytes, or not inside the packet, gives nullopt.
std::optional<RequestLayout> LayoutOfRequest(std::span<const uint8_t> packet);

// The layout of a client's record (the same rules, from the in-memory record).
RequestLayout LayoutOfRecord(const RequestRecord& record);

// Client packing of RF_REQUEST: the record, its data block and the firmware blocks; the
// body's block-1 pointer field holds the packet offset of block 1. 0x80000003 for a
// command, class or service the remote protocol does not carry, or a packet beyond the
// largest.
[[nodiscard]] ResultCode BuildRequestPacket(uint16_t session, uint8_t controller, const RequestRecord& record,
                                            std::vector<uint8_t>& packet);

// Client side of an RF_REQUEST reply: the record's parameter, its data block and the
// firmware blocks come back into the caller's record and buffers; the body's pointer
// fields keep the caller's values. False (nothing copied) when the reply is not the
// packet BuildRequestPacket makes for this record.
bool CopyRequestReply(std::span<const uint8_t> reply, RequestRecord& record);

}  // namespace ctrlaccess
