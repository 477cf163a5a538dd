// The sockets transport against a server of the tests' own: host lookup, the login packet,
// packing and unpacking of requests, the result mapping, and replies that must not be
// trusted (short, long, wrong magic, cut off).

#include "access/socket_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/login_scramble.h"
#include "access/remote_packet.h"
#include "access/transport_table.h"
#include "access/winsock_errors.h"
#include "fake_remote_server.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"

namespace ctrlaccess {
namespace {

using testing::FakeRemoteServer;

// Each test gets a running server, a hosts file that leads the name "fake" to it, and a started
// transport. The tests then enumerate, open and send requests, and compare both the bytes the
// server received and the buffers the caller gets back.
class SocketTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server_.Port(), 0);
        // The port differs from run to run, so it has to reach the transport through the hosts
        // file. HostLookup rewrites the file after the start and expects the new names to be
        // found.
        WriteHosts("127.0.0.1:" + std::to_string(server_.Port()) + " fake fake.example\n");
        ASSERT_EQ(SocketTransportEntry(TRANSPORT_START, nullptr), RESULT_OK);
    }
    void TearDown() override { (void)SocketTransportEntry(TRANSPORT_STOP, nullptr); }

    void WriteHosts(const std::string& text) {
        ASSERT_TRUE(platform::machine::WriteFileAtomic(platform::machine::MachinePath("hosts"), text));
    }
    // One enumerate of `name`: the result, the count and the entry.
    ResultCode Enumerate(const std::string& name, uint32_t& count, SystemEntry& entry) {
        // The count goes in as the room in the array and comes out as the number found. Entry 0
        // carries the wanted name in and the answer out, so the entry means something only when
        // the count is not 0.
        std::vector<SystemEntry> entries(4);
        entries[0].SetName(name);
        count = 4;
        const ResultCode rc = SocketEnumerateSystems(entries, count);
        entry = entries[0];
        return rc;
    }
    // An open succeeds only for a system already enumerated, so the lookup comes first. The handle
    // is dropped because the tests use 0, the handle a successful open gives.
    ResultCode Login(const std::string& user = "admin", const std::string& password = "Secret") {
        uint32_t count = 0;
        SystemEntry entry;
        EXPECT_EQ(Enumerate("fake", count, entry), RESULT_OK);
        uint8_t access = OPEN_ACCESS_ANY;
        SystemHandle handle = NO_SYSTEM;
        return SocketOpen("fake", access, handle, user, password);
    }
    // A class 9 firmware read of `length` bytes whose body's pointer field holds a value
    // of the caller's own.
    struct FirmwareRead {
        // The record refers to the body and the block, so it is declared after both: members are
        // built in declaration order. A copy of this struct would have a record that still refers
        // to the original's buffers.
        FirmwareRequest body;
        std::vector<uint8_t> block;
        RequestRecord record;
        explicit FirmwareRead(uint16_t length)
            : body(FirmwareRequest::ForFirmware(0, length, 0x28, 0xFFFF)),
              block(length, 0x11),
              record(FirmwareRecord(ACCESS_READ, body, block)) {
            // Two marker values. The transport needs the pointer field for a packet offset on the
            // wire, and the caller must still find its own value there afterwards; 0x5555 shows
            // whether the record's parameter was written.
            PutU32(body.Span(), 20, 0xCAFEF00D);
            record.parameter = 0x5555;
        }
    };

    platform::machine::ScopedMachineRoot root_;
    FakeRemoteServer server_;
};

TEST_F(SocketTransportTest, HostLookup) {
    // The longest name an entry holds; longer names are cut to it before the lookup.
    const std::string longest(SYSTEM_ENTRY_NAME_SIZE - 1, 'h');
    // The second line gives the cut name an address and port of its own, so the row with the
    // overlong name can succeed only by way of the cut name.
    WriteHosts("127.0.0.1:" + std::to_string(server_.Port()) + " fake fake.example\n127.0.0.7:4000 " + longest + "\n");
    struct Case {
        std::string name;
        uint32_t count;
        uint32_t address;
        uint16_t port;
        std::string known;  // the name the known system keeps
    };
    const Case cases[] = {
        {"fake", 1, 0x7F000001, server_.Port(), "fake"},
        {"FAKE.Example", 1, 0x7F000001, server_.Port(), "FAKE.Example"},
        {"127.0.0.1", 1, 0x7F000001, server_.Port(), "127.0.0.1"},     // reverse: the machine's file
        {"127.93.4.5", 1, 0x7F5D0405, REMOTE_TCP_PORT, "127.93.4.5"},  // no reverse lookup: the address itself
        {"localhost", 1, 0x7F000001, REMOTE_TCP_PORT, "localhost"},    // the system's resolver
        {longest + "-tail-beyond-the-room", 1, 0x7F000007, 4000, longest},
        {"nosuchhost.invalid", 0, 0, 0, ""},
        {"999.1.2.3", 0, 0, 0, ""},
        {"-dash", 0, 0, 0, ""},
        {"", 0, 0, 0, ""},  // discovery: no file server on this machine's IPX segment
    };
    for (const Case& c : cases) {
        // Known systems pile up over the rows, so each row is measured against the size before it.
        // The first three rows reach the same address, yet each adds an entry under the name it
        // was asked for.
        const size_t before = KnownSystems().size();
        uint32_t count = 0;
        SystemEntry entry;
        ASSERT_EQ(Enumerate(c.name, count, entry), RESULT_OK) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        const auto known = KnownSystems();
        ASSERT_EQ(known.size(), before + c.count) << c.name;
        // With nothing found, the last known system belongs to an earlier row and must not be
        // compared.
        if (c.count == 0) continue;
        EXPECT_EQ(entry.localFlag, 0) << c.name;
        EXPECT_EQ(entry.answeredFlag, 1) << c.name;
        EXPECT_EQ(entry.Name(), c.known) << c.name;
        EXPECT_EQ(known.back().kind, SYSTEM_KIND_TCP);
        EXPECT_EQ(known.back().Name(), c.known) << c.name;
        EXPECT_EQ(TcpAddressOf(known.back().address), c.address) << c.name;
        EXPECT_EQ(TcpPortOf(known.back().address), c.port) << c.name;
        EXPECT_EQ(GetU16(known.back().address, 0), ADDRESS_FAMILY_INET);
    }
    uint8_t access = OPEN_ACCESS_ANY;
    SystemHandle handle = NO_SYSTEM;
    EXPECT_EQ(SocketOpen(std::string(300, 'h'), access, handle, "", ""), 0x80000001u)
        << "a name beyond the room is cut, never copied whole";
    // "fake" would be found if there were room, so a count that stays 0 comes from the missing
    // room and not from a failed lookup.
    uint32_t none = 0;
    std::vector<SystemEntry> entries(1);
    entries[0].SetName("fake");
    EXPECT_EQ(SocketEnumerateSystems(entries, none), RESULT_OK);
    EXPECT_EQ(none, 0u) << "room for none: nothing looked up";
}

// 5678 is 0x162E, stored little-endian as the bytes 2E 16. Network order reads those bytes as
// 0x2E16, which is 11798. Converting the word to network order first would put 5678 on the wire.
TEST_F(SocketTransportTest, TheDefaultPortWordIsPort11798OnTheWire) {
    const SocketAddress a = TcpSocketAddress(0x7F000002, REMOTE_TCP_PORT);
    // The port word 5678 stored little-endian, unconverted, is what the wire carries.
    EXPECT_EQ(GetU16(a, 2), REMOTE_PORT_WORD);
}

TEST_F(SocketTransportTest, OpenNeedsAnEnumeratedSystemAndSendsTheScrambledLogin) {
    uint8_t access = OPEN_ACCESS_ANY;
    // Starts at a value that is not NO_SYSTEM, so the failed open below has to overwrite it.
    SystemHandle handle = 5;
    EXPECT_EQ(SocketOpen("fake", access, handle, "admin", "Secret"), 0x80000001u);
    EXPECT_EQ(handle, NO_SYSTEM);
    EXPECT_EQ(server_.Connections(), 0);

    uint32_t count = 0;
    SystemEntry entry;
    ASSERT_EQ(Enumerate("fake", count, entry), RESULT_OK);
    ASSERT_EQ(SocketOpen("FAKE", access, handle, "admin", "Secret"), RESULT_OK) << "names match in any case";
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(access, 0) << "the granted level";
    EXPECT_TRUE(SocketConnected());
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<uint8_t>& p = requests[0];
    // 56 header bytes, the name at 56, the password at 61 and one closing zero byte at 67: 68 in
    // all. Bytes 16 and 17 hold the two lengths, which is how the receiver can tell where the name
    // ends and the password begins.
    ASSERT_EQ(p.size(), 57u + 5 + 6);
    EXPECT_EQ(GetU16(p, 0), p.size());
    EXPECT_EQ(GetU16(p, 2), REMOTE_MAGIC);
    EXPECT_EQ(GetU16(p, 4), RF_OPEN);
    EXPECT_EQ(GetU16(p, 12), 0xFFFF) << "access 255 asks for any level";
    EXPECT_EQ(p[16], 5);
    EXPECT_EQ(p[17], 6);
    EXPECT_EQ(p[18], SCRAMBLE_RANMAR);
    EXPECT_EQ(p[24], 0x20);
    EXPECT_EQ(std::string(p.begin() + 56, p.begin() + 61), "admin");
    std::vector<uint8_t> password(p.begin() + 61, p.begin() + 67);
    EXPECT_NE(std::string(password.begin(), password.end()), "Secret") << "never sent in the clear";
    // The packet carries the scramble's kind at 18 and its key word at 14. Running the same
    // scramble again with that word restores the text, so one function serves both directions.
    ASSERT_TRUE(ApplyScramble(SCRAMBLE_RANMAR, GetU16(p, 14), password));
    EXPECT_EQ(std::string(password.begin(), password.end()), "Secret");
    EXPECT_EQ(p.back(), 0);

    // Without a password the login is plain and empty.
    (void)SocketClose(0);  // only a fresh login matters here
    // The system stays known after the close, so no second enumerate is needed. The access
    // variable now holds the level granted by the first open.
    ASSERT_EQ(SocketOpen("fake", access, handle, "guest", ""), RESULT_OK);
    const auto plain = server_.Requests().back();
    EXPECT_EQ(plain.size(), 57u + 5);
    EXPECT_EQ(plain[17], 0);
    EXPECT_EQ(plain[18], SCRAMBLE_PLAIN);
}

TEST_F(SocketTransportTest, ARefusedLoginLeavesNoConnection) {
    // The server echoes the login with a refusal in the status word at offset 6, then closes. The
    // transport turns that status into a result with 0x20000000 as its layer.
    server_.SetHandler([](const std::vector<uint8_t>& request) {
        FakeRemoteServer::Answer a{request, true};
        PutU16(a.bytes, 6, RS_REFUSED);
        return a;
    });
    uint32_t found = 0;
    SystemEntry entry;
    ASSERT_EQ(Enumerate("fake", found, entry), RESULT_OK);
    uint8_t access = OPEN_ACCESS_ANY;
    // 0 is a handle a successful open can return, so leaving it in place after a failure would
    // look like an open system.
    SystemHandle handle = 0;
    EXPECT_EQ(SocketOpen("fake", access, handle, "admin", "wrong"), 0x20000005u);
    EXPECT_EQ(handle, NO_SYSTEM) << "a failed open leaves no handle";
    EXPECT_FALSE(SocketConnected());
    uint32_t count = 0;
    EXPECT_EQ(SocketControllerCount(0, count), NetworkResult(WSAENOTCONN));
    // The single request is the login itself; the controller count failed locally because there
    // was no connection.
    EXPECT_EQ(server_.RequestCount(), 1u) << "nothing more went out";
}

TEST_F(SocketTransportTest, ControllerCountCloseAndHandles) {
    ASSERT_EQ(Login(), RESULT_OK);
    uint32_t count = 0;
    ASSERT_EQ(SocketControllerCount(7, count), RESULT_OK) << "the handle is not examined";
    EXPECT_EQ(count, 2u);
    const auto nodecnt = server_.Requests().back();
    EXPECT_EQ(GetU16(nodecnt, 4), RF_NODECNT);
    // The word at offset 12 has two uses: in the login it asks for an access level, and in later
    // packets it holds the session word from the login's reply.
    EXPECT_EQ(GetU16(nodecnt, 12), 0x4242) << "the session word of the login";
    EXPECT_EQ(nodecnt.size(), 57u);

    RequestRecord r;
    r.command = REQ_DRIVER_VERSION;
    // A wrong handle is refused for both request and close, and leaves the connection of handle 0
    // as it was. After the real close the same request fails with the network code for "not
    // connected" instead.
    EXPECT_EQ(SocketRequest(1, 0, r), 0x80000001u);
    EXPECT_EQ(SocketClose(1), 0x80000001u);
    EXPECT_TRUE(SocketConnected());
    EXPECT_EQ(SocketClose(0), RESULT_OK);
    EXPECT_FALSE(SocketConnected());
    EXPECT_EQ(GetU16(server_.Requests().back(), 4), RF_CLOSE);
    EXPECT_EQ(SocketClose(0), RESULT_OK) << "closing again sends nothing";
    EXPECT_EQ(GetU16(server_.Requests().back(), 4), RF_CLOSE);
    EXPECT_EQ(SocketRequest(0, 0, r), NetworkResult(WSAENOTCONN));
}

TEST_F(SocketTransportTest, RequestsTheProtocolDoesNotCarrySendNothing) {
    ASSERT_EQ(Login(), RESULT_OK);
    // Taken after the login, so the login packet does not count as traffic of the cases.
    const size_t before = server_.RequestCount();
    struct Case {
        const char* what;
        uint16_t command;
        uint8_t requestClass;
        uint16_t service;
    };
    const Case cases[] = {
        {"driver flag", REQ_DRIVER_FLAG, 0, 0},
        {"driver version text", REQ_DRIVER_VERSION_TEXT, 0, 0},
        {"unknown command", 0x30, 0, 0},
        {"class 9 service 4", REQ_FIRMWARE, CLASS_FIRMWARE, 4},
        {"class 9 service 10", REQ_FIRMWARE, CLASS_FIRMWARE, 10},
        {"class 3 service 1", REQ_FIRMWARE, CLASS_RAW_COMMAND, 1},
        {"class 4", REQ_FIRMWARE, 4, 5},
    };
    for (const Case& c : cases) {
        FirmwareRequest body = FirmwareRequest::ForFirmware(0, 0, 0, 0);
        body.SetService(c.service);
        std::vector<uint8_t> data(64);
        RequestRecord r;
        r.command = c.command;
        r.requestClass = c.requestClass;
        // For a firmware request the service number travels inside the 64-byte body, so the body
        // must be the record's data. The other commands get a plain 24-byte buffer; they are
        // refused for the command alone.
        if (c.command == REQ_FIRMWARE) {
            r.dataLength = FIRMWARE_REQUEST_SIZE;
            r.data = body.Span();
        } else {
            r.dataLength = 24;
            r.data = data;
        }
        EXPECT_EQ(SocketRequest(0, 0, r), 0x80000003u) << c.what;
    }
    // A firmware body shorter than 64 bytes whose service and lengths name a block.
    std::vector<uint8_t> shortBody(12, 0);
    // Twelve bytes are just enough to hold the service at 8 and the length at 10, but the pointer
    // field at 20 lies beyond the end. The transport has to refuse before it touches that field,
    // and does so with a result other than that of an unsupported request.
    PutU16(shortBody, 8, SVC_FIRMWARE_REQUEST);
    PutU16(shortBody, 10, 1);
    std::vector<uint8_t> block(1);
    RequestRecord r;
    r.command = REQ_FIRMWARE;
    r.requestClass = CLASS_FIRMWARE;
    r.dataLength = 12;
    r.data = shortBody;
    r.block1 = block;
    EXPECT_EQ(SocketRequest(0, 0, r), 0x10000001u);
    EXPECT_EQ(server_.RequestCount(), before) << "no traffic";
    EXPECT_TRUE(SocketConnected());
}

TEST_F(SocketTransportTest, PacksRequestsAndCopiesTheAnswersBack) {
    ASSERT_EQ(Login(), RESULT_OK);
    // A direct request: the record and its data block.
    std::vector<uint8_t> os(69, 0);
    RequestRecord r;
    r.command = REQ_OS_INFO;
    r.access = ACCESS_READ;
    r.dataLength = 69;
    r.data = os;
    ASSERT_EQ(SocketRequest(0, 0x103, r), RESULT_OK);
    auto p = server_.Requests().back();
    // Data starts at offset 56 and one byte closes the packet, hence 57 plus the data: 126 bytes
    // here.
    ASSERT_EQ(p.size(), 57u + 69);
    EXPECT_EQ(GetU16(p, 4), RF_REQUEST);
    EXPECT_EQ(GetU16(p, 12), 0x4242);
    EXPECT_EQ(p[14], 0x03) << "the controller number's low byte";
    EXPECT_EQ(p[15], ACCESS_READ);
    EXPECT_EQ(GetU16(p, 32), REQ_OS_INFO);
    EXPECT_EQ(GetU16(p, 44), 69);
    EXPECT_TRUE(std::all_of(os.begin(), os.end(), [](uint8_t b) { return b == 0xA5; })) << "the data came back";

    // A firmware request: the body, then block 1 after it; the pointer field names it.
    FirmwareRead read(84);
    ASSERT_EQ(SocketRequest(0, 0, read.record), RESULT_OK);
    p = server_.Requests().back();
    ASSERT_EQ(p.size(), 57u + 64 + 84);
    EXPECT_EQ(GetU16(p, 26), 84);
    // The word at 28 tells the server where the pointer field lies in the packet: 56 + 20 = 76.
    // The field itself then holds 120, where block 1 begins. The word at 30 does the same for
    // block 2 and is 0 without one.
    EXPECT_EQ(GetU16(p, 28), 56 + 20);
    EXPECT_EQ(GetU16(p, 30), 0);
    EXPECT_EQ(GetU32(p, 56 + 20), 56u + 64) << "the packet offset of block 1";
    EXPECT_TRUE(std::all_of(p.begin() + 120, p.begin() + 204, [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(read.block.begin(), read.block.end(), [](uint8_t b) { return b == 0xA5; }));
    // The offset written for the wire must not leak back: a copy of the whole reply body would
    // replace the caller's value with 120, so this field is left out of the copy or restored.
    EXPECT_EQ(GetU32(read.body.Span(), 20), 0xCAFEF00Du) << "the pointer field keeps the caller's value";
    EXPECT_EQ(read.body.Span()[0], 0xA5) << "the rest of the body came back";

    // A raw command: block 1 (pointer at 24, length at 28), then block 2 (length 52, pointer 56).
    FirmwareRequest raw = FirmwareRequest::ForFirmware(0, 0, 0, 0);
    raw.SetService(2);
    raw.SetBlock1Length(10);
    raw.SetBlock2Length(6);
    // Different markers in the two pointer fields, so that a mix-up of the fields would show as
    // well as a lost value.
    PutU32(raw.Span(), 24, 0x01010101);
    PutU32(raw.Span(), 56, 0x02020202);
    std::vector<uint8_t> b1(10, 1), b2(6, 2);
    RequestRecord rr;
    rr.command = REQ_FIRMWARE;
    rr.requestClass = CLASS_RAW_COMMAND;
    rr.dataLength = FIRMWARE_REQUEST_SIZE;
    rr.data = raw.Span();
    rr.block1 = b1;
    rr.block2 = b2;
    ASSERT_EQ(SocketRequest(0, 0, rr), RESULT_OK);
    p = server_.Requests().back();
    // 137 bytes: block 1 fills 120 to 129, block 2 fills 130 to 135 and the closing byte is 136.
    // The blocks follow each other without padding, so the second one's place depends on the first
    // one's length.
    ASSERT_EQ(p.size(), 57u + 64 + 10 + 6);
    EXPECT_EQ(GetU16(p, 26), 10);
    EXPECT_EQ(GetU16(p, 28), 56 + 24);
    EXPECT_EQ(GetU16(p, 30), 56 + 56);
    EXPECT_EQ(p[120], 1);
    EXPECT_EQ(p[130], 2);
    EXPECT_EQ(GetU32(raw.Span(), 24), 0x01010101u);
    EXPECT_EQ(GetU32(raw.Span(), 56), 0x02020202u);
    EXPECT_EQ(b2[5], 0xA5);

    // A lock: 57 bytes, class and both halves of the parameter.
    RequestRecord lock;
    lock.command = REQ_LOCK;
    lock.requestClass = 0x82;
    // The low half, 5, goes to offset 16 and the high half, 7, to offset 18.
    lock.parameter = 0x00070005;
    ASSERT_EQ(SocketRequest(0, 1, lock), RESULT_OK);
    p = server_.Requests().back();
    ASSERT_EQ(p.size(), 57u);
    EXPECT_EQ(GetU16(p, 4), RF_LOCK);
    EXPECT_EQ(p[14], 1);
    EXPECT_EQ(p[15], 0x82);
    EXPECT_EQ(GetU16(p, 16), 5);
    EXPECT_EQ(GetU16(p, 18), 7);
}

TEST_F(SocketTransportTest, ResultMappingAndUntrustedReplies) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, bool&)> alter;  // the reply, and whether to close after it
        ResultCode expected;
        bool copied;                  // the answer reached the caller's buffers
        bool connected;               // the connection stays
        uint32_t parameter = 0x5555;  // the record's parameter afterwards
    };
    // A status in a well-formed reply is an answer: the data is copied and the connection stays. A
    // broken or cut-off reply gives a network result, leaves the buffers alone and drops the
    // connection. A server's own 0x80000003 comes back as 0x10000003, which keeps it apart from
    // the same failure raised locally. The read's reply is 205 bytes, so its false length words
    // say 195 and 305, and half of it is 102: the header arrives, the block does not.
    const Case cases[] = {
        {"done", [](auto&, bool&) {}, RESULT_OK, true, true},
        {"server status 5", [](auto& r, bool&) { PutU16(r, 6, 5); }, 0x20000005, true, true},
        {"firmware status 7",
         [](auto& r, bool&) {
             PutU32(r, 8, 0x01000007);
             PutU32(r, 36, 0x12345678);
         },
         0x10000007, true, true, 0x12345678},
        {"transport failure on the server", [](auto& r, bool&) { PutU32(r, 8, 0x80000003); }, 0x10000003, true, true},
        {"length word shorter than the request",
         [](auto& r, bool&) { PutU16(r, 0, static_cast<uint16_t>(r.size() - 10)); }, NetworkResult(WSAECONNABORTED),
         false, false},
        {"length word longer than the buffer",
         [](auto& r, bool&) { PutU16(r, 0, static_cast<uint16_t>(r.size() + 100)); }, NetworkResult(WSAECONNABORTED),
         false, false},
        {"wrong magic", [](auto& r, bool&) { PutU16(r, 2, 0x4A56); }, NetworkResult(WSAECONNABORTED), false, false},
        {"closed in the middle of the reply",
         [](auto& r, bool& close) {
             r.resize(r.size() / 2);
             close = true;
         },
         0x40000000u + 10054, false, false},
        {"closed without a reply",
         [](auto& r, bool& close) {
             r.clear();
             close = true;
         },
         0x40000000u + 10054, false, false},
    };
    for (const Case& c : cases) {
        // The plain handler goes in before the close and the login so that both are answered
        // normally. The altering one is installed after them and meets just the firmware read.
        server_.SetHandler(&FakeRemoteServer::Serve);
        (void)SocketClose(0);  // each case logs in afresh
        ASSERT_EQ(Login(), RESULT_OK) << c.what;
        server_.SetHandler([&c](const std::vector<uint8_t>& request) {
            FakeRemoteServer::Answer a = FakeRemoteServer::Serve(request);
            c.alter(a.bytes, a.close);
            return a;
        });
        FirmwareRead read(84);
        EXPECT_EQ(SocketRequest(0, 0, read.record), c.expected) << c.what;
        // Two separate checks, because a block copied in part is neither all 0xA5 nor all 0x11 and
        // so fails one of the comparisons below.
        const bool copied = std::all_of(read.block.begin(), read.block.end(), [](uint8_t b) { return b == 0xA5; });
        const bool untouched = std::all_of(read.block.begin(), read.block.end(), [](uint8_t b) { return b == 0x11; });
        EXPECT_EQ(copied, c.copied) << c.what;
        EXPECT_EQ(untouched, !c.copied) << c.what;
        EXPECT_EQ(read.record.parameter, c.parameter) << c.what;
        EXPECT_EQ(SocketConnected(), c.connected) << c.what;
    }
}

// Replies with random bytes changed in the header and the record copy: whatever they
// claim, a reply reaches only the caller's own buffers, and one the transport rejects
// reaches none of them.
TEST_F(SocketTransportTest, CorruptedRepliesReachOnlyTheCallersBuffers) {
    // A fixed seed makes each run send the same corruptions, so a failing round can be repeated by
    // its number.
    std::mt19937 random(7);
    int rejected = 0;
    for (int round = 0; round < 150; ++round) {
        server_.SetHandler(&FakeRemoteServer::Serve);
        // An accepted reply keeps the connection for the next round; a new login is needed just
        // after a rejected one. It runs under the plain handler set above.
        if (!SocketConnected()) {
            ASSERT_EQ(Login(), RESULT_OK);
        }
        const unsigned seed = random();
        server_.SetHandler([seed](const std::vector<uint8_t>& request) {
            std::mt19937 r(seed);
            FakeRemoteServer::Answer a = FakeRemoteServer::Serve(request);
            // One to six writes at offsets 0 to 59: the 56 header bytes and the first four of the
            // body. The block starts at 120 and is never changed, so an accepted reply must still
            // deliver it as all 0xA5. A write may also hit the same place twice or leave a byte at
            // its old value.
            for (int n = 1 + static_cast<int>(r() % 6); n > 0; --n) a.bytes[r() % 60] = static_cast<uint8_t>(r());
            return a;
        });
        FirmwareRead read(84);
        const ResultCode rc = SocketRequest(0, 0, read.record);
        const bool untouched = std::all_of(read.block.begin(), read.block.end(), [](uint8_t b) { return b == 0x11; });
        // Only a network result counts as a rejection. A corrupted status word gives some other
        // failing result, but the reply behind it is still taken and its data copied.
        if (ResultLayer(rc) == LAYER_NETWORK) {
            ++rejected;
            EXPECT_TRUE(untouched) << round;
            EXPECT_EQ(read.record.parameter, 0x5555u) << round;
            EXPECT_FALSE(SocketConnected()) << round;
        } else {
            EXPECT_TRUE(std::all_of(read.block.begin(), read.block.end(), [](uint8_t b) { return b == 0xA5; }))
                << round;
            EXPECT_EQ(GetU32(read.body.Span(), 20), 0xCAFEF00Du) << round;
        }
    }
    // The two bounds prove that both branches above ran; otherwise the test could pass with one of
    // them never checked.
    EXPECT_GT(rejected, 0);
    EXPECT_LT(rejected, 150) << "changes outside the length and magic words keep the reply";
}

// A stream that records each send and hands out at most `step` bytes per call.
class PieceStream : public NetStream {
public:
    explicit PieceStream(size_t step) : step_(step) {}
    // Takes at most step_ bytes, like a socket with a full buffer, but records the size that was
    // offered. That size shows how the caller cuts its chunks; the bytes taken show what went out.
    NetIo Send(std::span<const uint8_t> bytes) override {
        const size_t n = std::min(bytes.size(), step_);
        sends.push_back(bytes.size());
        wire.insert(wire.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return {n, 0};
    }
    // Plays back what was sent, so the packet is its own reply. readAt never passes the end of
    // wire, which keeps the unsigned subtraction from wrapping; once all is read, 0 bytes mean the
    // end of the stream.
    NetIo Receive(std::span<uint8_t> bytes) override {
        const size_t n = std::min({bytes.size(), step_, wire.size() - readAt});
        if (n == 0) return {0, 0};
        std::copy_n(wire.begin() + static_cast<std::ptrdiff_t>(readAt), n, bytes.begin());
        readAt += n;
        return {n, 0};
    }
    std::vector<size_t> sends;
    std::vector<uint8_t> wire;
    size_t readAt = 0;

private:
    size_t step_;
};

TEST_F(SocketTransportTest, ExchangesInChunksOfAtMost534Bytes) {
    struct Case {
        size_t packet;
        size_t step;
    };
    // 534 and 535 stand on both sides of the chunk limit. Steps of 97 and 1 force partial sends
    // and receives, where the caller has to go on from the first byte not yet taken.
    for (const Case c : {Case{2000, 100000}, Case{534, 100000}, Case{535, 100000}, Case{1500, 97}, Case{57, 1}}) {
        PieceStream stream(c.step);
        std::vector<uint8_t> packet(c.packet);
        for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i * 7);
        // One buffer serves as request and reply. The call also writes the length, the magic word
        // and byte 24 into it: the fill pattern had 24 * 7 = 168 there, and the wire carries 0x20.
        ASSERT_EQ(SendAndReceive(stream, packet), 0) << c.packet;
        EXPECT_TRUE(std::all_of(stream.sends.begin(), stream.sends.end(), [](size_t n) { return n <= 534; }))
            << c.packet;
        EXPECT_EQ(stream.wire.size(), c.packet) << "every byte went out once";
        EXPECT_EQ(GetU16(stream.wire, 0), c.packet);
        EXPECT_EQ(GetU16(stream.wire, 2), REMOTE_MAGIC);
        EXPECT_EQ(stream.wire[24], 0x20);
        EXPECT_EQ(packet, stream.wire) << "the reply was read whole";
        // The count is rounded up: 2000 bytes need (2000 + 533) / 534 = 4 sends, 534 need 1 and
        // 535 need 2. With a smaller step, partial sends add more, so the formula does not hold.
        if (c.step >= 534) {
            EXPECT_EQ(stream.sends.size(), (c.packet + 533) / 534) << c.packet;
        }
    }
    // A stream that ends before the reply is complete.
    class Ending : public PieceStream {
    public:
        Ending() : PieceStream(1000) {}
        NetIo Receive(std::span<uint8_t> bytes) override {
            // The stream ends once 30 or more of the 100 bytes are read. The length word has
            // arrived by then, so the end is recognised as too early and reported as a reset, here
            // as the bare socket code without a layer.
            if (readAt >= 30) return {0, 0};
            return PieceStream::Receive(bytes.first(std::min<size_t>(bytes.size(), 30)));
        }
    } ending;
    std::vector<uint8_t> packet(100);
    EXPECT_EQ(SendAndReceive(ending, packet), WSAECONNRESET);
}

}  // namespace
}  // namespace ctrlaccess
