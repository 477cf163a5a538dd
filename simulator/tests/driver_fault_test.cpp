/*
 * Checks what a caller sees when the simulated driver is told to misbehave, and whether the
 * machine changed underneath. Each test opens two ports of a seeded machine, mostly injects a
 * fault, then sends requests and compares the reported result with the stored state. The alarm
 * byte of controller 0 is the usual witness: one helper writes it and another reads it back. Both
 * helpers are ordinary driver calls, so either can use up a pending fault and the order of calls
 * decides which one is hit.
 */
#include <algorithm>

#include "driver_calls.h"
#include "platform/machine/machine_root.h"
#include "simulator/driver_backend.h"
#include "simulator/machine/machine.h"

namespace {

using namespace drvtest;
using platform::driver::INVALID_DEVICE_HANDLE;

class DriverFaultTest : public DriverFixture {
protected:
    void SetUp() override {
        Seed("gaps");  // port 3 hosts controller 0, port 1 controller 2
        p3_ = Open("\\\\.\\Scsi3:");
        p1_ = Open("\\\\.\\Scsi1:");
        ASSERT_NE(p3_, INVALID_DEVICE_HANDLE);
        ASSERT_NE(p1_, INVALID_DEVICE_HANDLE);
    }
    void Inject(sim::DriverFault f) {
        std::string error;
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(sim::InjectDriverFault(f, &error)) << error;
    }
    // Sets the alarm state of controller 0 through port 3; returns what DeviceIoControl said.
    bool SetAlarm(uint8_t v, uint32_t* rc = nullptr) {
        auto buf = Firmware(0, 0x17, 0xFFFF, 1);
        FirmwareData(buf)[0] = v;
        bool ok = Call(p3_, buf);
        // The answer overwrites the request buffer, so the return code is read after the call. A
        // refused request still makes Call return true; only rc tells the two apart.
        if (rc) *rc = ReturnCode(buf);
        return ok;
    }
    uint8_t Alarm() {
        auto buf = Firmware(0, 0x16, 0xFFFF, 1);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
        // call the byte returned is just what the buffer holds.
        EXPECT_TRUE(Call(p3_, buf));
        return FirmwareData(buf)[0];
    }
    platform::driver::DeviceHandle p3_ = INVALID_DEVICE_HANDLE, p1_ = INVALID_DEVICE_HANDLE;
};

TEST_F(DriverFaultTest, FailCallFailsTheNextCallsWithoutExecuting) {
    Inject({.kind = sim::DriverFaultKind::FailCall, .count = 2});
    EXPECT_FALSE(SetAlarm(5));
    EXPECT_FALSE(SetAlarm(6));
    EXPECT_EQ(Alarm(), 0) << "a failed call executes nothing";
    EXPECT_TRUE(SetAlarm(7));
    EXPECT_EQ(Alarm(), 7);
    auto j = Journal();
    int failed = 0;
    // SetUp's two opens are journalled as well, so entries are picked by their fault text instead
    // of by position.
    for (const auto& e : j)
        if (e.fault == "fail") {
            ++failed;
            EXPECT_FALSE(e.ok);
        }
    EXPECT_EQ(failed, 2);
}

// An exception inside the simulator (here a map lookup of a controller the machine does not
// have, after a change) is caught at the driver's edge: the call fails, the journal says
// why, the half-made change is dropped and the next calls work.
TEST_F(DriverFaultTest, ExceptionInsideTheSimulatorFailsOnlyThatCall) {
    sim::SetControlHookForTesting([](sim::Machine& m) {
        // The change comes before the throwing lookup on purpose: reading 9 later would mean the
        // half-made change was kept, reading 5 that the request ran.
        m.controllers.at(0).alarmState = 9;
        (void)m.controllers.at(99);
    });
    EXPECT_FALSE(SetAlarm(5));
    sim::SetControlHookForTesting(nullptr);
    auto j = Journal();
    ASSERT_FALSE(j.empty());
    EXPECT_FALSE(j.back().ok);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(j.back().fault.rfind("simulator fault: ", 0), 0u) << j.back().fault;
    EXPECT_NE(j.back().fault.find("map::at"), std::string::npos) << j.back().fault;
    EXPECT_EQ(Alarm(), 0) << "nothing of the failed call stays";
    EXPECT_TRUE(SetAlarm(7));
    EXPECT_EQ(Alarm(), 7);
}

TEST_F(DriverFaultTest, ExecuteThenFailChangesStateButReportsFailure) {
    Inject({.kind = sim::DriverFaultKind::ExecuteThenFail});
    EXPECT_FALSE(SetAlarm(9));
    // With no count given, the fault covers one call: this read already succeeds, and 9 shows the
    // write took place.
    EXPECT_EQ(Alarm(), 9);
}

TEST_F(DriverFaultTest, ChosenReturnCode) {
    Inject({.kind = sim::DriverFaultKind::ReturnCode, .count = 1, .returnCode = 0x77});
    uint32_t rc = 0;
    // The call succeeds and the refusal shows only in the buffer's return code, unlike FailCall,
    // where the call itself fails.
    EXPECT_TRUE(SetAlarm(3, &rc));
    EXPECT_EQ(rc, 0x77u);
    EXPECT_EQ(Alarm(), 0) << "a refused call executes nothing";
    EXPECT_TRUE(SetAlarm(3, &rc));
    EXPECT_EQ(rc, 1u);
}

TEST_F(DriverFaultTest, FiltersPickTheCalls) {
    // Only firmware commands of controller 2 fail: controller 0's calls and controller 2's
    // other control codes go through.
    Inject({.kind = sim::DriverFaultKind::FailCall, .count = 1, .controller = 2, .controlCode = 0x4C0E});
    auto info = ControllerInfo(2);
    EXPECT_TRUE(Call(p1_, info));
    EXPECT_TRUE(SetAlarm(1));
    // This is the first call to meet both filters. The two before it left the count of 1 unspent,
    // so this one fails and the identical one after it passes.
    auto fw = Firmware(2, 0x15, 0xFFFF, 4);
    EXPECT_FALSE(Call(p1_, fw));
    auto again = Firmware(2, 0x15, 0xFFFF, 4);
    EXPECT_TRUE(Call(p1_, again));
}

TEST_F(DriverFaultTest, FaultsActInTheOrderGiven) {
    Inject({.kind = sim::DriverFaultKind::ReturnCode, .count = 1, .returnCode = 0x41});
    Inject({.kind = sim::DriverFaultKind::ReturnCode, .count = 1, .returnCode = 0x42});
    uint32_t rc = 0;
    // Both faults match this call, but only the older one acts and is spent. The three calls
    // therefore return 0x41, 0x42 and then the normal 1.
    SetAlarm(1, &rc);
    EXPECT_EQ(rc, 0x41u);
    SetAlarm(1, &rc);
    EXPECT_EQ(rc, 0x42u);
    SetAlarm(1, &rc);
    EXPECT_EQ(rc, 1u);
}

TEST_F(DriverFaultTest, UnresponsiveControllerUntilCleared) {
    Inject({.kind = sim::DriverFaultKind::Unresponsive, .controller = 0});
    auto info = ControllerInfo(0);
    EXPECT_FALSE(Call(p3_, info)) << "its port's probe times out";
    EXPECT_FALSE(SetAlarm(1));
    EXPECT_FALSE(SetAlarm(1)) << "it stays silent";
    auto other = ControllerInfo(2);
    EXPECT_TRUE(Call(p1_, other)) << "the other controller still answers";
    EXPECT_EQ(ReturnCode(other), 1u);
    ASSERT_TRUE(sim::ClearFaults());
    EXPECT_TRUE(SetAlarm(1));
    std::string error;
    // The machine has only controllers 0 and 2, so a fault for controller 5 is refused when
    // injected, with a message.
    EXPECT_FALSE(sim::InjectDriverFault({.kind = sim::DriverFaultKind::Unresponsive, .controller = 5}, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DriverFaultTest, FirmwareStatusForTheNextRequestOfASubOpcode) {
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x17, 0xFFF4, 0xABCD, 1));
    auto read = Firmware(0, 0x16, 0xFFFF, 1);
    ASSERT_TRUE(Call(p3_, read));
    EXPECT_EQ(FirmwareStatus(read), sim::FW_SUCCESS) << "another sub-opcode is not touched";
    auto set = Firmware(0, 0x17, 0xFFFF, 1);
    FirmwareData(set)[0] = 4;
    // Three results are kept apart here: the call succeeds, the driver's return code is 1, and
    // only the firmware status and info word carry the fault.
    ASSERT_TRUE(Call(p3_, set));
    EXPECT_EQ(ReturnCode(set), 1u);
    EXPECT_EQ(FirmwareStatus(set), 0xFFF4);
    EXPECT_EQ(FirmwareInfo(set), 0xABCDu);
    EXPECT_EQ(Alarm(), 0) << "the faulted request was not executed";
    EXPECT_TRUE(SetAlarm(4));
    EXPECT_EQ(Alarm(), 4);
}

TEST_F(DriverFaultTest, FaultsAreSavedInTheMachine) {
    Inject({.kind = sim::DriverFaultKind::FailCall, .count = 3, .controlCode = 0x4C0E});
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x15, 7, 1, 2, 0));
    auto dump = sim::DumpMachine();
    ASSERT_TRUE(dump);
    // The dump loads again with the same faults pending.
    ASSERT_TRUE(sim::SeedMachineText(*dump));
    auto again = sim::DumpMachine();
    ASSERT_TRUE(again);
    EXPECT_EQ(*dump, *again);
    // Equal dumps would also result if both had lost the faults, so the sections are looked for by
    // name.
    EXPECT_NE(dump->find("[driver_fault]"), std::string::npos);
    EXPECT_NE(dump->find("[firmware_status]"), std::string::npos);
}

TEST_F(DriverFaultTest, JournalKeepsTheLastEntries) {
    auto text = sim::SampleText("gaps");
    ASSERT_TRUE(text);
    std::string small = *text;
    // 20 is the length of the text being replaced. If the sample's limit changes, find returns
    // npos and replace throws.
    small.replace(small.find("journal_limit = 4096"), 20, "journal_limit = 20");
    std::string error;
    ASSERT_TRUE(sim::SeedMachineText(small, &error)) << error;
    for (int i = 0; i < 100; ++i) {
        auto buf = ControllerInfo(0);
        ASSERT_TRUE(Call(p3_, buf));
    }
    auto j = Journal();
    ASSERT_EQ(j.size(), 20u);
    // 100 calls against a limit of 20 leave sequences 81 to 100. Seeding again restarted the
    // numbering, since the opens in SetUp are not counted.
    EXPECT_EQ(j.back().sequence, 100u);
    for (size_t i = 1; i < j.size(); ++i) EXPECT_EQ(j[i].sequence, j[i - 1].sequence + 1);
    auto file = platform::machine::ReadWholeFile(root_.Path() / "controllers.journal", 1 << 20);
    ASSERT_TRUE(file);
    // The bound is twice the limit, so the file may hold more lines than the 20 entries in view.
    EXPECT_LE(std::count(file->begin(), file->end(), '\n'), 40) << "the file is trimmed, not only the view";
}

}  // namespace
