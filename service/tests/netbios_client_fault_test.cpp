// The NetBIOS client transport against a scripted server on an adapter of its own: replies
// of another length, with a foreign magic or with a server status are never copied into
// the caller's record, and a broken session is ended.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "access/byte_order.h"
#include "access/firmware_requests.h"
#include "access/transport_table.h"
#include "platform/machine/test_root.h"
#include "platform/netbios/adapter.h"
#include "service/netbios_names.h"
#include "service/netbios_request_handler.h"
#include "service/netbios_transport.h"

namespace dolvane {
namespace {

namespace ca = ctrlaccess;
namespace nb = platform::netbios;
using namespace std::chrono_literals;

// Answers discovery and calls; each packet after the login goes back through `rewrite`.
class ScriptedServer {
public:
    using Rewrite = std::function<void(std::vector<uint8_t>&)>;

    // Resets the adapter, then registers the group name clients ask for discovery and the unique
    // name they call. Both must be in place before the threads start, because AnswerDiscovery
    // receives on group_ and Serve listens on names_.unique.
    explicit ScriptedServer(const std::filesystem::path& segment) : adapter_(Settings(segment)) {
        nb::NCB n;
        n.command = nb::NCBRESET;
        adapter_.Submit(n);
        n.command = nb::NCBADDGRNAME;
        n.name = nb::MakeName(NB_SERVER_GROUP);
        adapter_.Submit(n);
        // Taken before n is reused for the unique name, since that submit reports its own number
        // in the same field.
        group_ = n.num;
        names_.computer = nb::MakeName("FAKE");
        names_.unique = nb::MakeName("ULO.FAKE");
        n.command = nb::NCBADDNAME;
        n.name = names_.unique;
        adapter_.Submit(n);
        discovery_ = std::thread([this] { AnswerDiscovery(); });
        sessions_ = std::thread([this] { Serve(); });
    }
    // stop_ is set before the reset so that a thread whose pending command the reset ends finds
    // the flag and leaves its loop. The other way round it could post a new command and keep the
    // join waiting. Both threads are joined before the members they use are destroyed.
    ~ScriptedServer() {
        stop_ = true;
        nb::NCB reset;
        reset.command = nb::NCBRESET;  // ends the pending commands
        adapter_.Submit(reset);
        discovery_.join();
        sessions_.join();
    }
    // The test thread swaps the function while Serve may be calling it, so both sides hold mutex_.
    // An empty function switches rewriting off.
    void SetRewrite(Rewrite r) {
        std::lock_guard lock(mutex_);
        rewrite_ = std::move(r);
    }

private:
    static nb::AdapterSettings Settings(const std::filesystem::path& segment) {
        nb::AdapterSettings s;
        s.segment = segment;
        s.address = 0x7F170201;
        s.computer = "FAKE";
        return s;
    }
    void AnswerDiscovery() {
        while (!stop_) {
            std::array<uint8_t, NB_DISCOVERY_SIZE> in{};
            nb::NCB r;
            r.command = nb::NCBDGRECV;
            r.num = group_;
            r.buffer = in.data();
            r.length = static_cast<uint16_t>(in.size());
            // A failed receive, such as one ended by the reset, goes back to the loop condition,
            // where stop_ decides whether to post another.
            if (adapter_.Submit(r) != nb::NRC_GOODRET) continue;
            auto out = DiscoveryDatagram(names_);
            nb::NCB s;
            s.command = nb::NCBDGSEND;
            s.num = group_;
            // The receive filled in the sender's name, so the answer goes to the asking client and
            // not to the whole group.
            s.callname = r.callname;
            s.buffer = out.data();
            s.length = static_cast<uint16_t>(out.size());
            adapter_.Submit(s);
        }
    }
    void Serve() {
        while (!stop_) {
            nb::NCB listen;
            listen.command = nb::NCBLISTEN;
            listen.name = names_.unique;
            // The name "*" accepts a call from any client name.
            listen.callname = nb::MakeName("*");
            if (adapter_.Submit(listen) != nb::NRC_GOODRET) continue;
            for (bool login = true; !stop_; login = false) {
                std::vector<uint8_t> p(0x4000);
                nb::NCB r;
                r.command = nb::NCBRECV;
                r.lsn = listen.lsn;
                r.buffer = p.data();
                r.length = static_cast<uint16_t>(p.size());
                // NetBIOS counts this timeout in half seconds, so 2 is one second. A receive that
                // runs out leaves the session open and lets the loop look at stop_ again.
                r.rto = 2;
                const uint8_t rc = adapter_.Submit(r);
                if (rc == nb::NRC_CMDTMO) continue;
                if (rc != nb::NRC_GOODRET) break;
                // The length now holds the bytes received. Cutting the buffer to it makes the
                // reply as long as the request, which is the length the two cases below miss by
                // one byte.
                p.resize(r.length);
                ca::PutU16(p, nb_offset::STATUS, 0);
                if (login) {
                    ca::PutU16(p, nb_offset::OPEN_LEVEL, 0);
                    ca::PutU16(p, nb_offset::OPEN_SESSION, listen.lsn);
                } else {
                    std::lock_guard lock(mutex_);
                    if (rewrite_) rewrite_(p);
                }
                nb::NCB s;
                s.command = nb::NCBSEND;
                s.lsn = listen.lsn;
                s.buffer = p.data();
                s.length = static_cast<uint16_t>(p.size());
                if (adapter_.Submit(s) != nb::NRC_GOODRET) break;
            }
            // Reached when a receive or send fails or the server stops. The session is hung up
            // here before the outer loop listens for the next call.
            nb::NCB hang;
            hang.command = nb::NCBHANGUP;
            hang.lsn = listen.lsn;
            adapter_.Submit(hang);
        }
    }

    nb::Adapter adapter_;
    // The names and the group number are written before the threads start and not changed
    // afterwards, so they are read without the mutex.
    NbLocalNames names_;
    uint8_t group_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    Rewrite rewrite_;
    std::thread discovery_, sessions_;
};

// Each case logs in afresh, reads the controller info through a spoiled reply and then asks for
// the controller count to learn whether the session survived. The caller's buffer starts as 0x11
// and the reply body is filled with 0xAB, so even one copied byte would show.
TEST(NetBiosClientFaults, BadRepliesAreNotCopiedAndEndTheSession) {
    platform::machine::ScopedMachineRoot root;
    const auto segment = root.Path() / "segment";
    std::ofstream(root.Path() / "netbios") << "segment = " << segment.string() << "\naddress = 127.23.2.9\n";
    ScriptedServer server(segment);
    ca::ResetTransportTable();
    ASSERT_EQ(ca::AccessInit(0), 0);
    // Registered after AccessInit, this transport takes index 1, the number given to
    // EnumerateSystems and ConnectSystem below.
    ca::RegisterTransport(&NetBiosTransportEntry);
    std::array<ca::SystemListEntry, 4> list{};
    // The count goes in as the room in the list, 4, and comes back as the number of systems found,
    // 1.
    uint16_t count = static_cast<uint16_t>(list.size());
    ASSERT_EQ(ca::EnumerateSystems(1, count, list), ca::RESULT_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].Name(), "FAKE");

    struct Case {
        const char* what;
        ScriptedServer::Rewrite rewrite;
        // A malformed reply gives one fixed client code, while a server status is carried in the
        // low digits: status 5 becomes 0x20000005.
        ca::ResultCode rc;
        bool sessionEnds;
    } cases[] = {
        {"one byte short", [](std::vector<uint8_t>& p) { p.pop_back(); }, 0x400000FE, true},
        {"one byte long", [](std::vector<uint8_t>& p) { p.push_back(0xEE); }, 0x400000FE, true},
        {"a foreign magic", [](std::vector<uint8_t>& p) { ca::PutU16(p, 0, 0x1111); }, 0x400000FE, true},
        {"a server status", [](std::vector<uint8_t>& p) { ca::PutU16(p, nb_offset::STATUS, 5); }, 0x20000005, false},
    };
    for (const auto& c : cases) {
        // The fill runs before the case's own change, so a removed or added byte comes on top of
        // the 0xAB body. It starts at byte 56 and so needs a packet at least that long; login
        // packets do not pass through here.
        server.SetRewrite([&c](std::vector<uint8_t>& p) {
            std::fill(p.begin() + 56, p.end(), uint8_t{0xAB});  // what a blind copy would bring in
            c.rewrite(p);
        });
        // The server listens again only once it has seen the last session end: wait for it, bounded.
        ca::ResultCode connected = ca::ConnectSystem(1, "FAKE", "admin", "x");
        // At most 100 further tries with 50 ms between them, so about five seconds of sleeping
        // before the assertion gives up.
        for (int attempt = 0; attempt < 100 && connected != ca::RESULT_OK; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            connected = ca::ConnectSystem(1, "FAKE", "admin", "x");
        }
        ASSERT_EQ(connected, ca::RESULT_OK) << c.what;
        std::vector<uint8_t> info(84, 0x11);
        EXPECT_EQ(ca::ReadControllerInfo(0, info), c.rc) << c.what;
        EXPECT_EQ(info, std::vector<uint8_t>(84, 0x11)) << c.what;
        // Cleared before the count request, so that a failure there can come from an ended session
        // but not from another spoiled reply.
        server.SetRewrite({});
        uint16_t n = 0;
        // After a broken exchange the session is gone: no stray reply is taken for the next.
        EXPECT_EQ(ca::GetControllerCount(n) != ca::RESULT_OK, c.sessionEnds) << c.what;
    }
    (void)ca::AccessExit();  // the cases above left the session broken on purpose
    ca::ResetTransportTable();
}

}  // namespace
}  // namespace dolvane
