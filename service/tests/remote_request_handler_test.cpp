/*
 * Calls HandleWSRequest directly, without a socket, on packets built by the client-side builders
 * and then patched at fixed byte offsets. The handler writes its reply over the request in the
 * same buffer, so a test reads the status at offset 6 and the other answers from the packet it
 * passed in. The scripted backend holds the users and records the requests that ran and the logins
 * refused, which lets a test prove that a refused packet never reached it. A session counts as
 * logged in once its level is set, either by a login packet or directly by the test.
 */
#include "service/remote_request_handler.h"

#include <gtest/gtest.h>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "scripted_backend.h"

namespace dolvane {
namespace {

namespace ca = ctrlaccess;
using ca::GetU16;
using ca::GetU32;
using ca::PutU16;
using ca::PutU32;
using testing::ScriptedBackend;

// A packet sent after the login must carry this word at offset 12. The wrong-word cases are made
// by adding to it.
constexpr uint16_t kWord = 0x2A;

class HandlerTest : public ::testing::Test {
protected:
    // The tests also log in as "ADMIN" with "sECRET", so they depend on names and passwords being
    // matched without regard to letter case.
    void SetUp() override {
        backend_.users["admin"] = {"Secret", ca::LEVEL_FULL};
        backend_.users["viewer"] = {"look", ca::LEVEL_READ_ONLY};
        session_.sessionWord = kWord;
    }
    // The reply replaces the request in `p`, so a packet cannot be handled a second time as the
    // same request.
    int Handle(std::vector<uint8_t>& p) { return HandleWSRequest(p, session_, backend_); }
    std::vector<uint8_t> Open(const std::string& user, const std::string& password, uint8_t kind = ca::SCRAMBLE_PLAIN,
                              uint16_t seed = 4242) {
        ca::OpenRequest r;
        r.user.assign(user.begin(), user.end());
        r.password.assign(password.begin(), password.end());
        r.kind = kind;
        r.key = ca::ScrambleKeyOfSeed(seed);
        // The key made from the seed both scrambles the password and travels in the packet, so the
        // handler can undo it. A kind above RANMAR is not applied: the packet for kind 3 carries
        // the plain password under a kind the handler must refuse.
        if (kind <= ca::SCRAMBLE_RANMAR) ca::ApplyScramble(kind, r.key, r.password);
        return ca::BuildOpenPacket(r);
    }
    // Logs in the fixture's own session, so later calls of Handle run at this user's level. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void Login(const std::string& user, const std::string& password) {
        auto p = Open(user, password);
        ASSERT_EQ(Handle(p), HANDLE_KEEP);
        ASSERT_EQ(GetU16(p, 6), ca::RS_DONE);
    }
    ScriptedBackend backend_;
    RemoteSession session_;
};

TEST_F(HandlerTest, LoginWithEachScrambleKindAndAnyLetterCase) {
    for (uint8_t kind : {ca::SCRAMBLE_PLAIN, ca::SCRAMBLE_LCG, ca::SCRAMBLE_RANMAR}) {
        // A new session for each kind, so a level left by the kind before cannot hide a failed
        // login.
        RemoteSession s;
        s.sessionWord = kWord;
        auto p = Open("ADMIN", "sECRET", kind, 30081);
        ASSERT_EQ(HandleWSRequest(p, s, backend_), HANDLE_KEEP) << int(kind);
        EXPECT_EQ(GetU16(p, 6), ca::RS_DONE);
        // The login reply carries the granted level at offset 12 and the session word at 14, where
        // the request had its scramble key.
        EXPECT_EQ(GetU16(p, 12), ca::LEVEL_FULL);
        EXPECT_EQ(GetU16(p, 14), kWord);
        ASSERT_TRUE(s.level);
        // The backend must get the password unscrambled but otherwise as typed: matching without
        // regard to case is not the handler's work.
        EXPECT_EQ(backend_.loginPasswords.back(), "sECRET") << int(kind);
    }
    RemoteSession s;
    auto p = Open("Viewer", "LOOK", ca::SCRAMBLE_RANMAR);
    ASSERT_EQ(HandleWSRequest(p, s, backend_), HANDLE_KEEP);
    EXPECT_EQ(GetU16(p, 12), ca::LEVEL_READ_ONLY);
}

TEST_F(HandlerTest, RefusedLoginsEndTheConnection) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    };
    std::vector<Case> cases = {
        {"wrong password", Open("admin", "secreT!")},
        {"unknown user", Open("root", "Secret")},
        {"scramble kind 3", Open("admin", "Secret", 3)},
        {"RANMAR key outside the seeds", Open("admin", "Secret", ca::SCRAMBLE_RANMAR, 0)},
    };
    // The RANMAR key of seed 30082 (out of range) in place of the one built.
    PutU16(cases.back().packet, 14, ca::ScrambleKeyOfSeed(30082));
    // Offset 17 holds the password's length. Only that byte changes, so the packet's own length
    // word stays true and the inner length alone is wrong.
    auto beyond = Open("admin", "Secret");
    beyond[17] = 60;  // the password reaches past the packet
    cases.push_back({"lengths beyond the packet", beyond});
    // By reference, because the reply is read from the case's own packet.
    for (auto& c : cases) {
        RemoteSession s;
        s.level = ca::LEVEL_FULL;  // an earlier login does not survive a failed one
        // The connection ends, but the client still gets a reply with the refused status first.
        EXPECT_EQ(HandleWSRequest(c.packet, s, backend_), HANDLE_CLOSE) << c.what;
        EXPECT_EQ(GetU16(c.packet, 6), ca::RS_REFUSED) << c.what;
        EXPECT_FALSE(s.level) << c.what;
    }
}

// The name is reported as the client wrote it, "Admin" and not the table's "admin", and it ends at
// its first zero byte. When the lengths are wrong no name can be cut out, so an empty one is
// reported.
TEST_F(HandlerTest, EveryRefusedLoginIsReportedWithTheNameAsSentAndWhy) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        std::string user;  // as reported
        LoginOutcome why;
    };
    // The explicit length 5 keeps the zero byte inside "ro\0ot"; without it the string would end
    // at "ro" and the case would test nothing.
    std::vector<Case> cases = {
        {"wrong password", Open("Admin", "secreT!"), "Admin", LoginOutcome::WrongPassword},
        {"unknown user", Open("root", "Secret"), "root", LoginOutcome::UnknownUser},
        {"scramble kind 3", Open("admin", "Secret", 3), "admin", LoginOutcome::BadScramble},
        {"name up to its zero byte", Open(std::string("ro\0ot", 5), "Secret"), "ro", LoginOutcome::UnknownUser},
    };
    auto beyond = Open("admin", "Secret");
    beyond[17] = 60;
    cases.push_back({"lengths beyond the packet: no name", beyond, "", LoginOutcome::Malformed});
    for (auto& c : cases) {
        RemoteSession s;
        // The list is emptied for each case, so a size of one means this packet was reported
        // exactly once.
        backend_.refusals.clear();
        EXPECT_EQ(HandleWSRequest(c.packet, s, backend_), HANDLE_CLOSE) << c.what;
        ASSERT_EQ(backend_.refusals.size(), 1u) << c.what;
        EXPECT_EQ(backend_.refusals[0].first, c.user) << c.what;
        EXPECT_EQ(backend_.refusals[0].second, c.why) << c.what;
    }
    backend_.refusals.clear();
    Login("admin", "Secret");
    EXPECT_TRUE(backend_.refusals.empty()) << "an accepted login is not reported";
}

// The table also fixes the order of the checks. An unknown type is answered as unknown even before
// a login, so the type is looked at first. A close with the wrong session word gets the
// wrong-session status and still ends the connection.
TEST_F(HandlerTest, StatusesOfMalformedAndUnauthorisedPackets) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool loggedIn;
        uint16_t status;
        int result;
    };
    // Takes the packet by value, so the shared `request` below stays unchanged for the other
    // cases.
    auto withMagic = [](std::vector<uint8_t> p, uint16_t m) {
        PutU16(p, 2, m);
        return p;
    };
    // Starts from a valid count packet, so the type word is the only thing that can be objected
    // to.
    auto ofType = [](uint16_t t) {
        auto p = ca::BuildSessionPacket(ca::RF_NODECNT, kWord);
        PutU16(p, 4, t);
        return p;
    };
    // 61 bytes: the 56-byte header, the one trailing byte and 4 spare ones. The data length at
    // offset 44 stays 0, so the request has no data block.
    std::vector<uint8_t> request(57 + 4, 0);
    PutU16(request, 0, static_cast<uint16_t>(request.size()));
    PutU16(request, 2, ca::REMOTE_MAGIC);
    PutU16(request, 4, ca::RF_REQUEST);
    PutU16(request, 12, kWord);
    PutU16(request, 32, ca::REQ_DRIVER_VERSION);
    std::vector<Case> cases = {
        {"wrong magic", withMagic(ca::BuildSessionPacket(ca::RF_NODECNT, kWord), 0x1234), true, ca::RS_BAD_PACKET,
         HANDLE_KEEP},
        {"type 4", ofType(4), true, ca::RS_UNKNOWN_REQUEST, HANDLE_KEEP},
        {"type 5", ofType(5), true, ca::RS_UNKNOWN_REQUEST, HANDLE_KEEP},
        {"type 0xFFFF", ofType(0xFFFF), false, ca::RS_UNKNOWN_REQUEST, HANDLE_KEEP},
        {"request before login", request, false, ca::RS_REFUSED, HANDLE_KEEP},
        {"count before login", ca::BuildSessionPacket(ca::RF_NODECNT, kWord), false, ca::RS_REFUSED, HANDLE_KEEP},
        {"server before login", ca::BuildSessionPacket(ca::RF_SERVER, kWord), false, ca::RS_REFUSED, HANDLE_KEEP},
        {"lock before login", ca::BuildLockPacket(kWord, 0, 1, 0), false, ca::RS_REFUSED, HANDLE_KEEP},
        {"wrong session word", ca::BuildSessionPacket(ca::RF_NODECNT, kWord + 1), true, ca::RS_WRONG_SESSION,
         HANDLE_KEEP},
        {"request, wrong word", withMagic(request, ca::REMOTE_MAGIC), true, ca::RS_DONE, HANDLE_KEEP},
        {"close, wrong word", ca::BuildSessionPacket(ca::RF_CLOSE, 1), true, ca::RS_WRONG_SESSION, HANDLE_CLOSE},
        {"close", ca::BuildSessionPacket(ca::RF_CLOSE, kWord), true, ca::RS_DONE, HANDLE_CLOSE},
        {"lock, controller 8 of 1", ca::BuildLockPacket(kWord, 8, 1, 0), true, ca::RS_WRONG_SESSION, HANDLE_KEEP},
        {"lock, controller 1 of 1", ca::BuildLockPacket(kWord, 1, 1, 0), true, ca::RS_WRONG_SESSION, HANDLE_KEEP},
    };
    // Entry 9 is "request, wrong word", which stands in the table with the right word and RS_DONE
    // until these lines change it to 0x2D and the wrong-session status. A case added above it
    // shifts the index, and another case would be altered.
    PutU16(cases[9].packet, 12, kWord + 3);
    cases[9].status = ca::RS_WRONG_SESSION;
    for (auto& c : cases) {
        RemoteSession s;
        s.sessionWord = kWord;
        if (c.loggedIn) s.level = ca::LEVEL_FULL;
        // The backend keeps its record across all cases, so each case compares with the count
        // before it.
        const size_t calls = backend_.seen.size();
        EXPECT_EQ(HandleWSRequest(c.packet, s, backend_), c.result) << c.what;
        EXPECT_EQ(GetU16(c.packet, 6), c.status) << c.what;
        // This holds for the accepted close too: the handler answers it without the backend.
        EXPECT_EQ(backend_.seen.size(), calls) << c.what << ": nothing may run";
    }
}

// An RF_REQUEST packet of a firmware request, service 5, with `block` as its data block.
std::vector<uint8_t> FirmwarePacket(uint32_t subOpcode, std::vector<uint8_t> block, uint8_t accessByte,
                                    uint16_t service = ca::SVC_FIRMWARE_REQUEST,
                                    uint8_t requestClass = ca::CLASS_FIRMWARE) {
    // The body names controller 0 and the block's length. The service set next decides which of
    // its other fields count.
    ca::FirmwareRequest body =
        ca::FirmwareRequest::ForFirmware(0, static_cast<uint16_t>(block.size()), subOpcode, ca::ADDRESS_CONTROLLER);
    body.SetService(service);
    // The block services give their size as a count of 512-byte blocks at body offset 16, so a
    // 512-byte block gives 1. The raw command has its length in bytes at offset 28 instead, and
    // its 16 bytes give a count of 0.
    if (service != ca::SVC_FIRMWARE_REQUEST) {
        PutU32(body.Span(), 16, static_cast<uint32_t>(block.size() / 512));
        if (requestClass == ca::CLASS_RAW_COMMAND) PutU32(body.Span(), 28, static_cast<uint32_t>(block.size()));
    }
    ca::RequestRecord r = ca::FirmwareRecord(requestClass, accessByte, body.Span(), block);
    std::vector<uint8_t> p;
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(ca::BuildRequestPacket(kWord, 0, r, p), ca::RESULT_OK);
    return p;
}

std::vector<uint8_t> CommandPacket(uint16_t command, uint8_t requestClass, size_t dataLength, uint8_t accessByte) {
    // The record only points at this vector, so the packet has to be complete before the function
    // returns.
    std::vector<uint8_t> data(dataLength, 0);
    ca::RequestRecord r;
    r.command = command;
    r.access = accessByte;
    r.requestClass = requestClass;
    r.dataLength = static_cast<uint16_t>(dataLength);
    r.data = data;
    std::vector<uint8_t> p;
    if (ca::BuildRequestPacket(kWord, 0, r, p) != ca::RESULT_OK) {
        // Commands the client does not carry (the lock) packed by hand.
        p.assign(57 + dataLength, 0);
        // Only the header needs encoding: the data block is all zeros, and so is the freshly
        // assigned packet.
        ca::RemoteHeader h;
        h.length = static_cast<uint16_t>(p.size());
        h.type = ca::RF_REQUEST;
        h.session = kWord;
        h.access = accessByte;
        h.record = ca::ToWire(r);
        ca::EncodeRemoteHeader(h, std::span<uint8_t>(p).first<56>());
    }
    return p;
}

std::vector<uint8_t> U32Block(uint32_t v) {
    std::vector<uint8_t> b(4);
    PutU32(b, 0, v);
    return b;
}

// Byte 8 tells a read (0) from a set. A block of 8 bytes ends just before it, so the short-block
// case cannot show that it is a read and must be refused to a read-only session.
std::vector<uint8_t> OptionBlock(uint8_t set) {
    std::vector<uint8_t> b(10, 0);
    b[8] = set;
    return b;
}

// The rule works by permission: what is not known to be a read is refused, as the unknown
// sub-opcode 0x999 and the unused event mode 3 show. For some requests the sub-opcode is not
// enough and the data decides: 0x6E by its set byte, 0x1000000A by its value, where 0xFFFFFFFF
// reads and 1 switches on.
TEST_F(HandlerTest, TheServerDecidesWhichRequestsAReadOnlySessionMayRun) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        bool read;
    };
    // The access byte the client sends is the opposite of the truth in every case.
    std::vector<Case> cases = {
        {"controller info", FirmwarePacket(0x28, std::vector<uint8_t>(84), 0), true},
        {"host drive list", FirmwarePacket(0x10010001, std::vector<uint8_t>(200), 0), true},
        {"array progress", FirmwarePacket(0x1000001A, std::vector<uint8_t>(4), 0), true},
        {"option read", FirmwarePacket(0x6E, OptionBlock(0), 0), true},
        {"hot fix access read", FirmwarePacket(0x1000000A, U32Block(0xFFFFFFFF), 0), true},
        {"block read", FirmwarePacket(0, std::vector<uint8_t>(512), 0, ca::SVC_READ_BLOCKS), true},
        {"driver version", CommandPacket(ca::REQ_DRIVER_VERSION, 0, 0, 0), true},
        {"event read, the consoles' mode", CommandPacket(ca::REQ_READ_EVENT, 0, 294, 0), true},
        {"firmware download 0x40", FirmwarePacket(0x40, std::vector<uint8_t>(100), 1), false},
        {"firmware download 0x4C", FirmwarePacket(0x4C, std::vector<uint8_t>(44), 1), false},
        {"flash access 0x47", FirmwarePacket(0x47, std::vector<uint8_t>(44), 1), false},
        {"flash state 0x44, which opens flash access", FirmwarePacket(0x44, std::vector<uint8_t>(4), 1), false},
        {"option set", FirmwarePacket(0x6E, OptionBlock(1), 1), false},
        {"option, short block", FirmwarePacket(0x6E, std::vector<uint8_t>(8), 1), false},
        {"FC port request", FirmwarePacket(0x20000082, std::vector<uint8_t>(32), 1), false},
        {"channel rescan", FirmwarePacket(0x74, std::vector<uint8_t>(4), 1), false},
        {"id rescan", FirmwarePacket(0x20000014, std::vector<uint8_t>(4), 1), false},
        {"replace drive request", FirmwarePacket(0x20000027, std::vector<uint8_t>(8), 1), false},
        {"hot fix access on", FirmwarePacket(0x1000000A, U32Block(1), 1), false},
        {"host drive list write", FirmwarePacket(0x10010003, std::vector<uint8_t>(200), 1), false},
        {"unknown sub-opcode", FirmwarePacket(0x999, std::vector<uint8_t>(4), 1), false},
        {"block write", FirmwarePacket(0, std::vector<uint8_t>(512), 1, ca::SVC_WRITE_BLOCKS), false},
        {"raw command", FirmwarePacket(0, std::vector<uint8_t>(16), 1, 2, ca::CLASS_RAW_COMMAND), false},
        {"event read, the service's mode", CommandPacket(ca::REQ_READ_EVENT, 1, 294, 1), false},
        {"event read, the trap poll's mode", CommandPacket(ca::REQ_READ_EVENT, 2, 294, 1), false},
        {"event read, the notifier's mode", CommandPacket(ca::REQ_READ_EVENT, 4, 294, 1), false},
        {"event read, a mode no program uses", CommandPacket(ca::REQ_READ_EVENT, 3, 294, 1), false},
        {"event buffer clear", CommandPacket(ca::REQ_READ_EVENT, 254, 294, 1), false},
        {"lock inside RF_REQUEST", CommandPacket(ca::REQ_LOCK, 1, 0, 1), false},
        {"suspend drives", CommandPacket(ca::REQ_SUSPEND_DRIVES, 1, 2, 1), false},
        {"configuration changed", CommandPacket(ca::REQ_CONFIG_CHANGED, 9, 0, 1), false},
    };
    // Each packet also runs at full level, where it must succeed. This proves that a refusal at
    // read-only level comes from the level and not from a badly built packet.
    for (uint16_t level : {ca::LEVEL_READ_ONLY, ca::LEVEL_FULL}) {
        // A copy is needed here, since the handler overwrites the packet and the second level must
        // start from the request again.
        for (auto c : cases) {
            RemoteSession s;
            s.sessionWord = kWord;
            s.level = level;
            const size_t calls = backend_.seen.size();
            // A refused request keeps the connection open, unlike a refused login.
            ASSERT_EQ(HandleWSRequest(c.packet, s, backend_), HANDLE_KEEP) << c.what;
            const bool allowed = level == ca::LEVEL_FULL || c.read;
            EXPECT_EQ(GetU16(c.packet, 6), allowed ? ca::RS_DONE : ca::RS_REFUSED) << c.what << " at level " << level;
            // The status alone is not enough: a refused request must not have reached the backend
            // either.
            EXPECT_EQ(backend_.seen.size(), calls + (allowed ? 1 : 0)) << c.what;
        }
    }
}

TEST_F(HandlerTest, RequestRunsOnThePacketAndTheReplyKeepsTheClientsPointerWords) {
    session_.level = ca::LEVEL_FULL;
    // The packet is 205 bytes: the header up to 56, the 64-byte body up to 120, the 84-byte block
    // up to 204 and the trailing byte. The offsets checked below follow from these sizes.
    auto p = FirmwarePacket(0x28, std::vector<uint8_t>(84), 1);
    PutU32(p, 48, 0xDEADBEEF);  // the client's data pointer
    PutU32(p, 76, 0x01020304);  // the client's block-1 pointer
    backend_.answer = 0x0100FFFA;
    // The lambda compares with the addresses of `p` itself, so it fails if the handler works on a
    // copy of the packet.
    backend_.onRequest = [&](ca::RequestRecord& r) {
        // Every span lies inside the packet, at the place the request gives it.
        EXPECT_EQ(r.data.data(), p.data() + 56);
        EXPECT_EQ(r.data.size(), 64u);
        EXPECT_EQ(r.block1.data(), p.data() + 120);
        EXPECT_EQ(r.block1.size(), 84u);
        EXPECT_TRUE(r.block2.empty());
        std::fill(r.block1.begin(), r.block1.end(), uint8_t{0x5A});
        r.parameter = 0x77;
    };
    ASSERT_EQ(Handle(p), HANDLE_KEEP);
    EXPECT_EQ(GetU16(p, 6), ca::RS_DONE);
    // The backend's result goes to offset 8, apart from the status at 6, so a request can be done
    // and still carry a controller error.
    EXPECT_EQ(GetU32(p, 8), 0x0100FFFAu);
    EXPECT_EQ(GetU32(p, 36), 0x77u);
    // These words mean something only in the client's memory. The client must find its own values
    // again, whatever was in their place while the request ran.
    EXPECT_EQ(GetU32(p, 48), 0xDEADBEEFu);
    EXPECT_EQ(GetU32(p, 76), 0x01020304u);
    EXPECT_EQ(p[120], 0x5A);
    // Offset 203 is the block's last byte, so this and the next check show that the fill reached
    // the end and went no further.
    EXPECT_EQ(p[203], 0x5A);
    EXPECT_EQ(p[204], 0);  // the trailing byte
}

TEST_F(HandlerTest, DataOutsideThePacketIsABadPacket) {
    session_.level = ca::LEVEL_FULL;
    // The block starts at 120 in a packet of 204 bytes, so a length of 86 would end at 206. In the
    // last case 0x00800000 blocks of 512 bytes make exactly 2^32, which is 0 in 32 bits and would
    // pass a check done in that width.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
    } cases[] = {
        {"data length past the end", [](auto& p) { PutU16(p, 44, 0xFFFF); }},
        {"body length below 64", [](auto& p) { PutU16(p, 44, 63); }},
        {"block length past the end", [](auto& p) { PutU16(p, 56 + 10, 85 + 1); }},
        {"block count that wraps", [](auto& p) { PutU16(p, 56 + 8, 1), PutU32(p, 56 + 16, 0x00800000); }},
    };
    for (const auto& c : cases) {
        auto p = FirmwarePacket(0x28, std::vector<uint8_t>(84), 0);
        p.pop_back();  // even the trailing byte is not needed, but no byte more
        // The length word must agree with the shortened buffer, so that the edit is the only thing
        // wrong.
        PutU16(p, 0, static_cast<uint16_t>(p.size()));
        c.edit(p);
        const size_t calls = backend_.seen.size();
        ASSERT_EQ(Handle(p), HANDLE_KEEP) << c.what;
        EXPECT_EQ(GetU16(p, 6), ca::RS_BAD_PACKET) << c.what;
        EXPECT_EQ(backend_.seen.size(), calls) << c.what;
    }
}

// A raw command (class 3) with a 16-byte block 1 and an 8-byte block 2, as the client packs it.
std::vector<uint8_t> RawCommandPacket() {
    // The packet is 56 + 64 + 16 + 8 + 1 = 145 bytes, with block 1 at 120 and block 2 at 136.
    ca::FirmwareRequest body;
    body.SetService(2);
    body.SetBlock1Length(16);
    body.SetBlock2Length(8);
    std::vector<uint8_t> block1(16), block2(8);
    ca::RequestRecord r = ca::FirmwareRecord(ca::CLASS_RAW_COMMAND, 0, body.Span(), block1);
    // FirmwareRecord takes only one block, so the second is attached by hand, and this must come
    // before the packet is built.
    r.block2 = block2;
    std::vector<uint8_t> p;
    EXPECT_EQ(ca::BuildRequestPacket(kWord, 0, r, p), ca::RESULT_OK);
    return p;
}

// The header repeats facts about the body, and the handler may not rely on them unchecked. Word 26
// is the size of block 1 and so places block 2. Words 28 and 30 are the packet offsets of the
// body's two block pointer fields, each four bytes long.
TEST_F(HandlerTest, TheBlockWordsOfTheHeaderAreChecked) {
    session_.level = ca::LEVEL_FULL;
    struct Case {
        const char* what;
        bool raw;     // the raw command, else the controller information read
        // With word 26 at 17, block 2 lies at 120 + 17 = 137 and ends at 145, the packet's end;
        // with 30 it would end at 158. A pointer field at 116 ends at 120 with the body, while one
        // at 118 would run into the block.
        size_t word;  // 26, 28 or 30
        uint16_t value;
        uint16_t status;
        ptrdiff_t block2At;  // where the request's block 2 lies, -1 none
    };
    // The information read's body lies at 56 to 120; the raw command's packet is 145 bytes.
    const Case cases[] = {
        {"information read as packed", false, 28, 76, ca::RS_DONE, -1},
        {"block-1 field at the body's first byte", false, 28, 56, ca::RS_DONE, -1},
        {"block-1 field at the body's last whole field", false, 28, 116, ca::RS_DONE, -1},
        {"block-1 field across the body's end (118)", false, 28, 118, ca::RS_BAD_PACKET, -1},
        {"block-1 field in the header (40)", false, 28, 40, ca::RS_BAD_PACKET, -1},
        {"block-1 field past the body (200)", false, 28, 200, ca::RS_BAD_PACKET, -1},
        {"block-2 field past the body (200)", false, 30, 200, ca::RS_BAD_PACKET, -1},
        {"raw command as packed", true, 26, 16, ca::RS_DONE, 136},
        {"word 26 places block 2 at the packet's last bytes", true, 26, 17, ca::RS_DONE, 137},
        {"word 26 moves block 2 out of the packet", true, 26, 30, ca::RS_BAD_PACKET, -1},
        {"word 26 of 0xFFFF", true, 26, 0xFFFF, ca::RS_BAD_PACKET, -1},
        {"raw command, block-2 field across the body's end", true, 30, 118, ca::RS_BAD_PACKET, -1},
    };
    for (const auto& c : cases) {
        auto p = c.raw ? RawCommandPacket() : FirmwarePacket(0x28, std::vector<uint8_t>(84), 1);
        if (c.raw) {
            // The offsets 136 and 137 in the table hold only for this size.
            ASSERT_EQ(p.size(), 145u);
        }
        PutU16(p, c.word, c.value);
        const size_t calls = backend_.seen.size();
        ASSERT_EQ(Handle(p), HANDLE_KEEP) << c.what;
        EXPECT_EQ(GetU16(p, 6), c.status) << c.what;
        const bool ran = c.status == ca::RS_DONE;
        // ASSERT, because the lines below take the last record as this case's own.
        ASSERT_EQ(backend_.seen.size(), calls + (ran ? 1 : 0)) << c.what << ": runs only when sound";
        if (ran && c.block2At >= 0) {
            ASSERT_EQ(backend_.seen.back().record.block2.size(), 8u) << c.what;
            EXPECT_EQ(backend_.seen.back().record.block2.data(), p.data() + c.block2At) << c.what;
        }
    }
}

TEST_F(HandlerTest, LockCountAndServerName) {
    Login("admin", "secret");
    // Controller numbers start at 0, so number 1 is valid only with two controllers; with one it
    // gets the wrong-session status.
    backend_.count = 2;
    auto lock = ca::BuildLockPacket(kWord, 1, 0x82, 0x00050003);
    ASSERT_EQ(Handle(lock), HANDLE_KEEP);
    EXPECT_EQ(GetU16(lock, 6), ca::RS_DONE);
    // The lock has its own packet type but reaches the backend as an ordinary request record, with
    // the class and the whole 32-bit parameter unchanged.
    ASSERT_EQ(backend_.seen.size(), 1u);
    EXPECT_EQ(backend_.seen[0].controller, 1);
    EXPECT_EQ(backend_.seen[0].record.command, ca::REQ_LOCK);
    EXPECT_EQ(backend_.seen[0].record.requestClass, 0x82);
    EXPECT_EQ(backend_.seen[0].record.parameter, 0x00050003u);  // both halves

    auto count = ca::BuildSessionPacket(ca::RF_NODECNT, kWord);
    ASSERT_EQ(Handle(count), HANDLE_KEEP);
    EXPECT_EQ(count[14], 2);
    auto server = ca::BuildSessionPacket(ca::RF_SERVER, kWord);
    ASSERT_EQ(Handle(server), HANDLE_KEEP);
    EXPECT_EQ(server[14], 2);
    EXPECT_EQ(server[15], 3);
    // The length 8 includes the closing zero, so the test also shows that the name is terminated
    // in the reply.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&server[16]), 8), std::string("dolvane\0", 8));

    RemoteSession viewer;
    viewer.sessionWord = kWord;
    viewer.level = ca::LEVEL_READ_ONLY;
    // Controller 0 exists and the session word is right, so only the read-only level can be the
    // reason for the refusal.
    auto refused = ca::BuildLockPacket(kWord, 0, 1, 0);
    ASSERT_EQ(HandleWSRequest(refused, viewer, backend_), HANDLE_KEEP);
    EXPECT_EQ(GetU16(refused, 6), ca::RS_REFUSED);
}

TEST_F(HandlerTest, AStoppingServiceEndsTheSessionWithoutAReply) {
    Login("admin", "Secret");
    backend_.serving = false;
    auto p = ca::BuildSessionPacket(ca::RF_NODECNT, kWord);
    // The copy shows that the packet is left untouched, so no half-written reply can be sent by
    // mistake.
    const auto before = p;
    EXPECT_EQ(Handle(p), HANDLE_SILENT);
    EXPECT_EQ(p, before);
}

}  // namespace
}  // namespace dolvane
