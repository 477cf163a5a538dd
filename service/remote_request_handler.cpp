/*
 * Rewrites one remote packet into its reply and tells the connection loop by the return value
 * whether to send it and whether to go on. HandleWSRequest checks size, magic, service state,
 * type, session word and login in that order, then hands requests and locks to their helpers; a
 * login branches off before the session word is compared. The session's level is the shared state:
 * HandleOpen sets or clears it, and the helpers dereference it, so they may run only after the
 * login check. Full access is 0, so a smaller level grants more.
 */
#include "service/remote_request_handler.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "service/request_access.h"

namespace dolvane {

namespace ca = ctrlaccess;
namespace off = ca::remote_offset;

namespace {

void SetStatus(std::span<uint8_t> packet, uint16_t status) { ca::PutU16(packet, off::STATUS, status); }

// A login text as the server takes it: up to its first zero byte.
std::string_view UpToZero(std::span<const uint8_t> bytes) {
    // Without a zero byte the whole field counts. The view points into the bytes passed in, so
    // they must outlive it.
    auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(end - bytes.begin())};
}

// Decodes the login, undoes the scramble and lets the backend judge the texts. The outcome starts
// as Malformed, so a packet that cannot be decoded takes the same refusal path as a wrong
// password.
int HandleOpen(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend) {
    auto open = ca::DecodeOpenRequest(packet);
    LoginOutcome outcome = LoginOutcome::Malformed;
    uint16_t level = 0;
    std::string user;
    if (open) {
        user = std::string(UpToZero(open->user));
        outcome = ca::ApplyScramble(open->kind, open->key, open->password)
                      ? backend.ValidateUser(user, UpToZero(open->password), level)
                      : LoginOutcome::BadScramble;
        // The wipe has to follow ValidateUser, which is given a view of these bytes.
        // OPENSSL_cleanse is used because a plain memset of memory that is not read again may be
        // optimized away.
        if (!open->password.empty()) OPENSSL_cleanse(open->password.data(), open->password.size());
    }
    // A login whose texts reach beyond the packet is logged without a user name: where its
    // name ends and its password begins is not known.
    if (outcome != LoginOutcome::Accepted) {
        // A refused login also takes away the level an earlier login on this connection was
        // granted.
        session.level.reset();
        backend.LoginRefused(user, outcome);
        SetStatus(packet, ca::RS_REFUSED);
        return HANDLE_CLOSE;
    }
    session.level = level;
    ca::PutU16(packet, off::OPEN_LEVEL, level);
    ca::PutU16(packet, off::OPEN_SESSION, session.sessionWord);
    SetStatus(packet, ca::RS_DONE);
    return HANDLE_KEEP;
}

// A pointer word (28 or 30) names no field, or a whole 4-byte field of the body.
bool NamesFieldOfBody(uint16_t field, uint64_t bodyEnd) {
    // With bodyEnd at 100, field 96 is the last one accepted, since 96 + 4 = 100; 97 would reach
    // past the body.
    return field == 0 || (field >= ca::REMOTE_HEADER_SIZE && uint64_t{field} + 4 <= bodyEnd);
}

int HandleRequest(std::span<uint8_t> packet, const ca::RemoteHeader& h, RemoteSession& session,
                  IRemoteBackend& backend) {
    auto layout = ca::LayoutOfRequest(packet);
    // Block 1 follows the body; block 2 lies as many bytes after it as word 26 says, which
    // need not be block 1's length. The client's words are checked, never trusted.
    const uint64_t bodyEnd = ca::REMOTE_HEADER_SIZE + (layout ? layout->dataLength : 0);
    // Added in 64 bits, so a large length word cannot wrap around and slip under the size check.
    // With the body ending at 100, word 26 at 20 and a block 2 of 10 bytes, the packet must hold
    // at least 130 bytes.
    const uint64_t block2At = bodyEnd + h.block1Length;
    // The layout is tested first because the later terms and the code below dereference it. Word
    // 26 is held against the packet size only when there is a block 2 to place.
    if (!layout || !NamesFieldOfBody(h.block1Field, bodyEnd) || !NamesFieldOfBody(h.block2Field, bodyEnd) ||
        (layout->block2Length != 0 && block2At + layout->block2Length > packet.size())) {
        SetStatus(packet, ca::RS_BAD_PACKET);
        return HANDLE_KEEP;
    }
    // The record's blocks are parts of the packet itself, so what the backend writes into them is
    // already in the reply. The client's pointer words are left out of the record.
    ca::RequestRecord record;
    record.command = h.record.command;
    record.access = h.record.access;
    record.requestClass = h.record.requestClass;
    record.parameter = h.record.parameter;
    record.dataLength = h.record.dataLength;
    record.data = packet.subspan(ca::REMOTE_HEADER_SIZE, static_cast<size_t>(layout->dataLength));
    record.block1 = packet.subspan(static_cast<size_t>(bodyEnd), static_cast<size_t>(layout->block1Length));
    if (layout->block2Length != 0)
        record.block2 = packet.subspan(static_cast<size_t>(block2At), static_cast<size_t>(layout->block2Length));
    // A read-only session (1) asking for a change (0) is refused as 1 > 0, while a full session
    // (0) passes either way. This must stay ahead of backend.Request, which is given no level to
    // check.
    if (*session.level > RequiredLevel(h.record, record.data, record.block1)) {
        SetStatus(packet, ca::RS_REFUSED);
        return HANDLE_KEEP;
    }
    const ca::ResultCode rc = backend.Request(h.controller, record);
    // Only the parameter of the record copy changes; its pointer words and the body's keep
    // the client's values.
    ca::PutU32(packet, off::RECORD_PARAMETER, record.parameter);
    // The result code may be a failure even though the status says done: the status only tells
    // that the request was run.
    ca::PutU32(packet, off::RESULT, rc);
    SetStatus(packet, ca::RS_DONE);
    return HANDLE_KEEP;
}

// Builds the lock request from the header alone, without data blocks, and marks it as a change
// whatever access byte the client sent.
int HandleLock(std::span<uint8_t> packet, const ca::RemoteHeader& h, RemoteSession& session, IRemoteBackend& backend) {
    if (*session.level != ca::LEVEL_FULL) {
        SetStatus(packet, ca::RS_REFUSED);
        return HANDLE_KEEP;
    }
    uint32_t count = 0;
    // A failed count is answered like a controller number out of range; with 2 controllers, only 0
    // and 1 pass.
    if (backend.ControllerCount(count) != ca::RESULT_OK || h.controller >= count) {
        SetStatus(packet, ca::RS_WRONG_SESSION);
        return HANDLE_KEEP;
    }
    ca::RequestRecord record;
    record.command = ca::REQ_LOCK;
    record.access = ca::ACCESS_CHANGE;
    record.requestClass = h.LockClass();
    record.parameter = ca::LockParameter(h);
    ca::PutU32(packet, off::RESULT, backend.Request(h.controller, record));
    SetStatus(packet, ca::RS_DONE);
    return HANDLE_KEEP;
}

}  // namespace

int HandleWSRequest(std::span<uint8_t> packet, RemoteSession& session, IRemoteBackend& backend) {
    if (packet.size() < ca::REMOTE_MIN_PACKET) return HANDLE_SILENT;
    const ca::RemoteHeader h = ca::DecodeRemoteHeader(packet.first<ca::REMOTE_HEADER_SIZE>());
    // Answered before the wait below, so a packet with a wrong magic gets its reply even while the
    // service is paused.
    if (h.magic != ca::REMOTE_MAGIC) {
        SetStatus(packet, ca::RS_BAD_PACKET);
        return HANDLE_KEEP;
    }
    if (!backend.WaitUntilServing()) return HANDLE_SILENT;

    // A login is exempt from the session word check, because its reply is what tells the client
    // the word.
    if (h.type == ca::RF_OPEN) return HandleOpen(packet, session, backend);
    const bool known = h.type == ca::RF_CLOSE || h.type == ca::RF_NODECNT || h.type == ca::RF_SERVER ||
                       h.type == ca::RF_REQUEST || h.type == ca::RF_LOCK;
    if (!known) {
        SetStatus(packet, ca::RS_UNKNOWN_REQUEST);
        return HANDLE_KEEP;
    }
    if (h.session != session.sessionWord) {
        SetStatus(packet, ca::RS_WRONG_SESSION);
        // A close with the wrong session word still ends the connection; only the status differs.
        return h.type == ca::RF_CLOSE ? HANDLE_CLOSE : HANDLE_KEEP;
    }
    if (h.type == ca::RF_CLOSE) {
        SetStatus(packet, ca::RS_DONE);
        return HANDLE_CLOSE;
    }
    // Nothing but a login before a login.
    if (!session.level) {
        SetStatus(packet, ca::RS_REFUSED);
        return HANDLE_KEEP;
    }
    switch (h.type) {
        case ca::RF_NODECNT: {
            uint32_t count = 0;
            const ca::ResultCode rc = backend.ControllerCount(count);
            ca::PutU32(packet, off::RESULT, rc);
            // The count field is one byte, so 300 controllers are reported as 255. After a failure
            // the byte keeps what the client sent.
            if (rc == ca::RESULT_OK)
                ca::PutU8(packet, off::NODE_COUNT, static_cast<uint8_t>(std::min<uint32_t>(count, 255)));
            SetStatus(packet, ca::RS_DONE);
            return HANDLE_KEEP;
        }
        case ca::RF_SERVER: {
            ca::PutU8(packet, off::SERVER_MARKS, ca::REMOTE_SERVER_MARKS[0]);
            ca::PutU8(packet, off::SERVER_MARKS + 1, ca::REMOTE_SERVER_MARKS[1]);
            auto name = packet.subspan(off::EXTRA, ca::REMOTE_EXTRA_SIZE);
            // Clears the client's bytes first, so that the name is followed by zeros only. The
            // name must not be longer than this field.
            std::fill(name.begin(), name.end(), uint8_t{0});
            std::string_view server = ca::REMOTE_SERVER_NAME;
            std::copy(server.begin(), server.end(), name.begin());
            SetStatus(packet, ca::RS_DONE);
            return HANDLE_KEEP;
        }
        case ca::RF_REQUEST: return HandleRequest(packet, h, session, backend);
        // Only a lock gets here: unknown types, logins and closes have returned above.
        default: return HandleLock(packet, h, session, backend);
    }
}

}  // namespace dolvane
