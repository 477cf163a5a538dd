// Controller maintenance through the object library on the simulated controller: the device
// state patch, the log buffer clear, the fault bus test stop and the removal of enclosure
// configurations; each with the bytes the controller received and its refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/direct_requests.h"
#include "access/firmware_requests.h"
#include "access/result_code.h"
#include "model/drives/tests/sim_round_trip_fixture.h"

namespace model::testing {
namespace {

// Runs maintenance calls on the simulated controller and checks both the bytes it received and the
// status kept on failure. Firmware picks the journal entries of one opcode, DataOf gives their
// data, and Calls lists the requests in order. Refusals come either from the simulated firmware's
// own checks or from SetNextFirmwareStatus, which plants this status for a chosen opcode. The
// journal is cleared wherever requests from earlier steps would spoil a count.
constexpr uint16_t kRefusal = 0x0F;

// Logical drive 7 of the default sample is the single disk at channel 0, position 3.
TEST_F(SimRoundTripTest, DevicePatchSendsItsRecordToTheDriveDisk) {
    OpenScanned("default");
    CLogicalDrive* drive = Logical(7);
    ASSERT_NE(drive, nullptr);
    // The scan has sent requests of its own. Clearing the journal leaves only those of the patch.
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(drive->PatchDevices()) << std::hex << drive->status;
    const auto patches = Firmware(0x20000027);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].addressWord, 0x00110130u) << "the disk's address";
    const auto data = DataOf(patches[0]);
    ASSERT_EQ(data.size(), 529u);
    // The record starts with three words: the driver word, 0 and 1. The format byte follows at
    // offset 12.
    EXPECT_EQ(ctrlaccess::GetU32(data, 0), controller_->driverWord);
    EXPECT_EQ(ctrlaccess::GetU32(data, 4), 0u);
    EXPECT_EQ(ctrlaccess::GetU32(data, 8), 1u);
    EXPECT_EQ(data[12], 14) << "the configuration format from firmware x.30";
    EXPECT_EQ(data[13], 0);
    EXPECT_EQ(data[14], 0);
    EXPECT_EQ(patches[0].firmwareStatus, 1);
}

// The firmware's own checks: a patch in the older format on x.30 firmware is refused.
TEST_F(SimRoundTripTest, DevicePatchInTheOlderFormatIsRefusedByNewerFirmware) {
    OpenScanned("default");
    // The request has 10 bytes of head, with channel, position and length at 4, 6 and 8, followed
    // by 529 bytes of data: 539 in all. Offsets 18 and 22 are therefore offsets 8 and 12 of the
    // data, the word 1 and the format byte.
    std::vector<uint8_t> request(539);
    ctrlaccess::PutU16(request, 4, 0);  // channel
    ctrlaccess::PutU16(request, 6, 3);  // position
    ctrlaccess::PutU16(request, 8, 529);
    ctrlaccess::PutU32(request, 18, 1);
    request[22] = 1;
    const ctrlaccess::DeviceLocation disk{0, 0, 0, 3};
    EXPECT_EQ(ctrlaccess::WriteDeviceOp27(disk, request), ctrlaccess::ControllerResult(0xFFF1));
    // Only the format byte changes between the refused and the accepted request, so nothing else
    // can explain the refusal.
    request[22] = 14;
    EXPECT_EQ(ctrlaccess::WriteDeviceOp27(disk, request), 0u);
    EXPECT_EQ(DataOf(Firmware(0x20000027).back()).size(), 529u) << "the data after the location and length";
    const ctrlaccess::DeviceLocation processor{0, 0, 0, 5};
    // The record still names position 3 while the location names 5, and the different code shows
    // that the target device is checked apart from the format.
    EXPECT_EQ(ctrlaccess::WriteDeviceOp27(processor, request), ctrlaccess::ControllerResult(0xFFFE));
    // Records whose length word runs past them are refused before anything is sent.
    ASSERT_TRUE(sim::ClearJournal());
    // 530 claims one byte more than the 529 that follow the head. The next call passes 9 bytes,
    // which cuts the length word at offset 8 in half.
    ctrlaccess::PutU16(request, 8, 530);
    EXPECT_EQ(ctrlaccess::WriteDeviceOp27(disk, request), ctrlaccess::RC_IOCTL_BAD_PARAMETER);
    EXPECT_EQ(ctrlaccess::WriteDeviceOp27(disk, std::span(request).first(9)), ctrlaccess::RC_IOCTL_BAD_PARAMETER);
    EXPECT_TRUE(Firmware(0x20000027).empty());
}

TEST_F(SimRoundTripTest, ClearLogBufferEmptiesTheMessageLogAndStopsAtARefusal) {
    const std::string entry = "\n[message 0]\nkind = 0\nsource = \"BIOS\"\ntext = \"cache ok\"\n";
    // The sample is edited as it is opened: the message goes in just before the first host
    // section, so there is a log entry to lose.
    Open("default", {{"\n[host 0 0]", entry + "\n[host 0 0]"}});
    ASSERT_TRUE(controller_->ClearLogBuffer()) << std::hex << controller_->status;
    // The order is part of the contract: the request that empties the log comes last, after both
    // others have succeeded.
    EXPECT_EQ(Calls(), (std::vector<Call>{Fw(0x2000002E), Fw(0x2000002F), Fw(0x7E)}));
    const auto clear = Firmware(0x7E);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(DataOf(clear[0]), (std::vector<uint8_t>{0, 0, 0, 0})) << "the driver word";
    EXPECT_EQ(clear[0].addressWord, 0xFFFFu);
    EXPECT_EQ(Firmware(0x2000002E).at(0).addressWord, 0x2FFFFu);
    auto text = sim::DumpMachine();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->find("[message 0]"), std::string::npos) << "the log is empty";

    // Each of the three steps is refused in turn. The controller is opened afresh every time,
    // because a log emptied earlier could not show that it was kept.
    for (uint32_t failing : {0x2000002Eu, 0x2000002Fu, 0x7Eu}) {
        SCOPED_TRACE(failing);
        TearDown();
        Open("default", {{"\n[host 0 0]", entry + "\n[host 0 0]"}});
        ASSERT_TRUE(sim::SetNextFirmwareStatus(failing, kRefusal, 0));
        EXPECT_FALSE(controller_->ClearLogBuffer());
        EXPECT_EQ(controller_->status, ctrlaccess::ControllerResult(kRefusal));
        EXPECT_EQ(Calls().back(), Fw(failing)) << "nothing after the refused step";
        text = sim::DumpMachine();
        // The log survives a refusal at any step, even when the two earlier requests went through,
        // so only 0x7E empties it.
        EXPECT_NE(text.value_or("").find("[message 0]"), std::string::npos) << "the log is kept";
    }
}

TEST_F(SimRoundTripTest, FaultBusTestStopIsAnsweredAndStartIsRefusedWithoutAFaultBus) {
    OpenScanned("default");
    ASSERT_TRUE(sim::ClearJournal());
    ASSERT_TRUE(controller_->TestFaultBus(0)) << std::hex << controller_->status;
    const auto stop = Firmware(0x51);
    ASSERT_EQ(stop.size(), 1u);
    const auto data = DataOf(stop[0]);
    ASSERT_EQ(data.size(), 38u);
    // The first byte tells stop from start: 0 here, 1 in the request built below.
    EXPECT_EQ(data[0], 0);
    // A start on a channel that has no fault bus: the firmware refuses it with the channel.
    std::vector<uint8_t> start(38);
    start[0] = 1;
    start[1] = 1;
    EXPECT_EQ(ctrlaccess::WriteEnclosureOp51(0, start), ctrlaccess::ControllerResult(0xFFF1));
    // The second byte is the channel. Channel 1 and channel 9 are both refused, but with different
    // codes.
    start[1] = 9;
    EXPECT_EQ(ctrlaccess::WriteEnclosureOp51(0, start), ctrlaccess::ControllerResult(0xFFFE));
}

TEST_F(SimRoundTripTest, RemoveEnclosureConfigClearsTheSlotLinksOfSafTeEnclosuresOnly) {
    Open("enclosure");
    const auto before = SlotLines();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(controller_->RemoveEnclosureConfig(2)) << std::hex << controller_->status;
    // Type 2 is accepted and sent as a single byte, yet changes no slot. Only type 1 clears the
    // links.
    EXPECT_EQ(SlotLines(), before) << "the SAF-TE slots stay";
    EXPECT_EQ(DataOf(Firmware(0x20025).at(0)), (std::vector<uint8_t>{2}));
    ASSERT_TRUE(controller_->RemoveEnclosureConfig(1)) << std::hex << controller_->status;
    // A link is written with a colon in the slot line, so a line without one has no linked slot
    // left.
    for (const auto& slots : SlotLines()) EXPECT_EQ(slots.find(':'), std::string::npos) << slots;
    EXPECT_FALSE(controller_->RemoveEnclosureConfig(3));
    EXPECT_EQ(controller_->status, ctrlaccess::ControllerResult(0xFFF1));
    // The same call succeeded a moment ago, so this failure can only come from the planted status.
    ASSERT_TRUE(sim::SetNextFirmwareStatus(0x20025, kRefusal, 0));
    EXPECT_FALSE(controller_->RemoveEnclosureConfig(1));
    EXPECT_EQ(controller_->status, ctrlaccess::ControllerResult(kRefusal));
}

}  // namespace
}  // namespace model::testing
