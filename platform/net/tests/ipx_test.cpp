// The IPX/SPX stand-in: machines of one segment directory exchange datagrams and streams,
// broadcasts reach every socket of their number, and malformed input from the network or
// the segment directory is dropped.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_root.h"
#include "platform/net/ipx_frame.h"
#include "platform/net/ipx_socket.h"

namespace pn = platform::net;
using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Plays several machines in one process: each has its own loopback address and node, and they meet
// through a segment directory under a root belonging to the test.
class IpxSegment : public ::testing::Test {
protected:
    // The node is the one ParseIpxSettings would make of the address, and `n` has to fit in one
    // byte. Machines with the same `segment` see each other; another name keeps them apart.
    pn::IpxSettings Machine(int n, const std::string& segment = "segment") {
        pn::IpxSettings s;
        s.segment = root_.Path() / segment;
        s.address = 0x7F000500u | static_cast<uint32_t>(n);  // 127.0.5.n
        s.node = {0, 0, 0x7F, 0, 5, static_cast<uint8_t>(n)};
        return s;
    }
    static pn::IpxAddress At(const pn::IpxSettings& s, uint16_t socket) { return {s.network, s.node, socket}; }
    // Gives the text received or "error N", so that one comparison covers both. EMSGSIZE still
    // returns the text, because a cut datagram fills the buffer; the error itself is then seen
    // through `out`.
    static std::string Receive(pn::IpxDatagramSocket& socket, pn::IpxReceived* out = nullptr, size_t room = 200,
                               std::chrono::milliseconds wait = 2s) {
        std::vector<uint8_t> buffer(room);
        const pn::IpxReceived r = socket.ReceiveFrom(buffer, wait);
        if (out) *out = r;
        if (r.error != 0 && r.error != EMSGSIZE) return "error " + std::to_string(r.error);
        return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.bytes));
    }
    platform::machine::ScopedMachineRoot root_;
};

TEST(IpxSettings, ParsesTheMachinesFileAndRefusesBadLines) {
    std::string error;
    // Covers upper-case digits and a comment behind a value as well.
    auto s = pn::ParseIpxSettings("network = 0000ABCD\nnode = 00007f000502 # the server\nsegment = /tmp/seg\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->network, (pn::IpxNetwork{0, 0, 0xAB, 0xCD}));
    EXPECT_EQ(s->node, (pn::IpxNode{0, 0, 0x7F, 0, 5, 2}));
    EXPECT_EQ(s->segment, "/tmp/seg");
    // Without a node, it is made of the loopback address.
    s = pn::ParseIpxSettings("address = 127.0.5.9\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->node, (pn::IpxNode{0, 0, 0x7F, 0, 5, 9}));
    // Each text is a single line with one mistake: wrong length, a digit that isn't hex, a
    // forbidden node, a relative path, an address outside loopback or cut short, an unknown key,
    // no key at all.
    for (const char* bad :
         {"network = 123", "network = 0000000g", "node = ffffffffffff", "node = 000000000000", "node = 00007f00050",
          "segment = relative/dir", "address = 10.0.0.1", "address = 127.0.5", "colour = blue", "just words"}) {
        // Cleared so that the message of the previous case can't satisfy the check below.
        error.clear();
        EXPECT_FALSE(pn::ParseIpxSettings(bad, error)) << bad;
        EXPECT_NE(error.find("ipx line 1"), std::string::npos) << bad;
    }
}

// Every format is first taken through a round trip and then damaged in one respect at a time, so
// that a refusal can be traced to a single rule.
TEST(IpxWire, MalformedFramesHellosAndEntriesAreRefused) {
    const pn::IpxAddress to{{0, 0, 0, 1}, {1, 2, 3, 4, 5, 6}, 0x452}, from{{0, 0, 0, 1}, {6, 5, 4, 3, 2, 1}, 0x4001};
    const std::vector<uint8_t> data = Bytes("hello");
    const auto frame = pn::EncodeIpxFrame(4, to, from, data);
    auto f = pn::DecodeIpxFrame(frame);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->packetType, 4);
    EXPECT_EQ(f->to, to);
    EXPECT_EQ(f->from, from);
    EXPECT_EQ(std::vector<uint8_t>(f->data.begin(), f->data.end()), data);
    std::vector<uint8_t> wrongMark = frame;
    wrongMark[3] = '2';
    // The encoder accepts 547 bytes of data, which makes a frame one byte above IPX_FRAME_MAX for
    // the decoder to refuse.
    std::vector<uint8_t> tooLong = pn::EncodeIpxFrame(4, to, from, std::vector<uint8_t>(pn::IPX_MAX_DATA + 1));
    // Nothing at all, one byte less than the 29-byte head, a wrong mark and one byte too many.
    for (const auto& bad :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(frame.begin(), frame.begin() + 28), wrongMark, tooLong})
        EXPECT_FALSE(pn::DecodeIpxFrame(bad));

    const auto hello = pn::EncodeSpxHello(from);
    EXPECT_EQ(pn::DecodeSpxHello(hello), from);
    EXPECT_FALSE(pn::DecodeSpxHello(std::vector<uint8_t>(hello.begin(), hello.end() - 1)));
    // This text has the right 16 bytes, so only its mark can be the reason for the refusal.
    EXPECT_FALSE(pn::DecodeSpxHello(Bytes("SPX1xxxxxxxxxxxx")));

    EXPECT_EQ(pn::ParseEntryName(pn::EntryName(pn::IpxKind::Spx, to), pn::IpxKind::Spx), to);
    // In order: one character too many, the other kind, colons where dashes belong, a digit that
    // isn't hex, and an empty name.
    for (const char* bad : {"d-00000001-010203040506-0452x", "s-00000001-010203040506-0452",
                            "d-00000001:010203040506-0452", "d-0000000z-010203040506-0452", ""})
        EXPECT_FALSE(pn::ParseEntryName(bad, pn::IpxKind::Datagram)) << bad;
    EXPECT_TRUE(pn::ParseEndpoint("127.0.5.1 4000 12\n"));
    // In order: no process id, port 0, process id 0, a port beyond 16 bits, no IPv4 address, text
    // after the id, and a doubled space.
    for (const char* bad : {"127.0.5.1 4000", "127.0.5.1 0 12", "127.0.5.1 4000 0", "127.0.5.1 70000 12", "nowhere 1 2",
                            "127.0.5.1 4000 12 junk", "127.0.5.1  4000 12"})
        EXPECT_FALSE(pn::ParseEndpoint(bad)) << bad;
    // Longer than the 64 bytes an entry may have, so it is refused before any field is looked at.
    EXPECT_FALSE(pn::ParseEndpoint(std::string(100, '1')));
}

TEST_F(IpxSegment, ADatagramReachesTheBoundSocketWithItsTypeAndSender) {
    // Only `b` is bound explicitly; `a` gets its number from its first SendTo.
    pn::IpxDatagramSocket a(Machine(1)), b(Machine(2));
    ASSERT_EQ(b.Bind(0x451), 0);
    a.SetPacketType(17);
    const std::vector<uint8_t> data = Bytes("ncp request");
    ASSERT_EQ(a.SendTo(At(Machine(2), 0x451), data), 0);
    pn::IpxReceived r;
    EXPECT_EQ(Receive(b, &r), "ncp request");
    EXPECT_EQ(r.packetType, 17);
    // Holds because SendTo binds before it encodes the frame, so the number in the frame is the
    // one `a` now has.
    EXPECT_EQ(r.from, a.LocalAddress());
    EXPECT_GE(r.from.socket, 0x4000);  // the sender was bound to a dynamic number

    // Network 0 is the sender's own network; the answer goes back to the sender's socket.
    ASSERT_EQ(b.SendTo({{}, Machine(1).node, r.from.socket}, Bytes("reply")), 0);
    EXPECT_EQ(Receive(a), "reply");
    // Nobody holds the address: the datagram is lost, and nothing is received.
    EXPECT_EQ(a.SendTo(At(Machine(3), 0x451), data), 0);
    // Short because the wait has to run out in full for the test to pass.
    EXPECT_EQ(Receive(b, nullptr, 200, 100ms), "error " + std::to_string(ETIMEDOUT));
}

TEST_F(IpxSegment, ABroadcastReachesEverySocketOfItsNumberOnTheSegmentOnly) {
    // Two sockets that should hear the broadcast and two that should not: one differs in its
    // number, the other only in its segment directory.
    pn::IpxDatagramSocket sender(Machine(1)), first(Machine(2)), second(Machine(3)), otherNumber(Machine(4)),
        otherSegment(Machine(5, "elsewhere"));
    ASSERT_EQ(first.Bind(0x452), 0);
    ASSERT_EQ(second.Bind(0x452), 0);
    ASSERT_EQ(otherNumber.Bind(0x453), 0);
    ASSERT_EQ(otherSegment.Bind(0x452), 0);
    // The zero network becomes the sender's own, and the lookup then goes by socket number alone.
    const pn::IpxAddress all{{}, pn::IPX_BROADCAST_NODE, 0x452};
    EXPECT_EQ(sender.SendTo(all, Bytes("who")), EACCES) << "broadcast needs to be allowed first";
    sender.SetBroadcast(true);
    ASSERT_EQ(sender.SendTo(all, Bytes("who")), 0);
    EXPECT_EQ(Receive(first), "who");
    EXPECT_EQ(Receive(second), "who");
    EXPECT_EQ(Receive(otherNumber, nullptr, 200, 100ms), "error " + std::to_string(ETIMEDOUT));
    EXPECT_EQ(Receive(otherSegment, nullptr, 200, 100ms), "error " + std::to_string(ETIMEDOUT));
}

TEST_F(IpxSegment, SocketNumbersAreHeldPerNodeUntilTheSocketCloses) {
    {
        // The block ends the lives of these sockets, and their destructors give the numbers back
        // for the bind that follows. A number belongs to one node, so the same one on machine 2 is
        // no conflict.
        pn::IpxDatagramSocket a(Machine(1)), again(Machine(1)), otherNode(Machine(2));
        ASSERT_EQ(a.Bind(0x68B2), 0);
        EXPECT_EQ(again.Bind(0x68B2), EADDRINUSE);
        EXPECT_EQ(otherNode.Bind(0x68B2), 0);
    }
    pn::IpxDatagramSocket later(Machine(1));
    EXPECT_EQ(later.Bind(0x68B2), 0);
    // An entry left by a process that has ended does not hold its number.
    pn::IpxDatagramSocket probe(Machine(3));
    ASSERT_EQ(probe.Bind(0), 0);
    const pn::IpxAddress stale = At(Machine(3), 0x5555);
    // The entry is well formed and names the very address wanted below. Its process id is far
    // above what Linux hands out, so no running process can have it.
    ASSERT_TRUE(platform::machine::WriteFileAtomic(
        root_.Path() / "segment" / pn::EntryName(pn::IpxKind::Datagram, stale), "127.0.5.3 9 2147483646\n"));
    pn::IpxDatagramSocket taker(Machine(3));
    // Claim meets the stale entry during its search, removes it and then writes its own.
    EXPECT_EQ(taker.Bind(0x5555), 0);
}

TEST_F(IpxSegment, NoiseOnTheSocketsPortIsDroppedAndLongDatagramsAreCut) {
    pn::IpxDatagramSocket a(Machine(1)), b(Machine(2));
    ASSERT_EQ(b.Bind(0x451), 0);
    // A second Segment on the same directory reveals the UDP port behind `b`, so that raw bytes
    // can be sent past SendTo.
    pn::Segment segment(root_.Path() / "segment");
    const auto holders = segment.Find(pn::IpxKind::Datagram, Machine(2).network, Machine(2).node, 0x451);
    ASSERT_EQ(holders.size(), 1u);
    const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(holders[0].endpoint.port);
    to.sin_addr.s_addr = htonl(holders[0].endpoint.address);
    // Garbage, a frame cut short, and a whole frame for another socket number.
    const auto wrongSocket = pn::EncodeIpxFrame(4, At(Machine(2), 0x999), a.LocalAddress(), Bytes("not mine"));
    // These three are queued ahead of the good datagram, so the single Receive below has to skip
    // all of them within one call.
    for (const auto& noise : {Bytes("garbage"), Bytes("IPX1"), wrongSocket})
        ::sendto(raw, noise.data(), noise.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ::close(raw);
    ASSERT_EQ(a.SendTo(At(Machine(2), 0x451), Bytes("0123456789")), 0);
    pn::IpxReceived r;
    // Ten bytes were sent into room for four: the first four arrive and the rest is lost with the
    // datagram.
    EXPECT_EQ(Receive(b, &r, 4), "0123");
    EXPECT_EQ(r.error, EMSGSIZE);
    EXPECT_EQ(a.SendTo(At(Machine(2), 0x451), std::vector<uint8_t>(pn::IPX_MAX_DATA + 1)), EMSGSIZE);
}

TEST_F(IpxSegment, SpxStreamsConnectByAddressAndRefuseBadCallers) {
    pn::SpxListener listener(Machine(2));
    ASSERT_EQ(listener.Listen(0x8060), 0);
    int error = 0;
    // Works before Accept is called: the kernel completes the connection from the listen queue,
    // and the hello waits in the stream until Accept reads it.
    const int client = pn::ConnectSpx(Machine(1), At(Machine(2), 0x8060), error);
    ASSERT_GE(client, 0) << error;
    pn::IpxAddress peer;
    const int server = listener.Accept(2s, peer, error);
    ASSERT_GE(server, 0) << error;
    EXPECT_EQ(peer.node, Machine(1).node);
    ASSERT_EQ(::send(client, "ping", 4, 0), 4);
    char got[8] = {};
    // Just these four bytes come out, which shows that Accept consumed the hello and nothing after
    // it.
    EXPECT_EQ(::recv(server, got, sizeof got, 0), 4);
    EXPECT_EQ(std::string(got, 4), "ping");
    ::close(client);
    ::close(server);

    EXPECT_EQ(pn::ConnectSpx(Machine(1), At(Machine(3), 0x8060), error), -1);
    EXPECT_EQ(error, ECONNREFUSED);
    // The failed connect above never reached this listener, so there is no caller to accept.
    EXPECT_EQ(listener.Accept(50ms, peer, error), -1);
    EXPECT_EQ(error, ETIMEDOUT);

    // A caller that does not start with a hello is hung up on.
    pn::Segment segment(root_.Path() / "segment");
    const auto holders = segment.Find(pn::IpxKind::Spx, Machine(2).network, Machine(2).node, 0x8060);
    ASSERT_EQ(holders.size(), 1u);
    const int raw = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(holders[0].endpoint.port);
    to.sin_addr.s_addr = htonl(holders[0].endpoint.address);
    ASSERT_EQ(::connect(raw, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    // Sixteen bytes, the length of a hello, so Accept has a full buffer at once and refuses it by
    // its mark instead of waiting for more.
    ASSERT_EQ(::send(raw, "GET / HTTP/1.0\r\n", 16, 0), 16);
    EXPECT_EQ(listener.Accept(2s, peer, error), -1);
    EXPECT_EQ(error, EPROTO);
    ::close(raw);
}

}  // namespace
