// The sockets transport over the IPX/SPX stand-in: discovery of the servers a test file
// server's bindery names, with the exact packets; the ping of each server; and a console
// reaching dolvane through the remote-access responder's SPX streams.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "access/ipx_discovery.h"
#include "access/socket_transport.h"
#include "access/transport_table.h"
#include "access/winsock_errors.h"
#include "platform/machine/test_root.h"
#include "tests/e2e/ipx/responders.h"
#include "tests/e2e/sockets/remote_dolvane.h"

namespace {

namespace ca = ctrlaccess;
namespace pn = platform::net;

constexpr uint16_t kSocketsIndex = 1;

std::string Hex(const std::vector<uint8_t>& bytes) { return pn::HexOf(bytes.data(), bytes.size()); }

// Gives each test its own machine directory, with the console and the servers meeting on one
// segment below it. Members are destroyed in reverse order, so the responders stop and join their
// threads before console_ goes; keep console_ declared first.
class IpxDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(console_.Path() / "ipx")
            << "segment = " << (console_.Path() / "segment").string() << "\naddress = 127.0.5.1\n";
        ASSERT_EQ(ca::AccessInit(1), 0);
    }
    void TearDown() override { ca::ResetTransportTable(); }

    pn::IpxSettings Machine(int n) const {
        pn::IpxSettings s;
        s.segment = console_.Path() / "segment";
        s.address = 0x7F000500u | static_cast<uint32_t>(n);  // 127.0.5.n
        s.node = {0, 0, 0x7F, 0, 5, static_cast<uint8_t>(n)};
        return s;
    }
    // The address of Machine(n) as a bindery line writes it: At(2) is 00000001:00007f000502. Both
    // must follow the same scheme, or the pings go to a machine where no responder listens.
    std::string At(int n) const {
        return "00000001:00007f0005" + pn::HexOf(std::vector<uint8_t>{static_cast<uint8_t>(n)}.data(), 1);
    }
    // A failed ASSERT returns from this helper, not from the calling test, which then goes on
    // without a running file server.
    void StartFileServer(const std::string& bindery) {
        std::string error;
        auto b = ipx_test::ParseBindery(bindery, error);
        ASSERT_TRUE(b) << error;
        fileServer_ = std::make_unique<ipx_test::FileServerResponder>(Machine(10), *b);
        ASSERT_EQ(fileServer_->Start(), 0);
    }
    // EXPECT is used because ASSERT cannot return from a function with a result. The reference
    // stays valid when more remotes are added, since the vector holds pointers.
    ipx_test::RemoteAccessResponder& StartRemote(int n, ipx_test::RemoteAccessOptions options = {}) {
        remotes_.push_back(std::make_unique<ipx_test::RemoteAccessResponder>(Machine(n), options));
        EXPECT_EQ(remotes_.back()->Start(), 0);
        return *remotes_.back();
    }
    // The count goes in as the room in the list and comes back as the number found; the list is
    // cut to it so tests can compare sizes.
    std::vector<ca::SystemListEntry> Discover(uint16_t room, ca::ResultCode expected = ca::RESULT_OK) {
        std::vector<ca::SystemListEntry> list(room);
        uint16_t count = room;
        EXPECT_EQ(ca::EnumerateSystems(kSocketsIndex, count, list), expected);
        list.resize(count);
        return list;
    }

    platform::machine::ScopedMachineRoot console_;
    std::unique_ptr<ipx_test::FileServerResponder> fileServer_;
    std::vector<std::unique_ptr<ipx_test::RemoteAccessResponder>> remotes_;
};

// Pins the request builders to exact bytes, independently of the responder, which could otherwise
// share a mistake with the client. The connection 0x0102 has two different halves, so swapping
// them shows: 02 must stand at byte 3 and 01 at byte 5.
TEST(IpxPackets, AreTheProtocolsBytes) {
    ca::BinderyName name{};
    name[0] = 'R', name[1] = 'A', name[2] = 'I', name[3] = 'D';
    EXPECT_EQ(Hex(ca::SapNearestServerQuery()), "00030004");
    EXPECT_EQ(Hex(ca::NcpCreateConnection()), "111100ff01ff00");
    EXPECT_EQ(Hex(ca::NcpScanObject(1, 0x0102, 0xFFFFFFFF)),
              "2222010201011709003"
              "7ffffffff0004012a");
    EXPECT_EQ(Hex(ca::NcpDestroyConnection(7, 0x0102)),
              "555507020101"
              "00");
    const std::vector<uint8_t> read = ca::NcpReadNetAddress(3, 0x0102, name);
    ASSERT_EQ(read.size(), 74u);
    // The first 17 bytes are the 13 before the name and its four letters. The zero padding up to
    // byte 60 is not compared here.
    EXPECT_EQ(Hex(std::vector<uint8_t>(read.begin(), read.begin() + 17)),
              "2222030201011741003d000430"
              "52414944");
    // After the name come segment 1 and the length 0b, which is 11, the number of letters in
    // NET_ADDRESS. That makes 61 + 2 + 11 = 74 bytes.
    EXPECT_EQ(Hex(std::vector<uint8_t>(read.begin() + 61, read.end())),
              "010b" + Hex({'N', 'E', 'T', '_', 'A', 'D', 'D', 'R', 'E', 'S', 'S'}));
    // A name that fills its field has no terminator: it ends with the field.
    ca::BinderyName full;
    full.fill('X');
    EXPECT_EQ(ca::BinderyNameText(full), std::string(48, 'X'));
}

// Five objects give four entries: NOPROPS is dropped for want of an address. GHOST points to
// machine 3, where nothing listens, and stays listed as unanswered, so a silent server is not lost
// from the list.
TEST_F(IpxDiscovery, ListsTheBinderysServersAndWhichOfThemAnswer) {
    const std::string longName(48, 'L');
    StartFileServer("server FS1\nobject RAID1 " + At(2) + "\nobject NOPROPS\nobject GHOST " + At(3) + "\nobject ODD " +
                    At(4) + "\nobject " + longName + " " + At(2) + "\n");
    StartRemote(2);
    ipx_test::RemoteAccessOptions odd;
    // Differs from the default answer in the last byte alone, so ODD shows that the whole answer
    // is compared and not just its beginning.
    odd.discoverAnswer = {'H', 'U', 'U', 'Z', 'W', 'I', 'g', 'n', 'o', 'X'};
    StartRemote(4, odd);

    const auto list = Discover(8);
    ASSERT_EQ(list.size(), 4u);
    struct Expected {
        std::string name;
        uint8_t answered;
    };
    // The long name shares machine 2 with RAID1, so two entries must both count the answer of one
    // responder. Its 48 characters also carry an unterminated name through the real exchange.
    const std::vector<Expected> expected = {{"RAID1", 1}, {"GHOST", 0}, {"ODD", 0}, {longName, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].Name(), expected[i].name);
        EXPECT_EQ(list[i].answeredFlag, expected[i].answered) << expected[i].name;
        EXPECT_EQ(list[i].notLocalFlag, 1);
    }
    const std::vector<std::string> seen = fileServer_->Seen();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "read NOPROPS"), 0) << "an object without properties is not read";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "read RAID1"), 1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "create");
    EXPECT_EQ(seen.back(), "destroy");
    // The known systems keep the bindery's order, so RAID1 is first. Its property carries the NCP
    // socket, yet the stored address must have the ping socket: network and node are taken from
    // the property, the socket is not.
    const auto known = ca::KnownSystems();
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(known[0].kind, ca::SYSTEM_KIND_IPX);
    EXPECT_EQ(known[0].address, ca::IpxSocketAddress({0, 0, 0, 1}, {0, 0, 0x7F, 0, 5, 2}, ca::IPX_PING_SOCKET));
}

// PLAIN takes ID 1 but no room in the list, because it has no address. The log shows it: scan
// 4294967295 (0xFFFFFFFF, the start) finds PLAIN, scan 1 finds A, scan 2 finds B. With two entries
// the list is full, so no scan 3 follows, but the connection must still be destroyed.
TEST_F(IpxDiscovery, RoomForTwoStopsTheScanAtTheSecondServerAndDestroysTheConnection) {
    std::string bindery = "object PLAIN\n";
    for (const char* name : {"A", "B", "C", "D", "E"}) bindery += std::string("object ") + name + " " + At(2) + "\n";
    StartFileServer(bindery);
    StartRemote(2);
    const auto list = Discover(2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name(), "A");
    EXPECT_EQ(list[1].Name(), "B");
    const std::vector<std::string> expected = {"create", "scan 4294967295", "scan 1", "read A",
                                               "scan 2", "read B",          "destroy"};
    EXPECT_EQ(fileServer_->Seen(), expected);
}

// With no file server on the segment the query stays unanswered; Discover expects RESULT_OK, so
// silence counts as an empty network and not as a failure.
TEST_F(IpxDiscovery, NoFileServerFindsNothingWithoutAnError) {
    EXPECT_TRUE(Discover(4).empty());
    EXPECT_TRUE(ca::KnownSystems().empty());
}

// Calls the Answer methods directly, since over the sockets an ignored request would look the same
// as a lost one. Each bad request breaks one check: length, type, the name length byte, or the
// function byte.
TEST_F(IpxDiscovery, TheResponderIgnoresMalformedRequests) {
    StartFileServer("object RAID1 " + At(2) + "\n");
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{0, 3, 0}, std::vector<uint8_t>{0, 2, 0, 4}})
        EXPECT_TRUE(fileServer_->AnswerSap(bad).empty());
    std::vector<uint8_t> shortScan = ca::NcpScanObject(1, 1, 0xFFFFFFFF);
    shortScan.pop_back();
    std::vector<uint8_t> badRead = ca::NcpReadNetAddress(1, 1, {});
    badRead[12] = 47;
    // The last entry has the right type and the full 74 bytes, but its byte 6 is 0x22 where 0x17
    // is required.
    for (const auto& bad : {std::vector<uint8_t>{0x11, 0x11}, shortScan, badRead, std::vector<uint8_t>(74, 0x22)})
        EXPECT_TRUE(fileServer_->AnswerNcp(bad).empty()) << Hex(bad);
    std::string error;
    // In order: no name, too many words, an unknown keyword, a network of seven digits, a wrong
    // separator, and a server line with two names.
    for (const char* bad : {"object", "object A B C D", "thing A", "object A 0000001:00007f000502",
                            "object "
                            "A 00000001-00007f000502",
                            "server A B"})
        EXPECT_FALSE(ipx_test::ParseBindery(bad, error)) << bad;
    EXPECT_FALSE(ipx_test::ParseBindery("object " + std::string(49, 'N'), error));
}

// A file server that answers the SAP query and then each NCP request with the next of its
// scripted datagrams, for answers no sound server gives.
class ScriptedFileServer {
public:
    // The thread starts in the body, after the binds and after all members exist. It is also
    // declared last, because its loop uses the sockets, scripts and counters above it.
    ScriptedFileServer(pn::IpxSettings settings, std::vector<uint8_t> sap, std::vector<std::vector<uint8_t>> ncp)
        : sapSocket_(settings), ncpSocket_(settings), sap_(std::move(sap)), ncp_(std::move(ncp)) {
        EXPECT_EQ(sapSocket_.Bind(ca::IPX_SAP_SOCKET), 0);
        EXPECT_EQ(ncpSocket_.Bind(ca::IPX_NCP_SOCKET), 0);
        thread_ = std::thread([this] { Loop(); });
    }
    // The thread must be joined before the sockets it reads are destroyed. No joinable check is
    // needed, since the constructor starts it even when a bind fails.
    ~ScriptedFileServer() {
        stop_ = true;
        thread_.join();
    }
    int Requests() const { return requests_; }
    uint16_t LastRequestType() const { return lastType_; }

private:
    void Loop() {
        std::vector<uint8_t> buffer(pn::IPX_MAX_DATA);
        while (!stop_) {
            if (auto got = sapSocket_.ReceiveFrom(buffer, std::chrono::milliseconds(20)); got.error == 0)
                sapSocket_.SendTo(got.from, sap_);
            if (auto got = ncpSocket_.ReceiveFrom(buffer, std::chrono::milliseconds(20));
                got.error == 0 && got.bytes >= 2) {
                // The type is stored before the answer goes out, so a client that has its reply
                // can rely on LastRequestType covering that request. Requests beyond the script
                // are recorded too, but get no answer.
                lastType_ = static_cast<uint16_t>((buffer[0] << 8) | buffer[1]);
                if (static_cast<size_t>(requests_) < ncp_.size())
                    ncpSocket_.SendTo(got.from, ncp_[static_cast<size_t>(requests_)]);
                ++requests_;
            }
        }
    }
    pn::IpxDatagramSocket sapSocket_, ncpSocket_;
    std::vector<uint8_t> sap_;
    std::vector<std::vector<uint8_t>> ncp_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<uint16_t> lastType_{0};
    std::thread thread_;
};

// Starts from whole answers and spoils one at a time, so each case fails for a single reason. The
// last case uses them unspoiled, which proves that the templates themselves are acceptable.
TEST_F(IpxDiscovery, MalformedAnswersOfAFileServerAreNeverTaken) {
    // The layout is the one AnswerSap builds: type and service in 4 bytes, 48 of name, network at
    // 52, node at 56, then socket and hops, 66 in all.
    std::vector<uint8_t> sap(66, 0);
    sap[1] = 4;  // nearest server response
    const std::vector<uint8_t> node = {0, 0, 0x7F, 0, 5, 10};
    sap[55] = 1;
    std::copy(node.begin(), node.end(), sap.begin() + 56);
    std::vector<uint8_t> created = {0x33, 0x33, 0, 1, 1, 0, 0, 0};
    // 8 bytes of header, 4 of ID, 2 of type, 48 of name and 3 of flags make 65; byte 64 says that
    // the object has properties, without which no read would follow.
    std::vector<uint8_t> object(65, 0);
    object[0] = object[1] = 0x33;
    object[11] = 1;                                            // object ID 1
    std::fill(object.begin() + 14, object.begin() + 62, 'N');  // a name that fills its field
    object[64] = 0xFF;
    // 8 of header, 128 of segment and 2 of flags. The address inside stays zero: these cases test
    // whether the object is listed, not whether it answers a ping.
    std::vector<uint8_t> property(138, 0);
    property[0] = property[1] = 0x33;
    const std::vector<uint8_t> noMore = {0x33, 0x33, 0, 1, 1, 0, 0xFC, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> sap;
        std::vector<std::vector<uint8_t>> ncp;
        ca::ResultCode result;
        size_t systems;
        uint16_t lastRequest;  // 0: none reached the server
    };
    // Takes its argument by value, so the template stays whole for the later cases.
    auto cut = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    auto retyped = [](std::vector<uint8_t> v) {
        v[1] = 2;
        return v;
    };
    // The script must follow the client's order: create, scan, read, scan, destroy. Where a
    // connection was made, the last request must be 0x5555, even after a malformed answer; a short
    // connection reply leaves none to destroy, and the last request stays 0x1111.
    const std::vector<Case> cases = {
        {"SAP answer one byte short", cut(sap, 65), {}, 0, 0, 0},
        {"SAP answer of another type", retyped(sap), {}, 0, 0, 0},
        {"connection reply too short", sap, {cut(created, 7)}, 0x40000000u + ca::WSAETIMEDOUT, 0, 0x1111},
        {"scan answer of 64 bytes", sap, {created, cut(object, 64), {0x33, 0x33, 0, 1, 1, 0, 0, 0}}, 0, 0, 0x5555},
        {"property answer one byte short", sap, {created, object, cut(property, 137), noMore, created}, 0, 0, 0x5555},
        {"whole answers, the name without terminator", sap, {created, object, property, noMore, created}, 0, 1, 0x5555},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so its sockets are free again before the next case binds
        // the same ones.
        ScriptedFileServer server(Machine(10), c.sap, c.ncp);
        const auto list = Discover(4, c.result);
        // A failed enumerate leaves the caller's count as it was.
        if (c.result == ca::RESULT_OK) {
            EXPECT_EQ(list.size(), c.systems) << c.what;
        }
        if (c.systems == 1 && !list.empty()) {
            EXPECT_EQ(list[0].Name(), std::string(48, 'N'));
        }
        EXPECT_EQ(server.LastRequestType(), c.lastRequest) << c.what;
    }
}

// Covers the whole path: discovery, connect ping, SPX stream, relay to dolvane's TCP port, and
// logon. The failing connects come first, and the later success shows that they leave no state
// behind that blocks a new connection.
TEST_F(IpxDiscovery, AConsoleReachesDolvaneThroughTheSpxResponder) {
    sockets_e2e::RemoteDolvane dolvane;
    std::string error;
    ASSERT_TRUE(dolvane.Start(console_.Path() / "server", error)) << error;
    in_addr a{};
    ASSERT_EQ(::inet_pton(AF_INET, dolvane.Address().c_str(), &a), 1);
    ipx_test::RemoteAccessOptions toDolvane;
    // inet_pton stores network order, while the options hold host order.
    toDolvane.targetAddress = ntohl(a.s_addr);
    toDolvane.targetPort = dolvane.Port();
    StartRemote(2, toDolvane);
    ipx_test::RemoteAccessOptions busy = toDolvane;
    // BUSY answers discovery like RAID1 and differs in the connect ping alone; its status 3 comes
    // back in the low part of 0x20000003.
    busy.status = 3;
    StartRemote(4, busy);
    StartFileServer("object RAID1 " + At(2) + "\nobject BUSY " + At(4) + "\nobject GHOST " + At(3) + "\n");
    ASSERT_EQ(Discover(4).size(), 3u);

    EXPECT_EQ(ca::ConnectSystem(kSocketsIndex, "RAID1", sockets_e2e::kAdmin, "wrong"), 0x20000005u);
    EXPECT_FALSE(ca::SocketConnected());
    EXPECT_EQ(ca::ConnectSystem(kSocketsIndex, "BUSY", sockets_e2e::kAdmin, sockets_e2e::kAdminPassword), 0x20000003u);
    EXPECT_EQ(ca::ConnectSystem(kSocketsIndex, "GHOST", sockets_e2e::kAdmin, sockets_e2e::kAdminPassword),
              ca::RC_PING_NO_ANSWER);
    EXPECT_FALSE(ca::SocketConnected());
    // Lower case on purpose: the lookup of a discovered name must ignore case.
    ASSERT_EQ(ca::ConnectSystem(kSocketsIndex, "raid1", sockets_e2e::kAdmin, sockets_e2e::kAdminPassword),
              ca::RESULT_OK);
    EXPECT_TRUE(ca::SocketConnected());
    uint32_t controllers = 0;
    EXPECT_EQ(ca::SocketControllerCount(0, controllers), ca::RESULT_OK);
    EXPECT_GE(controllers, 1u);
    EXPECT_EQ(ca::SocketClose(0), ca::RESULT_OK);
    dolvane.Stop();
}

}  // namespace
