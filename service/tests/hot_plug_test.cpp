// The framework's hot-plug table on a simulated machine with controllers on SCSI ports 1
// and 4, its device events delivered through the in-process control manager.

#include <gtest/gtest.h>

#include <thread>

#include "access/driver_buffer.h"
#include "platform/driver/driver.h"
#include "platform/machine/test_root.h"
#include "platform/service/in_process_manager.h"
#include "service/nt_service.h"
#include "simulator/controller_ports.h"
#include "simulator/sim_api.h"

namespace svc = platform::service;
namespace drv = platform::driver;
using dolvane::CNTService;
using dolvane::HotPlugEntry;
using std::chrono::seconds;

namespace {

// Drives the service framework's hot-plug table through device events and checks its entries, the
// service state and the handles after each one. PortWatcher stands in for a full service and
// merely counts how often its controllers are opened and closed, which makes each pause and
// continue visible. The fixture seeds the machine, runs the dispatcher on a thread of its own and
// sends events through the control manager. An entry is found by its notification: a query-remove
// closes its handle and pauses the service, and a later event either watches the port again or
// clears the entry.
class PortWatcher : public CNTService {
public:
    PortWatcher() : CNTService("Ombrix", "dolvane", 2, 3) {
        // The first callback runs on continue and on arrival, the second on pause. Starting the
        // service does not call the first, so both counters are still 0 when a test begins.
        SetControllerAccess({[this] { ++opens; }, [this] { ++closes; }});
    }
    // Atomic because the callbacks may run on another thread than the test that reads the
    // counters.
    std::atomic<int> opens{0}, closes{0};
};

void SeedPortsOneAndFour() {
    std::string text = sim::SampleText("gaps").value();
    text.replace(text.find("[port 3]"), 8, "[port 4]");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
}

// Tells whether a handle is still open by sending a version request. Both the control call and the
// return code inside the buffer must report success, and a closed handle yields false.
bool Answers(drv::DeviceHandle h) {
    ctrlaccess::DriverBuffer b(ctrlaccess::DRV_VERSION, 2, 10);
    const auto n = static_cast<uint32_t>(b.Size());
    return drv::DeviceIoControl(h, drv::IOCTL_SCSI_MINIPORT, b.Bytes().data(), n, n, nullptr) &&
           b.ReturnCode() == ctrlaccess::DRIVER_RETURN_SUCCESS;
}

class HotPlugTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine has to be seeded before the dispatcher starts, because the service fills its
        // table from the ports it finds at start.
        SeedPortsOneAndFour();
        dispatcher_ = std::thread([this] { service_.StartDispatcher(); });
        ASSERT_TRUE(Controller().WaitForState(svc::SERVICE_RUNNING, seconds(10)));
    }
    void TearDown() override { Stop(); }
    // May run twice, once from a test and again from TearDown: after the join the thread is not
    // joinable and the second call returns at once. A service that has already stopped is sent no
    // further control.
    void Stop() {
        if (!dispatcher_.joinable()) return;
        if (Controller().Status().currentState != svc::SERVICE_STOPPED) Controller().Control(svc::SERVICE_CONTROL_STOP);
        dispatcher_.join();
    }
    svc::ServiceController& Controller() { return manager_.Controller(); }
    uint32_t Event(uint32_t type, uint32_t deviceType, svc::NotificationHandle n, uint64_t handle = 0) {
        svc::DeviceEventData d{deviceType, handle, n, {}};
        return Controller().Control(svc::SERVICE_CONTROL_DEVICEEVENT, type, d);
    }
    // Hands back a copy, so a test can hold the state from before an event and compare it with the
    // table afterwards.
    HotPlugEntry Entry(size_t i) { return service_.HotPlugEntries()[i]; }
    size_t EntriesInUse() {
        size_t n = 0;
        for (const auto& e : service_.HotPlugEntries()) n += e.InUse() ? 1 : 0;
        return n;
    }
    uint32_t State() { return Controller().Status().currentState; }

    // Declared first so that it is built before the service and destroyed after it; the service
    // then never outlives the machine it works on.
    platform::machine::ScopedMachineRoot root_;
    PortWatcher service_;
    svc::InProcessServiceManager manager_{{"Ombrix"}};
    std::thread dispatcher_;
};

// Ports without a controller take no slot, so port 4 follows port 1 directly as entry 1.
TEST_F(HotPlugTable, EntriesHoldThePortsThatHostControllers) {
    EXPECT_EQ(Entry(0).name, "\\\\.\\Scsi1:");
    EXPECT_EQ(Entry(1).name, "\\\\.\\Scsi4:");
    for (size_t i : {0, 1}) {
        EXPECT_NE(Entry(i).notification, 0u) << i;
        EXPECT_TRUE(Answers(Entry(i).device)) << i;
    }
    EXPECT_NE(Entry(0).notification, Entry(1).notification);
    EXPECT_EQ(EntriesInUse(), 2u);
}

TEST_F(HotPlugTable, RefusedRemovalWatchesThePortAgainUnderANewNotification) {
    const HotPlugEntry before = Entry(0);
    EXPECT_EQ(Event(svc::DBT_DEVICEQUERYREMOVE, svc::DBT_DEVTYP_HANDLE, before.notification, before.device), 0u);
    EXPECT_EQ(State(), svc::SERVICE_PAUSED);
    EXPECT_EQ(service_.closes.load(), 1);
    EXPECT_EQ(Entry(0).device, drv::INVALID_DEVICE_HANDLE);
    EXPECT_FALSE(Answers(before.device));  // closed
    // The event carries the old notification, since the entry keeps it while the service is
    // paused. Only now does the port get a new handle and a new notification.
    EXPECT_EQ(Event(svc::DBT_DEVICEQUERYREMOVEFAILED, svc::DBT_DEVTYP_HANDLE, before.notification), 0u);
    EXPECT_EQ(State(), svc::SERVICE_RUNNING);
    const HotPlugEntry after = Entry(0);
    EXPECT_EQ(after.name, before.name);
    EXPECT_TRUE(Answers(after.device));
    EXPECT_NE(after.notification, 0u);
    EXPECT_NE(after.notification, before.notification);
    EXPECT_FALSE(svc::UnregisterDeviceNotification(before.notification));  // the old one is gone
}

TEST_F(HotPlugTable, RemovalOfAControllerClearsItsEntry) {
    const HotPlugEntry port4 = Entry(1);
    ASSERT_EQ(Event(svc::DBT_DEVICEQUERYREMOVE, svc::DBT_DEVTYP_HANDLE, port4.notification, port4.device), 0u);
    std::string error;
    // Done is expected at the first try, as the query-remove has already closed the service's
    // handles.
    ASSERT_EQ(sim::RemoveControllerFromPort(4, &error), sim::PortChange::Done) << error;
    // A pending removal changes nothing; the service stays paused until the removal is complete.
    EXPECT_EQ(Event(svc::DBT_DEVICEREMOVEPENDING, svc::DBT_DEVTYP_HANDLE, port4.notification), 0u);
    EXPECT_EQ(State(), svc::SERVICE_PAUSED);
    EXPECT_EQ(Event(svc::DBT_DEVICEREMOVECOMPLETE, svc::DBT_DEVTYP_HANDLE, port4.notification), 0u);
    EXPECT_EQ(State(), svc::SERVICE_RUNNING);
    EXPECT_FALSE(Entry(1).InUse());
    EXPECT_EQ(Entry(0).name, "\\\\.\\Scsi1:");
    // A new controller arrives: the interface arrival watches it too.
    int number = -1;
    ASSERT_EQ(sim::PutSampleControllerOnPort(6, "default", number, &error), sim::PortChange::Done) << error;
    // The continue after the removal has already raised the counter, so the arrival is measured
    // from here.
    const int opens = service_.opens.load();
    EXPECT_EQ(Event(svc::DBT_DEVICEARRIVAL, svc::DBT_DEVTYP_DEVICEINTERFACE, 0), 0u);
    EXPECT_EQ(service_.opens.load(), opens + 1);
    EXPECT_EQ(Entry(0).name, "\\\\.\\Scsi1:");
    // The new port takes the slot that port 4 left free, and entry 0 does not move.
    EXPECT_EQ(Entry(1).name, "\\\\.\\Scsi6:");
    EXPECT_EQ(EntriesInUse(), 2u);
    EXPECT_EQ(State(), svc::SERVICE_RUNNING);
}

// Handle events whose notification names no entry pause and continue as any (the table
// sets no condition), but close no handle and leave every entry as it is.
TEST_F(HotPlugTable, HandleEventsOfNoEntryPauseAndContinueButCloseNoHandle) {
    const auto entries = service_.HotPlugEntries();
    // A handle of this process that is no entry's: an event naming it must not close it.
    const drv::DeviceHandle foreign = drv::OpenDevice("\\\\.\\Scsi1:");
    ASSERT_NE(foreign, drv::INVALID_DEVICE_HANDLE);
    struct Step {
        uint32_t type;
        svc::NotificationHandle notification;
        uint64_t handle;
        // Running totals since the service started, not the change made by one step.
        int closes, opens;
        uint32_t state;
    };
    const auto f = static_cast<uint64_t>(foreign);
    const auto own = static_cast<uint64_t>(entries[0].device);
    // Arrival and remove-pending handle events leave the counters alone. Each query-remove adds
    // one close and pauses; the query-remove-failed or remove-complete after it adds one open and
    // continues. Notification 0 behaves like the unknown 999.
    const Step steps[] = {
        {svc::DBT_DEVICEARRIVAL, 999, f, 0, 0, svc::SERVICE_RUNNING},
        {svc::DBT_DEVICEREMOVEPENDING, 999, f, 0, 0, svc::SERVICE_RUNNING},
        {svc::DBT_DEVICEQUERYREMOVE, 999, f, 1, 0, svc::SERVICE_PAUSED},
        {svc::DBT_DEVICEQUERYREMOVEFAILED, 999, f, 1, 1, svc::SERVICE_RUNNING},
        {svc::DBT_DEVICEQUERYREMOVE, 0, f, 2, 1, svc::SERVICE_PAUSED},
        {svc::DBT_DEVICEREMOVECOMPLETE, 0, f, 2, 2, svc::SERVICE_RUNNING},
        // The service's own handle named with another notification is not closed either.
        {svc::DBT_DEVICEQUERYREMOVE, 999, own, 3, 2, svc::SERVICE_PAUSED},
        {svc::DBT_DEVICEREMOVECOMPLETE, 999, own, 3, 3, svc::SERVICE_RUNNING},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Event(s.type, svc::DBT_DEVTYP_HANDLE, s.notification, s.handle), 0u) << s.type;
        EXPECT_EQ(service_.closes.load(), s.closes) << s.type;
        EXPECT_EQ(service_.opens.load(), s.opens) << s.type;
        EXPECT_EQ(State(), s.state) << s.type;
    }
    EXPECT_TRUE(Answers(foreign));
    EXPECT_TRUE(Answers(entries[0].device));
    // A remove-complete of another device type still continues; other types do nothing.
    EXPECT_EQ(Event(svc::DBT_DEVICEREMOVECOMPLETE, 2, 0), 0u);
    EXPECT_EQ(service_.opens.load(), 4);
    EXPECT_EQ(Event(svc::DBT_DEVICEQUERYREMOVE, 2, 0), 0u);
    EXPECT_EQ(service_.closes.load(), 3);
    // An event type the service does not handle is answered with an error, where the handled ones
    // return 0.
    EXPECT_EQ(Event(0x8006, svc::DBT_DEVTYP_HANDLE, entries[0].notification), svc::ERROR_CALL_NOT_IMPLEMENTED);
    EXPECT_EQ(State(), svc::SERVICE_RUNNING);
    const auto now = service_.HotPlugEntries();
    // Comparing with the first snapshot shows that no entry was closed and opened again in
    // between, as that would have brought a new notification.
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].device, entries[i].device) << i;
        EXPECT_EQ(now[i].notification, entries[i].notification) << i;
    }
    drv::CloseDevice(foreign);
}

TEST_F(HotPlugTable, StopReleasesEveryHandleAndNotification) {
    // Taken before the stop, because the table is empty afterwards and the old handles and
    // notifications could not be tried.
    const auto entries = service_.HotPlugEntries();
    Stop();
    EXPECT_EQ(EntriesInUse(), 0u);
    for (size_t i : {0, 1}) {
        EXPECT_FALSE(Answers(entries[i].device)) << i;
        // Unregistering returns false for a notification that is already gone, which shows that
        // the stop released it.
        EXPECT_FALSE(svc::UnregisterDeviceNotification(entries[i].notification)) << i;
    }
}

}  // namespace
