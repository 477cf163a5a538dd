// The NetBIOS stand-in: adapters of several simulated machines on one segment directory,
// their names, sessions and datagrams, asynchronous commands and cancels, and what they do
// with malformed input from the network.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/machine/test_root.h"
#include "platform/netbios/adapter.h"

namespace nb = platform::netbios;
using namespace std::chrono_literals;

namespace {

// Gives each test several adapters in one process, all on the same segment directory, so that they
// meet through its name table as separate machines would. Tests create machines with Machine,
// which resets them ready for use, and then drive them through the helpers, which fill one control
// block each and return its code.
class Segment : public ::testing::Test {
protected:
    // Adds an adapter that is already reset, since one that is not refuses names with
    // NRC_ENVNOTDEF. The checks are EXPECT because gtest's ASSERT macros need a function returning
    // void.
    nb::Adapter& Machine(int n) {
        nb::AdapterSettings s;
        s.segment = root_.Path() / "segment";
        // The number lands in the low byte, so it must stay within 1 to 254: machine 4 gets
        // 0x7F170004, or 127.23.0.4.
        s.address = 0x7F170000u | static_cast<uint32_t>(n);  // 127.23.0.n
        s.computer = "MACHINE" + std::to_string(n);
        adapters_.push_back(std::make_unique<nb::Adapter>(s));
        nb::Adapter& a = *adapters_.back();
        EXPECT_TRUE(a.Ready());
        nb::NCB reset;
        reset.command = nb::NCBRESET;
        EXPECT_EQ(a.Submit(reset), nb::NRC_GOODRET);
        return a;
    }
    // The number is meaningful only when the code is NRC_GOODRET; otherwise it is whatever Submit
    // left in num.
    static uint8_t Add(nb::Adapter& a, const char* name, bool group = false, uint8_t* number = nullptr) {
        nb::NCB n;
        n.command = group ? nb::NCBADDGRNAME : nb::NCBADDNAME;
        n.name = nb::MakeName(name);
        const uint8_t rc = a.Submit(n);
        if (number) *number = n.num;
        return rc;
    }
    // Waits (bounded) for an asynchronous command; its code, or NRC_PENDING when it did not end.
    static uint8_t Done(const nb::NCB& n, std::chrono::milliseconds most = 5s) {
        // The bound keeps a command that never completes from hanging the test run. A block that
        // was never submitted reads as NRC_GOODRET at once, because cmd_cplt starts at 0, so
        // Submit's own code has to be checked as well.
        const auto end = std::chrono::steady_clock::now() + most;
        while (n.cmd_cplt == nb::NRC_PENDING && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        return n.cmd_cplt;
    }
    // A session from `caller` to `callee`: their session numbers.
    // An asynchronous LISTEN for calls from anyone to `name`.
    static uint8_t PostListen(nb::Adapter& a, nb::NCB& listen, const char* name) {
        listen.command = nb::NCBLISTEN | nb::ASYNCH;
        listen.name = nb::MakeName(name);
        // "*" accepts any caller; on completion the block's callname holds the actual caller's
        // name, which Connect checks.
        listen.callname = nb::MakeName("*");
        return a.Submit(listen);
    }
    // Works once for a given pair of adapters, because it adds the names CALLEE and CALLER itself
    // and a second add would be a duplicate. Returns the caller's session number first, then the
    // callee's; each is valid only on its own adapter.
    std::pair<uint8_t, uint8_t> Connect(nb::Adapter& caller, nb::Adapter& callee) {
        EXPECT_EQ(Add(callee, "CALLEE"), nb::NRC_GOODRET);
        EXPECT_EQ(Add(caller, "CALLER"), nb::NRC_GOODRET);
        nb::NCB listen;
        // The listen has to be pending before the call is made, or the call ends with NRC_NOCALL.
        // It is asynchronous so that this one thread can go on to make the call, which blocks.
        EXPECT_EQ(PostListen(callee, listen, "CALLEE"), nb::NRC_GOODRET);
        nb::NCB call;
        call.command = nb::NCBCALL;
        call.name = nb::MakeName("CALLER");
        call.callname = nb::MakeName("CALLEE");
        EXPECT_EQ(caller.Submit(call), nb::NRC_GOODRET);
        // The listen block lives on this stack frame, so its completion is awaited before
        // returning.
        EXPECT_EQ(Done(listen), nb::NRC_GOODRET);
        EXPECT_EQ(listen.callname, nb::MakeName("CALLER"));
        return {call.lsn, listen.lsn};
    }
    // Takes the data by value because the block's buffer pointer is not const; the copy lives
    // until the synchronous Submit returns.
    static uint8_t Send(nb::Adapter& a, uint8_t lsn, std::vector<uint8_t> data) {
        nb::NCB n;
        n.command = nb::NCBSEND;
        n.lsn = lsn;
        n.buffer = data.data();
        n.length = static_cast<uint16_t>(data.size());
        return a.Submit(n);
    }
    // The size of `into` on entry is the room offered, and on return it is cut to the length the
    // adapter reports. The default rto of 4 units of 500 ms waits up to two seconds.
    static uint8_t Receive(nb::Adapter& a, uint8_t lsn, std::vector<uint8_t>& into, uint8_t rto = 4) {
        nb::NCB n;
        n.command = nb::NCBRECV;
        n.lsn = lsn;
        n.buffer = into.data();
        n.length = static_cast<uint16_t>(into.size());
        n.rto = rto;
        const uint8_t rc = a.Submit(n);
        into.resize(n.length);
        return rc;
    }
    // Reads the segment directory through a separate NameTable, which gives a test the ports an
    // adapter listens on so that it can write to them with plain sockets.
    static nb::NameHolder HolderOf(const std::filesystem::path& segment, const char* name) {
        auto holders = nb::NameTable(segment).Holders(nb::MakeName(name));
        EXPECT_EQ(holders.size(), 1u);
        return holders.empty() ? nb::NameHolder{} : holders[0];
    }

    // Declared before adapters_ so that it is destroyed after them: the adapters go while the root
    // they were made under is still in place.
    platform::machine::ScopedMachineRoot root_;
    // Held by pointer so that the references Machine returns stay valid when the vector grows.
    std::vector<std::unique_ptr<nb::Adapter>> adapters_;
};

// The cases run in order and build on each other. B's unique TEAM gives NRC_DUPNAME and not
// NRC_INUSE because B already has the group name in its own table, which is consulted before the
// segment's.
TEST_F(Segment, NamesConflictAcrossMachinesAsUniqueAndGroupNamesDo) {
    auto& a = Machine(1);
    auto& b = Machine(2);
    uint8_t number = 0;
    struct Case {
        nb::Adapter* adapter;
        const char* name;
        bool group;
        uint8_t rc;
    } cases[] = {
        {&a, "SERVER", false, nb::NRC_GOODRET}, {&a, "SERVER", false, nb::NRC_DUPNAME},  // already in its own table
        {&b, "SERVER", false, nb::NRC_INUSE},   {&b, "SERVER", true, nb::NRC_INUSE},
        {&a, "TEAM", true, nb::NRC_GOODRET},    {&b, "TEAM", true, nb::NRC_GOODRET},  // a group has many members
        {&b, "TEAM", false, nb::NRC_DUPNAME},   {&a, "*", false, nb::NRC_NOWILD},
    };
    for (const auto& c : cases) EXPECT_EQ(Add(*c.adapter, c.name, c.group, &number), c.rc) << c.name;
    nb::NCB unique;
    unique.command = nb::NCBADDNAME;
    unique.name = nb::MakeName("TEAM");
    // Machine 3 has no TEAM of its own, so here the refusal comes from the segment's table, where
    // the name is held as a group.
    EXPECT_EQ(Machine(3).Submit(unique), nb::NRC_INUSE);
    // Once deleted, the name is free for another machine.
    nb::NCB del;
    del.command = nb::NCBDELNAME;
    del.name = nb::MakeName("SERVER");
    EXPECT_EQ(a.Submit(del), nb::NRC_GOODRET);
    EXPECT_EQ(a.Submit(del), nb::NRC_ILLNN);
    EXPECT_EQ(Add(b, "SERVER"), nb::NRC_GOODRET);
}

TEST_F(Segment, CommandsBeforeAResetAndOnOtherAdaptersAreRefused) {
    nb::AdapterSettings s;
    s.segment = root_.Path() / "segment";
    s.address = 0x7F170009;
    // Built directly and not through Machine, which would reset it.
    nb::Adapter fresh(s);
    nb::NCB add;
    add.command = nb::NCBADDNAME;
    add.name = nb::MakeName("EARLY");
    EXPECT_EQ(fresh.Submit(add), nb::NRC_ENVNOTDEF);
    // The adapter is still not reset, yet the answer changes to NRC_BRIDGE, so the adapter number
    // is checked before the reset state.
    add.lana_num = 1;
    EXPECT_EQ(fresh.Submit(add), nb::NRC_BRIDGE);
    nb::NCB bad;
    // An unknown command is likewise named as such even before a reset.
    bad.command = 0x7F;
    bad.lana_num = 0;
    EXPECT_EQ(fresh.Submit(bad), nb::NRC_ILLCMD);
}

TEST_F(Segment, AdapterStatusAndEnumerate) {
    auto& a = Machine(4);
    ASSERT_EQ(Add(a, "TEAM", true), nb::NRC_GOODRET);
    // Room for four names, 60 + 4 * 18 = 132 bytes, of which two are used: the computer name and
    // TEAM. The reported length must therefore shrink to 96.
    std::vector<uint8_t> status(nb::ADAPTER_STATUS_SIZE + 4 * nb::NAME_BUFFER_SIZE);
    nb::NCB n;
    n.command = nb::NCBASTAT;
    n.callname = nb::MakeName("*");
    n.buffer = status.data();
    n.length = static_cast<uint16_t>(status.size());
    ASSERT_EQ(a.Submit(n), nb::NRC_GOODRET);
    EXPECT_EQ(n.length, nb::ADAPTER_STATUS_SIZE + 2 * nb::NAME_BUFFER_SIZE);
    // The six-byte adapter address is 2, 0 and then the four bytes of the IPv4 address.
    EXPECT_EQ(std::vector<uint8_t>(status.begin(), status.begin() + 6), (std::vector<uint8_t>{2, 0, 127, 23, 0, 4}));
    EXPECT_EQ(status[58], 2);
    const uint8_t* first = status.data() + nb::ADAPTER_STATUS_SIZE;
    EXPECT_EQ(std::string(first, first + 15), "MACHINE4       ");
    EXPECT_EQ(first[15], 0);  // the computer name's 16th byte
    EXPECT_EQ(first[17] & nb::NAME_FLAGS_GROUP, 0);
    // The second entry starts 18 bytes on, so its flags are at 18 + 17 = 35.
    EXPECT_EQ(first[nb::NAME_BUFFER_SIZE + 17] & nb::NAME_FLAGS_GROUP, nb::NAME_FLAGS_GROUP);
    // The length is set again before each call because the adapter overwrites it. One byte less
    // than the head is refused outright, while a whole head with too few names counts as
    // incomplete.
    n.length = nb::ADAPTER_STATUS_SIZE - 1;
    EXPECT_EQ(a.Submit(n), nb::NRC_BUFLEN);
    n.length = nb::ADAPTER_STATUS_SIZE + nb::NAME_BUFFER_SIZE;  // room for one name of two
    EXPECT_EQ(a.Submit(n), nb::NRC_INCOMP);
    std::vector<uint8_t> lanas(4);
    nb::NCB e;
    e.command = nb::NCBENUM;
    e.buffer = lanas.data();
    e.length = 4;
    ASSERT_EQ(a.Submit(e), nb::NRC_GOODRET);
    // A count of one, followed by the adapter number 0.
    EXPECT_EQ(lanas[0], 1);
    EXPECT_EQ(lanas[1], 0);
}

TEST_F(Segment, CallsToUnknownOrUnlistenedNamesFindNobody) {
    auto& a = Machine(5);
    auto& b = Machine(6);
    ASSERT_EQ(Add(a, "CALLER"), nb::NRC_GOODRET);
    ASSERT_EQ(Add(b, "IDLE"), nb::NRC_GOODRET);
    // NOBODY is not registered at all, while IDLE is registered but has no listen pending; a
    // caller cannot tell the two apart.
    for (const char* target : {"NOBODY", "IDLE"}) {
        nb::NCB call;
        call.command = nb::NCBCALL;
        call.name = nb::MakeName("CALLER");
        call.callname = nb::MakeName(target);
        EXPECT_EQ(a.Submit(call), nb::NRC_NOCALL) << target;
    }
    nb::NCB call;
    call.command = nb::NCBCALL;
    // The calling name must be in the caller's own table. IDLE would give NRC_NOCALL, so NRC_ILLNN
    // shows that the local name is checked first.
    call.name = nb::MakeName("NOTMINE");
    call.callname = nb::MakeName("IDLE");
    EXPECT_EQ(a.Submit(call), nb::NRC_ILLNN);
}

TEST_F(Segment, SessionCarriesMessagesTimesOutAndSeesTheHangUp) {
    auto& a = Machine(7);
    auto& b = Machine(8);
    auto [la, lb] = Connect(a, b);
    ASSERT_EQ(Send(a, la, {1, 2, 3, 4, 5}), nb::NRC_GOODRET);
    // Three bytes of room for a five-byte message: the receive gets 1, 2, 3 with NRC_INCOMP, and
    // the rest is kept for the next receive, which gets 4, 5.
    std::vector<uint8_t> small(3);
    EXPECT_EQ(Receive(b, lb, small), nb::NRC_INCOMP);
    EXPECT_EQ(small, (std::vector<uint8_t>{1, 2, 3}));
    std::vector<uint8_t> rest(16);
    EXPECT_EQ(Receive(b, lb, rest), nb::NRC_GOODRET);
    EXPECT_EQ(rest, (std::vector<uint8_t>{4, 5}));
    // Nothing sent: the receive times out after its 500 ms and the session stays.
    std::vector<uint8_t> none(16);
    EXPECT_EQ(Receive(b, lb, none, 1), nb::NRC_CMDTMO);
    ASSERT_EQ(Send(b, lb, {9}), nb::NRC_GOODRET);
    std::vector<uint8_t> back(4);
    EXPECT_EQ(Receive(a, la, back), nb::NRC_GOODRET);
    EXPECT_EQ(back, (std::vector<uint8_t>{9}));
    // The caller hangs up; the peer's receive sees the session closed.
    nb::NCB hang;
    hang.command = nb::NCBHANGUP;
    hang.lsn = la;
    EXPECT_EQ(a.Submit(hang), nb::NRC_GOODRET);
    EXPECT_EQ(a.Submit(hang), nb::NRC_SNUMOUT);
    std::vector<uint8_t> after(4);
    // An rto of 10 allows five seconds, so the closing is seen well before a timeout could hide
    // it. Once it has been reported, the session number is gone and the send below gets
    // NRC_SNUMOUT.
    EXPECT_EQ(Receive(b, lb, after, 10), nb::NRC_SCLOSED);
    EXPECT_EQ(Send(b, lb, {1}), nb::NRC_SNUMOUT);
}

TEST_F(Segment, CancelEndsAPendingCommandOnce) {
    auto& a = Machine(9);
    uint8_t number = 0;
    ASSERT_EQ(Add(a, "WAITER", false, &number), nb::NRC_GOODRET);
    std::vector<uint8_t> buffer(64);
    nb::NCB receive;
    receive.command = nb::NCBDGRECV | nb::ASYNCH;
    receive.num = number;
    receive.buffer = buffer.data();
    receive.length = 64;
    ASSERT_EQ(a.Submit(receive), nb::NRC_GOODRET);
    // Nobody sends a datagram, so the command must still be pending after 100 ms; otherwise the
    // cancel below would have nothing to end.
    EXPECT_EQ(Done(receive, 100ms), nb::NRC_PENDING);
    nb::NCB cancel;
    cancel.command = nb::NCBCANCEL;
    cancel.cancelTarget = &receive;
    EXPECT_EQ(a.Submit(cancel), nb::NRC_GOODRET);
    EXPECT_EQ(Done(receive), nb::NRC_CMDCAN);
    // The target has completed, so the same cancel now finds nothing.
    EXPECT_EQ(a.Submit(cancel), nb::NRC_CANOCCR);
    // A reset ends every pending command too.
    nb::NCB listen;
    ASSERT_EQ(PostListen(a, listen, "WAITER"), nb::NRC_GOODRET);
    nb::NCB reset;
    reset.command = nb::NCBRESET;
    EXPECT_EQ(a.Submit(reset), nb::NRC_GOODRET);
    // Read without Done on purpose: the reset must have completed the pending commands by the time
    // it returns.
    EXPECT_EQ(listen.cmd_cplt, nb::NRC_CMDCAN);
}

TEST_F(Segment, GroupDatagramsReachEveryMember) {
    std::vector<nb::Adapter*> members = {&Machine(10), &Machine(11), &Machine(12)};
    // Blocks are held by pointer because an NCB contains an atomic and cannot be moved, and a
    // pending command needs its block to stay at one address. The buffers are all sized beforehand
    // for the same reason.
    std::vector<std::unique_ptr<nb::NCB>> receives;
    std::vector<std::vector<uint8_t>> buffers(members.size(), std::vector<uint8_t>(64));
    for (size_t i = 0; i < members.size(); ++i) {
        uint8_t number = 0;
        ASSERT_EQ(Add(*members[i], "TEAM", true, &number), nb::NRC_GOODRET);
        auto r = std::make_unique<nb::NCB>();
        r->command = nb::NCBDGRECV | nb::ASYNCH;
        r->num = number;
        r->buffer = buffers[i].data();
        r->length = 64;
        ASSERT_EQ(members[i]->Submit(*r), nb::NRC_GOODRET);
        receives.push_back(std::move(r));
    }
    auto& sender = Machine(13);
    uint8_t from = 0;
    ASSERT_EQ(Add(sender, "ASKER", false, &from), nb::NRC_GOODRET);
    std::vector<uint8_t> hello = {'h', 'i'};
    nb::NCB send;
    send.command = nb::NCBDGSEND;
    send.num = from;
    send.callname = nb::MakeName("TEAM");
    send.buffer = hello.data();
    send.length = 2;
    ASSERT_EQ(sender.Submit(send), nb::NRC_GOODRET);
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(Done(*receives[i]), nb::NRC_GOODRET) << i;
        // The length was 64 on submission and becomes the two bytes received.
        EXPECT_EQ(receives[i]->length, 2) << i;
        EXPECT_EQ(receives[i]->callname, nb::MakeName("ASKER")) << i;
    }
    // 513 bytes, one more than MAX_DATAGRAM.
    std::vector<uint8_t> big(nb::MAX_DATAGRAM + 1);
    send.buffer = big.data();
    send.length = static_cast<uint16_t>(big.size());
    EXPECT_EQ(sender.Submit(send), nb::NRC_BUFLEN);
    // No name has the number 77. The length is brought back to 1 so that it is the number that
    // gets refused and not the size.
    send.num = 77;
    send.length = 1;
    EXPECT_EQ(sender.Submit(send), nb::NRC_ILLNN);
}

TEST_F(Segment, MalformedDatagramsAndCallsAreDropped) {
    auto& a = Machine(14);
    uint8_t number = 0;
    ASSERT_EQ(Add(a, "TARGET", false, &number), nb::NRC_GOODRET);
    const nb::NameHolder h = HolderOf(root_.Path() / "segment", "TARGET");
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(h.address);
    to.sin_port = htons(h.datagramPort);
    // Builds a 36-byte head followed by `data` bytes: the magic at 0, the target name at 4 to 19,
    // and 'x' in everything else.
    auto packet = [](uint32_t magic, const char* name, size_t data) {
        std::vector<uint8_t> p(36 + data, 'x');
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(magic >> (8 * i));
        const auto n = nb::MakeName(name);
        std::copy(n.begin(), n.end(), p.begin() + 4);
        return p;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        {1, 2, 3},                          // shorter than the head
        packet(0x12345678, "TARGET", 4),    // not the stand-in's
        packet(0x4744424E, "TARGET", 513),  // longer than a datagram
        packet(0x4744424E, "SOMEONE", 4),   // for a name it lacks
    };
    // The bad ones go out before the good one, so if any of them were accepted it would reach the
    // receive first and show by its length of 4 or 513 instead of 7.
    for (const auto& p : bad) ::sendto(udp, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    const auto good = packet(0x4744424E, "TARGET", 7);
    ::sendto(udp, good.data(), good.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(udp);
    // Larger than the oversized datagram's 513 bytes of data, so that one could not pass unnoticed
    // by being cut to fit.
    std::vector<uint8_t> buffer(600);
    nb::NCB r;
    r.command = nb::NCBDGRECV | nb::ASYNCH;
    r.num = number;
    r.buffer = buffer.data();
    r.length = 600;
    // Posted only after everything was sent, so the good datagram has to be kept until a receive
    // asks for it.
    ASSERT_EQ(a.Submit(r), nb::NRC_GOODRET);
    EXPECT_EQ(Done(r), nb::NRC_GOODRET);
    EXPECT_EQ(r.length, 7);  // only the sound one arrived

    // A caller that sends garbage, or nothing, is dropped; the adapter still takes calls.
    for (bool speak : {true, false}) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in s = to;
        s.sin_port = htons(h.sessionPort);
        ASSERT_EQ(::connect(tcp, reinterpret_cast<sockaddr*>(&s), sizeof s), 0);
        // Bounds the recv below to five seconds.
        timeval tv{5, 0};
        ::setsockopt(tcp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (speak) {
            const std::vector<uint8_t> junk(36, 0xAB);
            ASSERT_EQ(::send(tcp, junk.data(), junk.size(), 0), 36);
        }
        uint8_t b;
        // 0 means the adapter closed the connection; -1 is a reset or the timeout. Only a byte
        // sent back fails the check.
        EXPECT_LE(::recv(tcp, &b, 1, 0), 0) << speak;
        ::close(tcp);
    }
    auto& caller = Machine(15);
    auto [la, lb] = Connect(caller, a);
    // A block starts with lsn 0, so a nonzero number shows that the adapter assigned one.
    EXPECT_NE(la, 0);
    EXPECT_NE(lb, 0);
}

TEST(NetbiosSettings, MalformedFilesAreRefusedWithTheLine) {
    // Needed even though no file is read, because the default segment path is worked out from the
    // machine root.
    platform::machine::ScopedMachineRoot root;
    std::string error;
    auto good = nb::ParseAdapterSettings("# c\nsegment = /tmp/seg\naddress = 127.0.0.9\ncomputer = SRV-1\n", error);
    ASSERT_TRUE(good) << error;
    EXPECT_EQ(good->address, 0x7F000009u);
    EXPECT_EQ(good->computer, "SRV-1");
    for (const char* text : {"address = 10.0.0.1\n", "address = 127.0.0\n", "segment = relative\n", "computer = \n",
                             "computer = MUCHTOOLONGANAME1\n", "computer = a b\n", "colour = red\n", "nokey\n"}) {
        EXPECT_FALSE(nb::ParseAdapterSettings(text, error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos) << text;
    }
}

}  // namespace
