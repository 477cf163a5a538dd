// The NetBIOS framing of the remote protocol against a scripted backend: the 22-byte
// header, its logins with their own key constant, and the same checks as the sockets form.

#include "service/netbios_request_handler.h"

#include <gtest/gtest.h>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/login_scramble.h"
#include "scripted_backend.h"
#include "service/netbios_packet.h"

namespace dolvane {
namespace {

namespace ca = ctrlaccess;
using ca::GetU16;
using ca::GetU32;
using testing::ScriptedBackend;

constexpr uint16_t kLsn = 7;
// An arbitrary seed. Open sends it XORed with a constant, so the handler has to know that constant
// to get 1234 back.
constexpr uint16_t kSeed = 1234;

// Gives each test a new session and backend. HandleNBRequest turns the packet into its reply in
// place, so the tests read the answer from the vector they sent, and a login stays in session_ for
// the calls that follow.
class NbHandler : public ::testing::Test {
protected:
    // The session word has to be set before any session packet is handled, because the handler
    // compares the packet's word with it: 7 matches, 8 is answered as a wrong session.
    void SetUp() override {
        backend_.users["admin"] = {"Secret", ca::LEVEL_FULL};
        backend_.users["viewer"] = {"look", ca::LEVEL_READ_ONLY};
        session_.sessionWord = kLsn;
    }
    int Handle(std::vector<uint8_t>& p) { return HandleNBRequest(p, session_, backend_); }
    // A kind 1 login keyed as the NetBIOS client keys it (or with another constant).
    std::vector<uint8_t> Open(const std::string& user, std::string password, uint8_t kind = ca::SCRAMBLE_LCG,
                              uint16_t constant = NB_KEY_CONSTANT) {
        // The scramble works on bytes in place, so the password is copied into a buffer of its own
        // first.
        std::vector<uint8_t> pw(password.begin(), password.end());
        ca::ApplyScramble(kind, ca::ScrambleKeyOfSeed(kSeed), pw);  // the stream of the seed
        // The packet carries seed XOR constant, not the seed. A handler applying the same constant
        // recovers the seed and the password; with a different one it derives another key stream
        // and reads a different password.
        return BuildNbOpenPacket(ca::LEVEL_ANY, static_cast<uint16_t>(kSeed ^ constant), kind, user, pw);
    }
    // A failed ASSERT leaves just this helper and not the calling test, so the test goes on
    // without a login and its later checks fail too.
    void Login(const std::string& user, const std::string& password) {
        auto p = Open(user, password);
        ASSERT_EQ(Handle(p), HANDLE_KEEP);
        ASSERT_EQ(GetU16(p, nb_offset::STATUS), ca::RS_DONE);
    }
    ScriptedBackend backend_;
    RemoteSession session_;
};

// A packet one byte below the 22-byte header and one with a wrong magic both get the bad-packet
// status, and the session stays open. The backend must not see either of them.
TEST_F(NbHandler, ShortOrForeignPacketsGetStatus3) {
    std::vector<uint8_t> p = BuildNbSessionPacket(ca::RF_NODECNT, kLsn);
    p.resize(21);
    EXPECT_EQ(Handle(p), HANDLE_KEEP);
    EXPECT_EQ(GetU16(p, nb_offset::STATUS), ca::RS_BAD_PACKET);
    auto foreign = BuildNbSessionPacket(ca::RF_NODECNT, kLsn);
    ca::PutU16(foreign, 0, 0x1234);
    EXPECT_EQ(Handle(foreign), HANDLE_KEEP);
    EXPECT_EQ(GetU16(foreign, nb_offset::STATUS), ca::RS_BAD_PACKET);
    // Three bytes have no room for the status word, so the packet must come back exactly as it was
    // sent.
    std::vector<uint8_t> tiny = {0x4A, 0x56, 0};
    EXPECT_EQ(Handle(tiny), HANDLE_KEEP);
    EXPECT_EQ(tiny, (std::vector<uint8_t>{0x4A, 0x56, 0}));
    EXPECT_TRUE(backend_.seen.empty());
}

// The user and password differ in case from the entries in SetUp and are still accepted, while the
// backend records the password as typed, "secret". That shows the handler undid the scramble
// without changing the text.
TEST_F(NbHandler, LoginKeysKind1WithTheNetbiosConstantAndKind2WithTheSocketsOne) {
    auto p = Open("ADMIN", "secret");
    EXPECT_EQ(Handle(p), HANDLE_KEEP);
    EXPECT_EQ(GetU16(p, nb_offset::STATUS), ca::RS_DONE);
    EXPECT_EQ(GetU16(p, nb_offset::OPEN_LEVEL), ca::LEVEL_FULL);
    EXPECT_EQ(GetU16(p, nb_offset::OPEN_SESSION), kLsn);
    EXPECT_EQ(backend_.loginPasswords.back(), "secret");
    struct Case {
        // kind and constant go into the login packet; status is the expected answer, from which
        // the loop also derives whether the session is kept.
        uint8_t kind;
        uint16_t constant;
        uint16_t status;
    } cases[] = {
        {ca::SCRAMBLE_LCG, ca::SCRAMBLE_KEY_CONSTANT, ca::RS_REFUSED},  // another seed: another password
        {ca::SCRAMBLE_RANMAR, ca::SCRAMBLE_KEY_CONSTANT, ca::RS_DONE},
        {ca::SCRAMBLE_PLAIN, 0, ca::RS_DONE},
    };
    // A session of its own for each case, so a level granted earlier cannot hide a refused login.
    for (const auto& c : cases) {
        RemoteSession s;
        s.sessionWord = kLsn;
        auto q = Open("viewer", "LOOK", c.kind, c.constant);
        const int r = HandleNBRequest(q, s, backend_);
        EXPECT_EQ(GetU16(q, nb_offset::STATUS), c.status) << int(c.kind);
        // Unlike a malformed packet, a refused login closes the session.
        EXPECT_EQ(r, c.status == ca::RS_DONE ? HANDLE_KEEP : HANDLE_CLOSE) << int(c.kind);
    }
}

// Dropping the last byte leaves the packet one short of the text lengths it states. The refusal
// has to come before the backend is asked, so no password is recorded and the session gets no
// level.
TEST_F(NbHandler, LoginTextsBeyondTheReceivedBytesAreRefused) {
    auto p = Open("admin", "Secret");
    p.resize(p.size() - 1);
    EXPECT_EQ(Handle(p), HANDLE_CLOSE);
    EXPECT_EQ(GetU16(p, nb_offset::STATUS), ca::RS_REFUSED);
    EXPECT_TRUE(backend_.loginPasswords.empty());
    EXPECT_FALSE(session_.level);
}

// The order matters: the same count request is refused before the login and answered after it. The
// later requests run in the session that login opened.
TEST_F(NbHandler, SessionRequestsReplyInTheNetbiosHeader) {
    auto before = BuildNbSessionPacket(ca::RF_NODECNT, kLsn);
    EXPECT_EQ(Handle(before), HANDLE_KEEP);
    EXPECT_EQ(GetU16(before, nb_offset::STATUS), ca::RS_REFUSED);  // nothing before a login
    Login("admin", "Secret");
    backend_.count = 3;
    auto count = BuildNbSessionPacket(ca::RF_NODECNT, kLsn);
    EXPECT_EQ(Handle(count), HANDLE_KEEP);
    EXPECT_EQ(GetU16(count, nb_offset::STATUS), ca::RS_DONE);
    EXPECT_EQ(count[12], 3);
    auto server = BuildNbSessionPacket(ca::RF_SERVER, kLsn);
    EXPECT_EQ(Handle(server), HANDLE_KEEP);
    EXPECT_EQ(server[12], 2);
    EXPECT_EQ(server[13], 3);
    // The length 8 is given because the literal would otherwise stop at its terminator. Bytes 14
    // to 21 are the last eight of the 22-byte header, so the name with its zero just fits.
    EXPECT_EQ(std::string(server.begin() + 14, server.begin() + 22), std::string("dolvane\0", 8));
    // A wrong session word is answered with a status but does not end the session: the close
    // request after it, with the right word, is still handled.
    auto wrong = BuildNbSessionPacket(ca::RF_NODECNT, kLsn + 1);
    EXPECT_EQ(Handle(wrong), HANDLE_KEEP);
    EXPECT_EQ(GetU16(wrong, nb_offset::STATUS), ca::RS_WRONG_SESSION);
    auto close = BuildNbSessionPacket(ca::RF_CLOSE, kLsn);
    EXPECT_EQ(Handle(close), HANDLE_CLOSE);
    EXPECT_EQ(close.size(), NB_HEADER_SIZE);
}

// Both logins run in one session, so the second also shows that a new login replaces the read-only
// level with full access.
TEST_F(NbHandler, LockNeedsFullAccessAndCarriesItsHalves) {
    Login("viewer", "look");
    // The halves of the parameter differ, 5 and 3, so swapping them would give 0x00030005 and
    // dropping one would show as well.
    auto p = BuildNbLockPacket(kLsn, 0, 2, 0x00050003);
    EXPECT_EQ(Handle(p), HANDLE_KEEP);
    EXPECT_EQ(GetU16(p, nb_offset::STATUS), ca::RS_REFUSED);
    EXPECT_TRUE(backend_.seen.empty());
    Login("admin", "Secret");
    auto q = BuildNbLockPacket(kLsn, 0, 2, 0x00050003);
    // The backend's result travels in its own field while the status stays RS_DONE; the status
    // reports on the handling of the packet, not on the outcome of the lock.
    backend_.answer = 0xE8;
    EXPECT_EQ(Handle(q), HANDLE_KEEP);
    EXPECT_EQ(GetU16(q, nb_offset::STATUS), ca::RS_DONE);
    EXPECT_EQ(GetU32(q, nb_offset::RESULT), 0xE8u);
    ASSERT_EQ(backend_.seen.size(), 1u);
    EXPECT_EQ(backend_.seen[0].record.command, ca::REQ_LOCK);
    EXPECT_EQ(backend_.seen[0].record.requestClass, 2);
    EXPECT_EQ(backend_.seen[0].record.parameter, 0x00050003u);
    auto beyond = BuildNbLockPacket(kLsn, 1, 2, 0);  // one controller only
    EXPECT_EQ(Handle(beyond), HANDLE_KEEP);
    EXPECT_EQ(GetU16(beyond, nb_offset::STATUS), ca::RS_WRONG_SESSION);
}

// The request is built as a sockets packet, converted to the NetBIOS header, handled, and
// converted back before the sockets code reads the reply. It therefore passes only if the body
// survives both conversions.
TEST_F(NbHandler, RequestsKeepTheSocketsLayoutFromOffset22) {
    Login("viewer", "look");
    ca::FirmwareRequest body = ca::FirmwareRequest::ForFirmware(0, 84, 0x28, 0xFFFF);
    std::vector<uint8_t> block(84);
    // The record refers to block instead of holding a copy, which is why CopyRequestReply on r
    // fills block further down.
    ca::RequestRecord r = ca::FirmwareRecord(ca::CLASS_FIRMWARE, ca::ACCESS_READ, body.Span(), block);
    std::vector<uint8_t> p;
    ASSERT_EQ(ca::BuildRequestPacket(kLsn, 0, r, p), ca::RESULT_OK);
    SocketsToNetbios(p);
    backend_.onRequest = [](ca::RequestRecord& rec) { std::fill(rec.block1.begin(), rec.block1.end(), uint8_t{0x5C}); };
    ASSERT_EQ(Handle(p), HANDLE_KEEP);
    EXPECT_EQ(GetU16(p, nb_offset::STATUS), ca::RS_DONE);
    ASSERT_EQ(backend_.seen.size(), 1u);
    EXPECT_EQ(backend_.seen[0].record.requestClass, ca::CLASS_FIRMWARE);
    NetbiosToSockets(p);
    ASSERT_TRUE(ca::CopyRequestReply(p, r));
    EXPECT_EQ(block, std::vector<uint8_t>(84, 0x5C));
    // A changing request from a read-only session is refused as over the sockets transport.
    ca::FirmwareRequest change = ca::FirmwareRequest::ForFirmware(0, 0, 0x3, 0xFFFF);
    // The record says ACCESS_READ just like the accepted one above, so that field alone cannot
    // cause the refusal; the handler has to look at the firmware request itself.
    ca::RequestRecord w = ca::FirmwareRecord(ca::CLASS_FIRMWARE, ca::ACCESS_READ, change.Span(), {});
    std::vector<uint8_t> q;
    ASSERT_EQ(ca::BuildRequestPacket(kLsn, 0, w, q), ca::RESULT_OK);
    SocketsToNetbios(q);
    EXPECT_EQ(Handle(q), HANDLE_KEEP);
    EXPECT_EQ(GetU16(q, nb_offset::STATUS), ca::RS_REFUSED);
    // Long enough for the header, with zeros in the fields beyond magic and function. The session
    // word is zero too, yet the answer is the bad-packet status, so the form is judged before the
    // session.
    std::vector<uint8_t> shortRequest(56, 0);
    ca::PutU16(shortRequest, 0, ca::REMOTE_MAGIC);
    ca::PutU16(shortRequest, 2, ca::RF_REQUEST);
    EXPECT_EQ(Handle(shortRequest), HANDLE_KEEP);
    EXPECT_EQ(GetU16(shortRequest, nb_offset::STATUS), ca::RS_BAD_PACKET);
}

}  // namespace
}  // namespace dolvane
