// Hot removal and arrival of controllers on SCSI ports: the driver stand-in answers a
// removed port as a missing device, old handles stay dead after an arrival, the machine
// file keeps what changed, and a removal is refused while a request is in flight.
#include <atomic>
#include <future>
#include <thread>

#include "platform/machine/run_program.h"
#include "simulator/controller_ports.h"
#include "simulator/driver_backend.h"
#include "simulator/tests/driver_calls.h"

namespace {

using namespace drvtest;
namespace drv = platform::driver;

constexpr uint32_t kDrvVersion = 0x4C01;

// Controllers 2 and 0 on ports 1 and 4.
void SeedPortsOneAndFour() {
    // The sample has its second controller on port 3; moving it to 4 leaves ports 0, 2 and 3 free.
    // ASSERT macros leave only this function, but a fatal failure inside SetUp also keeps the test
    // body from running.
    std::string text = sim::SampleText("gaps").value();
    const auto at = text.find("[port 3]");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, "[port 4]");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(text, &error)) << error;
}

// A failed dump becomes an empty string, so a test that looks for a line in it fails instead of
// reading an empty optional.
std::string Dump() { return sim::DumpMachine().value_or(""); }

class ControllerPorts : public DriverFixture {
protected:
    // The fixture's machine root is a member and exists before SetUp runs, so the seed goes into
    // the fresh directory.
    void SetUp() override { SeedPortsOneAndFour(); }
    // DRV_VERSION on a handle: the call's result and the driver's ReturnCode.
    std::pair<bool, uint32_t> Version(drv::DeviceHandle h) {
        auto srb = Srb(kDrvVersion, {0, 0});
        const bool ok = Call(h, srb);
        // The ReturnCode is read only when the call succeeded, because a failed call leaves no
        // answer in the buffer. The result is then {false, 0}, which cannot be mistaken for
        // success, {true, 1}.
        return {ok, ok ? ReturnCode(srb) : 0};
    }
};

TEST_F(ControllerPorts, RemovedPortIsAMissingDeviceAndItsOldHandlesFail) {
    const auto h = Open("\\\\.\\Scsi1:");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    EXPECT_EQ(Version(h), std::make_pair(true, 1u));
    std::string error;
    ASSERT_EQ(sim::RemoveControllerFromPort(1, &error), sim::PortChange::Done) << error;

    auto srb = Srb(kDrvVersion, {0, 0});
    const auto before = srb;
    uint32_t returned = 7;
    EXPECT_FALSE(Call(h, srb, &returned));
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(srb, before);  // nothing written back
    // The call on the dead handle is still journaled, with the removal named as its fault.
    EXPECT_EQ(Journal().back().fault, "device removed");
    EXPECT_EQ(drv::OpenDevice("\\\\.\\Scsi1:"), drv::INVALID_DEVICE_HANDLE);
    // The other port is untouched.
    const auto other = Open("\\\\.\\Scsi4:");
    EXPECT_EQ(Version(other), std::make_pair(true, 1u));

    const std::string dump = Dump();
    // The port's section goes, while the controller's own section stays and is marked as removed,
    // so it can be put back later.
    EXPECT_EQ(dump.find("[port 1]"), std::string::npos);
    EXPECT_NE(dump.find("removed = yes"), std::string::npos);
    // The machine file keeps the removal: it loads again as it was.
    sim::Machine m;
    ASSERT_TRUE(sim::SeedMachineText(dump, &error)) << error;
    // Loading the dump and dumping again must give the same text, which shows that the removed
    // state survives a round trip through the file.
    EXPECT_EQ(Dump(), dump);
}

TEST_F(ControllerPorts, PutBackAnswersOnNewHandlesOnly) {
    // Opened before the removal, so it belongs to the device that goes away, even though the same
    // controller returns to the same port.
    const auto old = Open("\\\\.\\Scsi1:");
    std::string error;
    ASSERT_EQ(sim::RemoveControllerFromPort(1, &error), sim::PortChange::Done) << error;
    ASSERT_EQ(sim::PutControllerOnPort(1, 2, &error), sim::PortChange::Done) << error;
    EXPECT_FALSE(Version(old).first);  // a handle of the device that went stays dead
    const auto fresh = Open("\\\\.\\Scsi1:");
    ASSERT_NE(fresh, drv::INVALID_DEVICE_HANDLE);
    EXPECT_EQ(Version(fresh), std::make_pair(true, 1u));
    auto info = ControllerInfo(2);
    ASSERT_TRUE(Call(fresh, info));
    EXPECT_EQ(ReturnCode(info), 1u);
    const std::string dump = Dump();
    EXPECT_EQ(dump.find("removed = yes"), std::string::npos);
    // The machine file counts the arrival and gives the port's device instance 1, so the
    // difference between the first device and the one put back is kept on disk.
    EXPECT_NE(dump.find("port_arrivals = 1"), std::string::npos);
    EXPECT_NE(dump.find("[port 1]\ncontroller = 2\ninstance = 1"), std::string::npos);
}

TEST_F(ControllerPorts, NewControllerFromASampleTakesTheLowestFreeNumber) {
    std::string error;
    int number = -1;
    // The call returns the chosen number through `number`; -1 could not pass the check below if it
    // were left unset.
    ASSERT_EQ(sim::PutSampleControllerOnPort(6, "fc", number, &error), sim::PortChange::Done) << error;
    EXPECT_EQ(number, 1);  // 0 and 2 are taken
    const auto h = Open("\\\\.\\Scsi6:");
    ASSERT_NE(h, drv::INVALID_DEVICE_HANDLE);
    auto info = ControllerInfo(1);
    ASSERT_TRUE(Call(h, info));
    EXPECT_EQ(ReturnCode(info), 1u);
    auto wrong = ControllerInfo(0);  // the port answers for its own controller only
    ASSERT_TRUE(Call(h, wrong));
    // DeviceIoControl itself succeeds here. The refusal is in the answer, as
    // RC_NO_SUCH_CONTROLLER, so checking the call's result alone would miss it.
    EXPECT_EQ(ReturnCode(wrong), 0xE5u);
}

TEST_F(ControllerPorts, RefusalsChangeNothing) {
    // Taken before the table, because the calls run while the table is being filled, from top to
    // bottom. The single comparison at the end therefore covers all of them together.
    const std::string before = Dump();
    int number = -1;
    struct Case {
        const char* what;
        sim::PortChange change;
    } cases[] = {
        {"remove from an empty port", sim::RemoveControllerFromPort(0)},
        {"remove from port 16", sim::RemoveControllerFromPort(16)},
        {"put on a port in use", sim::PutControllerOnPort(4, 2)},
        {"put a controller that is on a port", sim::PutControllerOnPort(5, 2)},
        {"put an unknown controller", sim::PutControllerOnPort(5, 9)},
        {"an unknown sample", sim::PutSampleControllerOnPort(5, "nosuch", number)},
        {"a sample without controllers", sim::PutSampleControllerOnPort(5, "none", number)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.change, sim::PortChange::Refused) << c.what;
    EXPECT_EQ(Dump(), before);
}

TEST_F(ControllerPorts, RemovalWhileARequestIsInFlightIsRefusedAsBusy) {
    const auto h = Open("\\\\.\\Scsi4:");
    // `inside` tells the test that the request has reached the hook, and `release` lets the hook
    // return. Between the two the request is certainly in flight.
    std::promise<void> inside, release;
    auto released = release.get_future().share();
    std::atomic<bool> first{true};
    sim::SetControlHookForTesting([&](sim::Machine&) {
        // Only the first request blocks. A later one returns at once, which also matters because
        // setting `inside` a second time would throw.
        if (!first.exchange(false)) return;
        inside.set_value();
        // The wait is limited so that the calling thread cannot hang for ever when the release
        // never comes.
        released.wait_for(std::chrono::seconds(10));
    });
    std::thread call([&] { Version(h); });
    // Removing the controller before the hook is entered could succeed, since no request would be
    // in progress yet.
    ASSERT_EQ(inside.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::string error;
    EXPECT_EQ(sim::RemoveControllerFromPort(4, &error), sim::PortChange::Busy);
    EXPECT_NE(error.find("busy"), std::string::npos);
    release.set_value();
    // The hook refers to local variables of this test, so the thread must finish before the hook
    // is cleared and those variables go out of scope.
    call.join();
    sim::SetControlHookForTesting({});
    // The same removal now succeeds, so the busy answer came from the pending request and not from
    // the port.
    EXPECT_EQ(sim::RemoveControllerFromPort(4, &error), sim::PortChange::Done) << error;
}

TEST(ControllerPortFile, InconsistentRemovalsAreRefused) {
    platform::machine::ScopedMachineRoot root;
    const std::string base = sim::SampleText("gaps").value();
    // Each case makes one edit to a valid machine text. The last one deletes the section of port
    // 1, which leaves controller 2 without a port and without the removed mark.
    struct Case {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"removed but on a port", "[controller 0]\n", "[controller 0]\nremoved = yes\n"},
        {"instance beyond the arrivals", "[port 1]\ncontroller = 2\n", "[port 1]\ncontroller = 2\ninstance = 3\n"},
        {"on no port and not removed", "[port 1]\ncontroller = 2\n", ""},
    };
    for (const auto& c : cases) {
        std::string text = base;
        const auto at = text.find(c.from);
        // Without a match the text would not carry the intended contradiction, so the case stops
        // here with its name.
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, c.from.size(), c.to);
        std::string error;
        EXPECT_FALSE(sim::SeedMachineText(text, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ControllerPortTool, CtrlsimRemovesAndPutsBack) {
    platform::machine::ScopedMachineRoot root;
    // ctrlsim runs as a separate process and sees this machine only through the machine directory,
    // so each command must find what the one before it stored.
    SeedPortsOneAndFour();
    const std::string ctrlsim = CTRLSIM_PATH;
    using raidsuite::testing::RunProgram;
    auto r = RunProgram({ctrlsim, "controller", "remove", "4"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A repeated removal is well formed but refused, which gives exit code 1; the malformed
    // command at the end gives 2.
    r = RunProgram({ctrlsim, "controller", "remove", "4"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("port 4 hosts no controller"), std::string::npos) << r.err;
    r = RunProgram({ctrlsim, "show"});
    EXPECT_NE(r.out.find("removed controller 0"), std::string::npos) << r.out;
    r = RunProgram({ctrlsim, "controller", "put", "4", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = RunProgram({ctrlsim, "controller", "put", "7", "--sample", "default"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Controller 0 is back on port 4 and controller 2 is still on port 1, so the new one gets
    // number 1.
    EXPECT_EQ(r.out, "controller 1 on port 7\n");
    r = RunProgram({ctrlsim, "controller", "put", "x"});
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
