// The driver's control codes, return codes, firmware statuses, classes and services, and the
// driver buffers' field offsets: the simulated driver's values and the access library's.

#include <gtest/gtest.h>

#include <string_view>

#include "access/driver_buffer.h"
#include "access/firmware_request.h"
#include "access/request_record.h"
#include "access/system_records.h"
#include "platform/driver/driver.h"
#include "simulator/driver_engine.h"
#include "simulator/record_layouts_driver.h"
#include "simulator/sim_codes.h"
#include "tests/layouts/same_value.h"

namespace {

namespace ca = ctrlaccess;

// Each side keeps its own constants, so a code changed on one side alone could still compile, and
// the library would send a number the simulated driver gives another meaning or none.
TEST(DriverCodesTest, ControlCodesAreTheSame) {
    // The array takes its length from its rows, so a new code needs only a new row. SAME_VALUE
    // keeps each argument's text beside its value, and a failure prints both names as they stand
    // here.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::DRV_VERSION, ca::DRV_VERSION),
        SAME_VALUE(sim::DRV_CONTROLLER_INFO, ca::DRV_CONTROLLER_INFO),
        SAME_VALUE(sim::DRV_CONFIG_CHANGED, ca::DRV_CONFIG_CHANGED),
        SAME_VALUE(sim::DRV_SUSPEND_DRIVES, ca::DRV_SUSPEND_DRIVES),
        SAME_VALUE(sim::DRV_SUSPEND_CHANNEL, ca::DRV_SUSPEND_CHANNEL),
        SAME_VALUE(sim::DRV_STATISTICS, ca::DRV_STATISTICS),
        SAME_VALUE(sim::DRV_FIRMWARE_COMMAND, ca::DRV_FIRMWARE_COMMAND),
        SAME_VALUE(sim::DRV_READ_EVENT, ca::DRV_READ_EVENT),
        SAME_VALUE(sim::DRV_LOCK, ca::DRV_LOCK),
        // The device I/O control codes the library sends them with.
        SAME_VALUE(sim::IOCTL_MINIPORT, platform::driver::IOCTL_SCSI_MINIPORT),
        SAME_VALUE(sim::IOCTL_PROBE_9X, platform::driver::IOCTL_PRESENCE_PROBE_9X),
    };
    layouts::ExpectSameValues(pairs);
}

// Success is compared on two layers, the driver's return code and the firmware's status. If either
// differed, a good answer from the simulated driver would read as a failure in the library.
TEST(DriverCodesTest, SuccessClassesAndServicesAreTheSame) {
    // The library's SVC_RAW_COMMAND stands in two rows because the simulator has two constants for
    // it, SVC_RAW_COMMAND and raw_command::Service; passing both rows also proves those two equal.
    // BlockBytes is a size and no code, but a difference would make the two sides turn one block
    // count into different byte lengths.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::RC_SUCCESS, ca::DRIVER_RETURN_SUCCESS),
        SAME_VALUE(sim::FW_SUCCESS, ca::FIRMWARE_STATUS_SUCCESS),
        SAME_VALUE(sim::CLASS_FIRMWARE, ca::CLASS_FIRMWARE),
        SAME_VALUE(sim::CLASS_RAW_COMMAND, ca::CLASS_RAW_COMMAND),
        SAME_VALUE(sim::SVC_READ_BLOCKS, ca::SVC_READ_BLOCKS),
        SAME_VALUE(sim::SVC_WRITE_BLOCKS, ca::SVC_WRITE_BLOCKS),
        SAME_VALUE(sim::SVC_FIRMWARE_REQUEST, ca::SVC_FIRMWARE_REQUEST),
        SAME_VALUE(sim::SVC_RAW_COMMAND, ca::SVC_RAW_COMMAND),
        SAME_VALUE(sim::raw_command::Service, ca::SVC_RAW_COMMAND),
        SAME_VALUE(sim::firmware_request::BlockBytes, ca::BLOCK_SIZE),
    };
    layouts::ExpectSameValues(pairs);
}

// Fields are found by their offsets, so one moved on a single side would make that side use a
// neighbour's bytes without a compile error. An offset row fixes where a field starts, not how
// wide it is.
TEST(DriverCodesTest, DriverBlocksLieAtTheSameOffsets) {
    using Block = ca::FirmwareCommandBlock;
    using Body = ca::FirmwareRequest;
    namespace fb = sim::firmware_block;
    namespace fr = sim::firmware_request;
    namespace rc = sim::raw_command;
    // Two rows check sums. The fixed part of the suspend request must equal kDrivesAt plus the
    // reserved bytes, and RequestAt plus RequestBytes must give the whole command block, so
    // nothing may follow the request in it. FlagAt is compared twice because both suspend blocks
    // keep their class at that offset. Rows pair places, not names: SecondsAt goes with kLowAt and
    // DriveAt with kHighAt.
    const layouts::SameValue pairs[] = {
        // The data blocks of the calls other than the firmware command.
        SAME_VALUE(sim::driver_word::VersionAt, ca::DriverVersionBlock::kVersionAt),
        SAME_VALUE(sim::driver_word::ControllerAt, ca::SuspendDrivesBlock::kControllerAt),
        SAME_VALUE(sim::suspend_request::FlagAt, ca::SuspendDrivesBlock::kClassAt),
        SAME_VALUE(sim::suspend_request::CountAt, ca::SuspendDrivesBlock::kCountAt),
        SAME_VALUE(sim::suspend_request::DrivesAt, ca::SuspendDrivesBlock::kDrivesAt),
        SAME_VALUE(sim::suspend_request::DrivesFixedBytes,
                   ca::SuspendDrivesBlock::kDrivesAt + ca::SuspendDrivesBlock::kReservedBytes),
        SAME_VALUE(sim::suspend_request::FlagAt, ca::SuspendChannelBlock::kClassAt),
        SAME_VALUE(sim::suspend_request::ChannelAt, ca::SuspendChannelBlock::kChannelAt),
        SAME_VALUE(sim::suspend_request::ChannelBytes, ca::SuspendChannelBlock::kSize),
        SAME_VALUE(sim::driver_lock::KindAt, ca::LockBlock::kKindAt),
        SAME_VALUE(sim::driver_lock::TakeAt, ca::LockBlock::kLockAt),
        SAME_VALUE(sim::driver_lock::SecondsAt, ca::LockBlock::kLowAt),
        SAME_VALUE(sim::driver_lock::DriveAt, ca::LockBlock::kHighAt),
        SAME_VALUE(sim::driver_lock::Bytes, ca::LockBlock::kSize),
        // The firmware command block and the 64-byte request inside it.
        SAME_VALUE(fb::ClassAt, Block::kClassAt),
        SAME_VALUE(fb::OneAt, Block::kOneAt),
        SAME_VALUE(fb::StatusAt, Block::kFirmwareStatusAt),
        SAME_VALUE(fb::InfoAt, Block::kInfoWordAt),
        SAME_VALUE(fb::RequestAt, Block::kRequestAt),
        SAME_VALUE(fb::RequestAt + fb::RequestBytes, ca::FIRMWARE_COMMAND_BLOCK_SIZE),
        SAME_VALUE(fb::RequestBytes, ca::FIRMWARE_REQUEST_SIZE),
        SAME_VALUE(fr::ParameterAt, Body::kParameterAt),
        SAME_VALUE(fr::ServiceAt, Body::kServiceAt),
        SAME_VALUE(fr::LengthAt, Body::kDataLengthAt),
        SAME_VALUE(fr::SubOpcodeAt, Body::kSubOpcodeAt),
        SAME_VALUE(fr::AddressAt, Body::kAddressAt),
        // Services 1 and 2 keep their words where service 5 keeps its own.
        SAME_VALUE(fr::HostDriveAt, Body::kDataLengthAt),
        SAME_VALUE(fr::FirstBlockAt, Body::kSubOpcodeAt),
        SAME_VALUE(fr::BlockCountAt, Body::kAddressAt),
        // The raw SCSI command body of class 3.
        SAME_VALUE(rc::DataLengthAt, Body::kBlock1LengthAt),
        SAME_VALUE(rc::CommandLengthAt, Body::kRawCommandLengthAt),
        SAME_VALUE(rc::CommandAt, Body::kRawCommandAt),
        SAME_VALUE(rc::CommandBytes, Body::kRawCommandBytes),
        SAME_VALUE(rc::TargetIdAt, Body::kRawTargetAt),
        SAME_VALUE(rc::LunAt, Body::kRawLunAt),
        SAME_VALUE(rc::BusAt, Body::kRawBusAt),
        SAME_VALUE(rc::SenseLengthAt, Body::kBlock2LengthAt),
    };
    // Three offsets of the library's request stand in two rows each: kDataLengthAt, kSubOpcodeAt
    // and kAddressAt. Moving one of them reports two simulator names, and both have to follow.
    layouts::ExpectSameValues(pairs);
}

TEST(DriverCodesTest, HeaderAndIdentityLieAtTheSameOffsets) {
    using Srb = ca::SrbHeader;
    using Identity = ca::DriverIdentityRecord;
    namespace ci = sim::controller_info;
    // ControllerAt is the constant the block test already holds against SuspendDrivesBlock, so the
    // identity record and that block must keep the controller at one offset. FirmwareBlockLength
    // meets the same library size as RequestAt plus RequestBytes does there, which ties the
    // simulator's length to its own offsets.
    const layouts::SameValue pairs[] = {
        SAME_VALUE(sim::SrbHeaderLength, ca::SRB_HEADER_SIZE),
        SAME_VALUE(sim::srb_header::kHeaderLength, Srb::kHeaderLengthAt),
        SAME_VALUE(sim::srb_header::kSignature, Srb::kSignatureAt),
        SAME_VALUE(sim::srb_header::kTimeout, Srb::kTimeoutAt),
        SAME_VALUE(sim::srb_header::kControlCode, Srb::kControlCodeAt),
        SAME_VALUE(sim::srb_header::kReturnCode, Srb::kReturnCodeAt),
        SAME_VALUE(sim::srb_header::kLength, Srb::kLengthAt),
        SAME_VALUE(sim::FirmwareBlockLength, ca::FIRMWARE_COMMAND_BLOCK_SIZE),
        SAME_VALUE(ci::Bytes, ca::DRIVER_IDENTITY_SIZE),
        SAME_VALUE(sim::driver_word::ControllerAt, Identity::kControllerAt),
        SAME_VALUE(ci::TypeAt, Identity::kTypeCodeAt),
        SAME_VALUE(ci::SubtypeAt, Identity::kValue3At),
        SAME_VALUE(ci::PciLocationAt, Identity::kWord7At),
        SAME_VALUE(ci::Word11At, Identity::kWord11At),
        SAME_VALUE(ci::Word13At, Identity::kWord13At),
        SAME_VALUE(ci::Word15At, Identity::kWord15At),
    };
    layouts::ExpectSameValues(pairs);
    // The signature is text, so it stays out of the table of numbers. Both views get an explicit
    // length: no terminating zero is needed, and a different length fails too. sizeof gives that
    // length only while SrbSignature is an array and not a pointer.
    EXPECT_EQ(std::string_view(sim::SrbSignature, sizeof sim::SrbSignature),
              std::string_view(reinterpret_cast<const char*>(ca::SRB_SIGNATURE.data()), ca::SRB_SIGNATURE.size()));
}

}  // namespace
