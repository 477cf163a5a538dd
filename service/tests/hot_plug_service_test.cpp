// The service follows a controller's removal and arrival while a remote console runs
// requests: the requests in flight finish or fail with the transport's codes, none uses a
// handle after it was closed, and the controller count follows the machine.

#include <netinet/in.h>

#include <map>
#include <set>
#include <thread>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/remote_packet.h"
#include "access/transport_table.h"
#include "platform/service/in_process_manager.h"
#include "simulator/controller_ports.h"
#include "simulator/sim_api.h"
#include "ulo_service_fixture.h"

namespace dolvane::testing {
namespace {

namespace ca = ctrlaccess;
namespace svc = platform::service;
using std::chrono::seconds;

// Runs the service under an in-process control manager on a machine with two controllers and takes
// one away while a console thread keeps sending requests. Device events go in through the
// manager's controller, requests go in over loopback, and the simulator adds and removes the
// controllers. The console thread counts its answers in atomics on which the test waits, so each
// step happens under live traffic. At the end the simulator's journal shows whether any call used
// a closed handle.
class HotPlugService : public UloServiceFixture {
protected:
    // SetUp below builds the service itself, with its own network options and dispatcher thread,
    // so the fixture must not start one.
    HotPlugService() { startInSetUp_ = false; }
    void SetUp() override {
        UloServiceFixture::SetUp();
        std::string text = sim::SampleText("gaps").value();
        // The count 8 is the length of "[port 3]". If the sample lost that section, find would
        // return npos and replace would throw.
        text.replace(text.find("[port 3]"), 8, "[port 4]");  // controllers 2 and 0 on ports 1 and 4
        std::string error;
        ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
        CUloService::Options options;
        // Port 0 lets the system pick a free port, so clients must ask Port() for the real one.
        options.network = NetworkSettings{INADDR_LOOPBACK, 0};
        service_ = std::make_unique<CUloService>(options);
        manager_ = std::make_unique<svc::InProcessServiceManager>(std::vector<std::string>{kServiceName});
        dispatcher_ = std::thread([this] { service_->StartDispatcher(); });
        // Nothing may connect or send events before the service reports that it runs.
        ASSERT_TRUE(manager_->Controller().WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    }
    // gtest calls this even after SetUp failed halfway, when there may be no thread or manager
    // yet; hence the joinable check. The thread runs inside service_, so it is joined before the
    // service is destroyed.
    void TearDown() override {
        if (dispatcher_.joinable()) {
            manager_->Controller().Control(svc::SERVICE_CONTROL_STOP);
            dispatcher_.join();
        }
        service_.reset();
        manager_.reset();
        ca::ResetTransportTable();
    }
    // The default entry serves interface arrivals, which name no watched handle.
    uint32_t Event(uint32_t type, uint32_t deviceType, const HotPlugEntry& e = {}) {
        svc::DeviceEventData d{deviceType, static_cast<uint64_t>(e.device), e.notification, {}};
        return manager_->Controller().Control(svc::SERVICE_CONTROL_DEVICEEVENT, type, d);
    }
    std::vector<uint8_t> InfoRead(uint16_t session, uint8_t controller) {
        ca::FirmwareRequest body = ca::FirmwareRequest::ForFirmware(0, 84, 0x28, 0xFFFF);
        std::vector<uint8_t> block(84);
        ca::RequestRecord r = ca::FirmwareRecord(ca::CLASS_FIRMWARE, ca::ACCESS_READ, body.Span(), block);
        std::vector<uint8_t> p;
        EXPECT_EQ(ca::BuildRequestPacket(session, controller, r, p), ca::RESULT_OK);
        return p;
    }
    // Returns -1 when there is no answer or its status is not RS_DONE, so a failed exchange cannot
    // pass for a count of zero.
    int Count(TestClient& c, uint16_t session) {
        auto r = c.Exchange(ca::BuildSessionPacket(ca::RF_NODECNT, session));
        return r && ca::GetU16(*r, 6) == ca::RS_DONE ? (*r)[14] : -1;
    }

    std::unique_ptr<svc::InProcessServiceManager> manager_;
    std::thread dispatcher_;
};

// No control call uses a handle of this machine after its close.
void ExpectNoCallOnAClosedHandle() {
    std::string error;
    auto journal = sim::ReadJournal(&error);
    ASSERT_TRUE(journal) << error;
    // A handle value may be given out again, so an Open takes it off the closed set; only calls
    // between a Close and the next Open of that value count as errors.
    std::set<int64_t> closed;
    for (const auto& e : *journal) {
        if (e.kind == sim::EntryKind::Close) closed.insert(e.handle);
        if (e.kind == sim::EntryKind::Open) closed.erase(e.handle);
        if (e.kind == sim::EntryKind::Control) {
            EXPECT_FALSE(closed.count(e.handle)) << "call " << e.sequence;
        }
    }
}

TEST_F(HotPlugService, RequestsRunWhileAControllerGoesAndComesBack) {
    ASSERT_TRUE(sim::ClearJournal());
    TestClient c(Port(), seconds(30));
    auto session = c.Login("admin", "Secret");
    ASSERT_TRUE(session);
    ASSERT_EQ(Count(c, *session), 2);

    std::atomic<bool> stop{false};
    std::atomic<int> lost{0}, ok{0}, failed{0};
    std::thread console([&] {
        TestClient w(Port(), seconds(30));
        auto s = w.Login("viewer", "Look");
        if (!s) return void(++lost);
        for (uint8_t i = 0; !stop; ++i) {
            // Alternates between controllers 0 and 1, so about half of the requests go to each.
            auto r = w.Exchange(InfoRead(*s, i % 2));
            // Two results are told apart: a missing or unfinished answer is lost and ends the
            // thread, while a finished answer with a transport error only counts as failed.
            if (!r || ca::GetU16(*r, 6) != ca::RS_DONE) return void(++lost);
            ++(ca::GetU32(*r, 8) == ca::RESULT_OK ? ok : failed);
        }
    });
    auto wait = [&](int answered) { return WaitFor([&] { return ok + failed >= answered; }); };
    ASSERT_TRUE(wait(20));

    // The entry is copied before the events, because the removal changes the table while later
    // events still need its notification.
    const HotPlugEntry port4 = service_->HotPlugEntries()[1];
    ASSERT_EQ(port4.name, "\\\\.\\Scsi4:");
    EXPECT_EQ(Event(svc::DBT_DEVICEQUERYREMOVE, svc::DBT_DEVTYP_HANDLE, port4), 0u);
    sim::PortChange removal;
    // The port may report Busy while console requests are under way, so the removal is tried again
    // until it gives another result.
    ASSERT_TRUE(WaitFor([&] { return (removal = sim::RemoveControllerFromPort(4)) != sim::PortChange::Busy; }));
    ASSERT_EQ(removal, sim::PortChange::Done);
    EXPECT_EQ(Event(svc::DBT_DEVICEREMOVECOMPLETE, svc::DBT_DEVTYP_HANDLE, port4), 0u);
    EXPECT_EQ(Count(c, *session), 1);
    // Twenty further answers cover both controllers several times, so failures from the removed
    // one have to show up.
    const int before = ok + failed;
    ASSERT_TRUE(wait(before + 20));
    EXPECT_GT(failed.load(), 0);  // the controller that went answers with the transport's codes

    ASSERT_EQ(sim::PutControllerOnPort(4, 0), sim::PortChange::Done);
    EXPECT_EQ(Event(svc::DBT_DEVICEARRIVAL, svc::DBT_DEVTYP_DEVICEINTERFACE), 0u);
    EXPECT_EQ(Count(c, *session), 2);
    EXPECT_EQ(service_->HotPlugEntries()[1].name, "\\\\.\\Scsi4:");
    const int okBefore = ok;
    ASSERT_TRUE(WaitFor([&] { return ok >= okBefore + 20; }));
    // The flag ends the console's loop; lost is read only after the join, when the thread can no
    // longer change it.
    stop = true;
    console.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(manager_->Controller().Status().currentState, svc::SERVICE_RUNNING);
    ExpectNoCallOnAClosedHandle();
}

}  // namespace
}  // namespace dolvane::testing
