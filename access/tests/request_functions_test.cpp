// Every request function: the record it builds (command, class, access byte, parameter,
// data length), the firmware request body, and what reaches the simulated driver.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/direct_requests.h"
#include "access/driver_buffer.h"
#include "access/firmware_requests.h"
#include "access/local_transport.h"
#include "recording_transport.h"
#include "sim_fixture.h"

namespace ctrlaccess {
namespace {

using testing::RecordingTransport;

// P and A differ in value, so a function that swaps its parameter and address arguments fails the
// comparison of the request body.
constexpr uint32_t P = 0x0A0B0C0D;        // the caller's parameter word
constexpr uint32_t A = 0x00030007;        // the caller's address word
constexpr uint32_t CHANNEL = 0x0002FFFF;  // a channel without description: fallback address

// Each test starts with an initialised access layer on the seeded default machine and a recording
// transport in front of it. Requests can then be checked at two points: as records in
// RecordingTransport and as driver calls in the journal.
class RequestFunctionsTest : public testing::SimFixture {
protected:
    void SetUp() override {
        Seed("default");
        // Initialisation comes before the recording transport is installed, and the journal is
        // cleared after both, so the driver calls made during setup do not count as calls of the
        // function under test. A fatal failure here keeps the test body from running.
        ASSERT_EQ(AccessInit(0), 0);
        ASSERT_EQ(RecordingTransport::Install(), RESULT_OK);
        ClearJournal();
        // The pattern starts 3, 10, 17 and repeats only after 256 bytes, because 7 and 256 share
        // no factor. A block taken from the wrong place in the buffer therefore differs from the
        // expected one.
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    void TearDown() override {
        // The handler is set through a static function and so does not belong to this fixture
        // object. It is removed before the base class takes the simulated machine down.
        RecordingTransport::SetHandler(nullptr);
        SimFixture::TearDown();
    }
    // The full buffer goes to functions that settle the length themselves. Its 400 bytes exceed
    // the longest such request in the table, 380 bytes, so the function has to cut the block down.
    std::span<uint8_t> Data() { return data_; }
    // This span is for functions that send as many bytes as the caller gives. No request with its
    // own length uses 37, so finding 37 in a body shows that the caller's size was taken.
    std::span<uint8_t> Caller() { return std::span<uint8_t>(data_).first(37); }

    std::vector<uint8_t> data_ = std::vector<uint8_t>(400);
};

// One row describes one function: the call to make and what must appear in the 64-byte firmware
// body and in the data block behind it. The same rows serve twice, first for the bytes sent and
// then for the result passed back.
struct FirmwareCase {
    const char* name;
    // The lambdas capture the test by reference and read the buffer anew at each call, so changes
    // made to it between calls take effect.
    std::function<ResultCode()> call;
    uint32_t subOpcode;
    uint16_t length;
    // The expected access byte belongs to the request and cannot be told from the function's name:
    // ReadArrayProgressOp1A sends 0, while WriteDeviceOp27ByAddress and the DownloadFirmware
    // functions send 1.
    uint8_t access;
    // This word is expected in the firmware body. The parameter of the surrounding record stays 0
    // for these functions.
    uint32_t parameter;
    // Functions that take an address must pass A through. The others supply their own: 0xFFFF in
    // most rows, 0xFFFFFFFF for ReadHostDriveOp07, and 0x2FFFF for the three that look up a
    // channel first.
    uint32_t address;
    int value;  // the value a function sends itself, -1 when the caller's data goes
};

TEST_F(RequestFunctionsTest, EveryFirmwareRequestFunction) {
    // The one-channel description (20 bytes) fails here, so channel addresses fall back.
    RecordingTransport::SetHandler([](uint16_t controller, RequestRecord& r) {
        const FirmwareRequest body = FirmwareRequest::FromBytes(r.data);
        // The length test matters because ReadChannelDescription uses the same sub-opcode 0x5D
        // with the caller's 37 bytes. Without it, that row would be answered here and would not
        // reach the driver, and the journal check would fail.
        if (r.command == REQ_FIRMWARE && body.SubOpcode() == 0x5D && body.DataLength() == 20)
            return ControllerResult(0xFFFD);
        // Everything else goes on to the local transport, so the request also reaches the
        // simulated driver and shows up in the journal.
        return LocalRequest(CurrentHandle(), controller, r);
    });
    // Columns follow FirmwareCase: name, call, sub-opcode, length, access, parameter, address and
    // own value. Some sub-opcodes appear in several rows and differ only in the rest: 0x1000000A
    // enables with value 1, disables with value 0, and reads with access 1.
    const FirmwareCase cases[] = {
        {"ReadDriveTable", [&] { return ReadDriveTable(0, A, Caller()); }, 0x1000000F, 37, 1, 0, A, -1},
        {"ReadDriveTablePart", [&] { return ReadDriveTablePart(0, A, Caller()); }, 0x10000034, 37, 1, 0, A, -1},
        {"BuildArrayDrive", [&] { return BuildArrayDrive(0, A, Data()); }, 0x10000010, 324, 0, 0, A, -1},
        {"WriteArrayDriveInfo", [&] { return WriteArrayDriveInfo(0, P, A, Data()); }, 0x10000028, 324, 0, P, A, -1},
        {"RemoveArrayDrive", [&] { return RemoveArrayDrive(0, P, A); }, 0x10000011, 0, 0, P, A, -1},
        {"ReadArrayDriveInfo", [&] { return ReadArrayDriveInfo(0, P, A, Data()); }, 0x10000012, 324, 1, P, A, -1},
        {"WriteArrayDriveName", [&] { return WriteArrayDriveName(0, P, A, Data()); }, 0x10000013, 8, 0, P, A, -1},
        {"AddArrayHotFix", [&] { return AddArrayHotFix(0, A, Caller()); }, 0x10000015, 37, 0, 0, A, -1},
        {"RemoveArrayHotFix", [&] { return RemoveArrayHotFix(0, A, Caller()); }, 0x10000016, 37, 0, 0, A, -1},
        {"ReplaceArrayComponent", [&] { return ReplaceArrayComponent(0, P, A, Data()); }, 0x10000018, 16, 0, P, A, -1},
        {"WriteArrayOp1C", [&] { return WriteArrayOp1C(0, P, A, Data()); }, 0x1000001C, 4, 0, P, A, -1},
        {"WriteArrayOp19", [&] { return WriteArrayOp19(0, P, A, Data()); }, 0x10000019, 4, 0, P, A, -1},
        {"WriteArrayOp2A", [&] { return WriteArrayOp2A(0, P, A, Data()); }, 0x1000002A, 324, 0, P, A, -1},
        {"ReadArrayOp2B", [&] { return ReadArrayOp2B(0, P, A, Data()); }, 0x1000002B, 4, 1, P, A, -1},
        {"ReadHostDriveList", [&] { return ReadHostDriveList(0, P, A, Caller()); }, 0x10010001, 37, 1, P, A, -1},
        {"ReadHostDriveListEx", [&] { return ReadHostDriveListEx(0, P, A, Caller()); }, 0x10010002, 37, 1, P, A, -1},
        {"WriteHostDriveList", [&] { return WriteHostDriveList(0, P, A, Caller()); }, 0x10010003, 37, 0, P, A, -1},
        {"RemoveHostDrive", [&] { return RemoveHostDrive(0, P, A); }, 0x10010004, 0, 0, P, A, -1},
        {"ReadArrayOp2C", [&] { return ReadArrayOp2C(0, P, A, Data()); }, 0x1000002C, 4, 1, P, A, -1},
        {"WriteArrayOp2D", [&] { return WriteArrayOp2D(0, P, A, Data()); }, 0x1000002D, 4, 0, P, A, -1},
        {"WriteArrayOp2E", [&] { return WriteArrayOp2E(0, P, A, Data()); }, 0x1000002E, 324, 0, P, A, -1},
        {"RunArrayOp2F", [&] { return RunArrayOp2F(0, P, A); }, 0x1000002F, 0, 0, P, A, -1},
        {"RunArrayOp30", [&] { return RunArrayOp30(0, A); }, 0x10000030, 0, 0, 0, A, -1},
        {"RunArrayOp31", [&] { return RunArrayOp31(0, A); }, 0x10000031, 0, 0, 0, A, -1},
        {"WriteHostDriveOp05", [&] { return WriteHostDriveOp05(0, A, Data()); }, 0x10010005, 1, 0, 0, A, -1},
        {"ReadArrayOp32", [&] { return ReadArrayOp32(0, A, Caller()); }, 0x10000032, 37, 1, 0, A, -1},
        {"ReadControllerOp6F", [&] { return ReadControllerOp6F(0, A, Caller()); }, 0x6F, 37, 1, 0, A, -1},
        {"ReadControllerOp6E", [&] { return ReadControllerOp6E(0, Caller()); }, 0x6E, 37, 1, 0, 0xFFFF, -1},
        {"ReadHostDriveOp06", [&] { return ReadHostDriveOp06(0, A, Data()); }, 0x10010006, 8, 1, 0, A, -1},
        {"ReadHostDriveOp07", [&] { return ReadHostDriveOp07(0, Data()); }, 0x10010007, 16, 1, 0, 0xFFFFFFFF, -1},
        {"ReadAlarmState", [&] { return ReadAlarmState(0, P, Data()); }, 0x16, 1, 1, P, 0xFFFF, -1},
        {"SetAlarmState", [&] { return SetAlarmState(0, P, Data()); }, 0x17, 1, 0, P, 0xFFFF, -1},
        {"ReadEnclosureDeviceInfo", [&] { return ReadEnclosureDeviceInfo(0, Data()); }, 0x20000, 51, 1, 0, 0xFFFF, -1},
        {"ReadEnclosureOp01", [&] { return ReadEnclosureOp01(0, Data()); }, 0x20001, 10, 1, 0, 0xFFFF, -1},
        {"SendEnclosureCommand", [&] { return SendEnclosureCommand(0, Caller()); }, 0x20002, 37, 0, 0, 0xFFFF, -1},
        {"WriteDeviceEnclosureLink", [&] { return WriteDeviceEnclosureLink(0, Caller()); }, 0x20010, 37, 0, 0, 0xFFFF,
         -1},
        {"ClearDeviceEnclosureLink", [&] { return ClearDeviceEnclosureLink(0, Caller()); }, 0x20012, 37, 0, 0, 0xFFFF,
         -1},
        {"ReadDeviceEnclosureLink", [&] { return ReadDeviceEnclosureLink(0, Caller()); }, 0x20011, 37, 1, 0, 0xFFFF,
         -1},
        {"ReadEnclosureSlotTable", [&] { return ReadEnclosureSlotTable(0, Caller()); }, 0x20021, 37, 1, 0, 0xFFFF, -1},
        {"WriteEnclosureOp20", [&] { return WriteEnclosureOp20(0, Caller()); }, 0x20020, 37, 0, 0, 0xFFFF, -1},
        {"WriteEnclosureOp24", [&] { return WriteEnclosureOp24(0, Caller()); }, 0x20024, 37, 0, 0, 0xFFFF, -1},
        {"ReadEnclosureCount", [&] { return ReadEnclosureCount(0, Data()); }, 0x20023, 12, 1, 0, 0xFFFF, -1},
        {"WriteEnclosureOp25", [&] { return WriteEnclosureOp25(0, Data()); }, 0x20025, 1, 0, 0, 0xFFFF, -1},
        {"WriteEnclosureOp26", [&] { return WriteEnclosureOp26(0, Data()); }, 0x20026, 1, 0, 0, 0xFFFF, -1},
        {"WriteEnclosureOp27", [&] { return WriteEnclosureOp27(0, Data()); }, 0x20027, 1, 0, 0, 0xFFFF, -1},
        {"ReadCacheSettings", [&] { return ReadCacheSettings(0, Data()); }, 0x31, 72, 1, 0, 0xFFFF, -1},
        {"WriteCacheSettings", [&] { return WriteCacheSettings(0, Data()); }, 0x32, 72, 0, 0, 0xFFFF, -1},
        {"WriteCacheOp33", [&] { return WriteCacheOp33(0, Data()); }, 0x33, 72, 0, 0, 0xFFFF, -1},
        {"ReadCacheOp34", [&] { return ReadCacheOp34(0, Data()); }, 0x34, 16, 1, 0, 0xFFFF, -1},
        {"ReadChannelInfoByAddress", [&] { return ReadChannelInfoByAddress(0, A, Data()); }, 0x2000003E, 20, 1, 0, A,
         -1},
        {"ReadFcChannelInfo", [&] { return ReadFcChannelInfo(0, A, Data()); }, 0x20000080, 138, 1, 0, A, -1},
        {"ReadFcChannelOp81", [&] { return ReadFcChannelOp81(0, A, Data()); }, 0x20000081, 40, 1, 0, A, -1},
        {"SendFcPortRequest", [&] { return SendFcPortRequest(0, A, Data()); }, 0x20000082, 32, 1, 0, A, -1},
        {"ReadControllerOp15", [&] { return ReadControllerOp15(0, P, A, Data()); }, 0x15, 4, 1, P, A, -1},
        {"StopSurfaceCheckByAddress", [&] { return StopSurfaceCheckByAddress(0, P, A); }, 0x20000018, 0, 0, P, A, -1},
        {"ReadDeviceOp15ByAddress", [&] { return ReadDeviceOp15ByAddress(0, P, A, Data()); }, 0x20000015, 8, 1, P, A,
         -1},
        {"ReadDeviceOp05", [&] { return ReadDeviceOp05(0, P, A, Data()); }, 0x20000005, 10, 1, P, A, -1},
        {"ReadDeviceOp06", [&] { return ReadDeviceOp06(0, P, A, Caller()); }, 0x20000006, 37, 1, P, A, -1},
        {"ReadDeviceParametersByAddress", [&] { return ReadDeviceParametersByAddress(0, P, A, Data()); }, 0x20000000,
         112, 1, P, A, -1},
        {"RunDeviceOp08ByAddress", [&] { return RunDeviceOp08ByAddress(0, P, A); }, 0x20000008, 0, 0, P, A, -1},
        {"WriteDeviceParametersByAddress", [&] { return WriteDeviceParametersByAddress(0, P, A, Data()); }, 0x20000002,
         112, 0, P, A, -1},
        {"UnlockDiskByAddress", [&] { return UnlockDiskByAddress(0, P, A); }, 0x2000000D, 0, 0, P, A, -1},
        {"LockDiskByAddress", [&] { return LockDiskByAddress(0, P, A); }, 0x2000000E, 0, 0, P, A, -1},
        {"RunDeviceOp2E", [&] { return RunDeviceOp2E(0); }, 0x2000002E, 0, 0, 0, 0x2FFFF, -1},
        {"WriteDeviceOp2F", [&] { return WriteDeviceOp2F(0, Data()); }, 0x2000002F, 4, 0, 0, 0x2FFFF, -1},
        {"ReadControllerInfo", [&] { return ReadControllerInfo(0, Data()); }, 0x28, 84, 1, 0, 0xFFFF, -1},
        {"ReadControllerOp5F", [&] { return ReadControllerOp5F(0, Data()); }, 0x5F, 237, 1, 0, 0xFFFF, -1},
        {"ReadLogicalDriveMembers", [&] { return ReadLogicalDriveMembers(0, P, A, Caller()); }, 0x80000005, 37, 1, P, A,
         -1},
        {"WriteLogicalDriveOp0F", [&] { return WriteLogicalDriveOp0F(0, P, A, Data()); }, 0x8000000F, 8, 0, P, A, -1},
        {"BuildLogicalDriveByAddress", [&] { return BuildLogicalDriveByAddress(0, P, A, Caller()); }, 0xE, 37, 0, P, A,
         -1},
        {"RemoveLogicalDrive", [&] { return RemoveLogicalDrive(0, P, A); }, 0xF, 0, 0, P, A, -1},
        {"AddMirrorComponent", [&] { return AddMirrorComponent(0, P, A, Data()); }, 0x10, 4, 0, P, A, -1},
        {"RemoveMirrorComponent", [&] { return RemoveMirrorComponent(0, P, A, Data()); }, 0x11, 4, 0, P, A, -1},
        {"RunDriveOp12", [&] { return RunDriveOp12(0, P, A); }, 0x12, 0, 0, P, A, -1},
        {"WriteDriveOp06", [&] { return WriteDriveOp06(0, P, A, Data()); }, 0x6, 4, 0, P, A, -1},
        {"SaveConfiguration", [&] { return SaveConfiguration(0, P, A); }, 0x3, 0, 0, P, A, -1},
        {"WriteLogicalDriveName", [&] { return WriteLogicalDriveName(0, P, A, Data()); }, 0x8, 8, 0, P, A, -1},
        {"ReadDriveOp1E", [&] { return ReadDriveOp1E(0, P, A, Data()); }, 0x1E, 4, 1, P, A, -1},
        {"WriteDriveOp1F", [&] { return WriteDriveOp1F(0, P, A, Data()); }, 0x1F, 4, 0, P, A, -1},
        {"ReadChannelDescription", [&] { return ReadChannelDescription(0, Caller()); }, 0x5D, 37, 1, 0, 0xFFFF, -1},
        {"ReadControllerOp7F", [&] { return ReadControllerOp7F(0, Caller()); }, 0x7F, 37, 1, 0, 0xFFFF, -1},
        {"WriteControllerOp7E", [&] { return WriteControllerOp7E(0, Data()); }, 0x7E, 4, 0, 0, 0xFFFF, -1},
        {"ReadDeviceOp54", [&] { return ReadDeviceOp54(0, Caller()); }, 0x20000054, 37, 1, 0, CHANNEL, -1},
        {"ReadControllerSettings", [&] { return ReadControllerSettings(0, P, Data()); }, 0x29, 380, 1, P, 0xFFFF, -1},
        {"ReadControllerOp2A", [&] { return ReadControllerOp2A(0, P, Data()); }, 0x2A, 380, 1, P, 0xFFFF, -1},
        {"WriteControllerSettings", [&] { return WriteControllerSettings(0, P, Data()); }, 0x2B, 380, 0, P, 0xFFFF, -1},
        {"WriteControllerOp2C", [&] { return WriteControllerOp2C(0, P, Data()); }, 0x2C, 4, 0, P, 0xFFFF, -1},
        {"WriteControllerOp2D", [&] { return WriteControllerOp2D(0, P, Data()); }, 0x2D, 4, 0, P, 0xFFFF, -1},
        {"WriteControllerOp2E", [&] { return WriteControllerOp2E(0, P, Data()); }, 0x2E, 44, 0, P, 0xFFFF, -1},
        {"ReadControllerOp4E", [&] { return ReadControllerOp4E(0, Data()); }, 0x4E, 16, 1, 0, 0xFFFF, -1},
        {"ReadDriveCount", [&] { return ReadDriveCount(0, P, A, Data()); }, 0x1, 4, 1, P, A, -1},
        {"EnterMaintenanceOp0C", [&] { return EnterMaintenanceOp0C(0, P, A); }, 0xC, 0, 0, P, A, -1},
        {"LeaveMaintenanceOp0D", [&] { return LeaveMaintenanceOp0D(0, P, A); }, 0xD, 0, 0, P, A, -1},
        {"EnterMaintenanceOp72", [&] { return EnterMaintenanceOp72(0, A, Data()); }, 0x72, 4, 0, 0, A, -1},
        {"LeaveMaintenanceOp73", [&] { return LeaveMaintenanceOp73(0, A, Data()); }, 0x73, 4, 0, 0, A, -1},
        {"BeginHotPlugPause", [&] { return BeginHotPlugPause(0, P); }, 0x20, 0, 0, P, 0xFFFF, -1},
        {"EndHotPlugPause", [&] { return EndHotPlugPause(0, P); }, 0x21, 0, 0, P, 0xFFFF, -1},
        {"ReadHotPlugOp23", [&] { return ReadHotPlugOp23(0, P, Data()); }, 0x23, 172, 1, P, 0xFFFF, -1},
        {"WriteHotPlugOp24", [&] { return WriteHotPlugOp24(0, P, Data()); }, 0x24, 24, 0, P, 0xFFFF, -1},
        {"RescanDeviceIdByAddress", [&] { return RescanDeviceIdByAddress(0, P, A, Data()); }, 0x20000014, 4, 1, P, A,
         -1},
        {"ReadDeviceOp25ByAddress", [&] { return ReadDeviceOp25ByAddress(0, P, A, Data()); }, 0x20000025, 4, 1, P, A,
         -1},
        {"RescanChannelIds", [&] { return RescanChannelIds(0, A, Data()); }, 0x74, 4, 1, 0, A, -1},
        {"ReadChannelIdMap", [&] { return ReadChannelIdMap(0, A, Data()); }, 0x75, 20, 1, 0, A, -1},
        {"AddHotPlugDiskToDrive", [&] { return AddHotPlugDiskToDrive(0, P, A, Data()); }, 0x10000003, 7, 0, P, A, -1},
        {"AddHotPlugDisk", [&] { return AddHotPlugDisk(0, P, A, Data()); }, 0x10000002, 7, 0, P, A, -1},
        {"ReplaceHotPlugDisk", [&] { return ReplaceHotPlugDisk(0, P, A, Data()); }, 0x10000004, 24, 0, P, A, -1},
        {"RunDriveOp0A", [&] { return RunDriveOp0A(0, P, A); }, 0xA, 0, 0, P, A, -1},
        {"ReadDriveOp0B", [&] { return ReadDriveOp0B(0, P, A, Data()); }, 0xB, 1, 1, P, A, -1},
        {"DownloadFirmwareOp40", [&] { return DownloadFirmwareOp40(0, P, Caller()); }, 0x40, 37, 1, P, 0xFFFF, -1},
        {"DownloadFirmwareOp41", [&] { return DownloadFirmwareOp41(0, P, Caller()); }, 0x41, 37, 1, P, 0xFFFF, -1},
        {"DownloadFirmwareOp42", [&] { return DownloadFirmwareOp42(0, P, Caller()); }, 0x42, 37, 1, P, 0xFFFF, -1},
        {"ReadFlashStateOp44", [&] { return ReadFlashStateOp44(0, P, Data()); }, 0x44, 4, 1, P, 0xFFFF, -1},
        {"DownloadFirmwareOp46", [&] { return DownloadFirmwareOp46(0, P, Caller()); }, 0x46, 37, 1, P, 0xFFFF, -1},
        {"FlashAccessOp47", [&] { return FlashAccessOp47(0, P, Data()); }, 0x47, 44, 1, P, 0xFFFF, -1},
        {"FlashAccessOp48", [&] { return FlashAccessOp48(0, P, Data()); }, 0x48, 44, 1, P, 0xFFFF, -1},
        {"FlashAccessOp4F", [&] { return FlashAccessOp4F(0, P, Data()); }, 0x4F, 44, 1, P, 0xFFFF, -1},
        {"ReadFlashOp4D", [&] { return ReadFlashOp4D(0, Data()); }, 0x4D, 4, 1, 0, 0xFFFF, -1},
        {"DownloadFirmwareOp4C", [&] { return DownloadFirmwareOp4C(0, P, Data()); }, 0x4C, 44, 1, P, 0xFFFF, -1},
        {"ReadEnclosureOp50", [&] { return ReadEnclosureOp50(0, Caller()); }, 0x50, 37, 1, 0, 0xFFFF, -1},
        {"WriteEnclosureOp51", [&] { return WriteEnclosureOp51(0, Caller()); }, 0x51, 37, 0, 0, 0xFFFF, -1},
        {"AddPoolHotFix", [&] { return AddPoolHotFix(0, Caller()); }, 0x60, 37, 0, 0, 0xFFFF, -1},
        {"RemovePoolHotFix", [&] { return RemovePoolHotFix(0, Caller()); }, 0x61, 37, 0, 0, 0xFFFF, -1},
        {"ReadStatisticsOp30", [&] { return ReadStatisticsOp30(0, P, A, Caller()); }, 0x30, 37, 1, P, A, -1},
        {"ReadStatisticsOp3E", [&] { return ReadStatisticsOp3E(0, Caller()); }, 0x3E, 37, 1, 0, 0xFFFF, -1},
        {"ReadStatisticsOp3F", [&] { return ReadStatisticsOp3F(0, Caller()); }, 0x3F, 37, 1, 0, 0xFFFF, -1},
        {"ReadStatisticsOp3D", [&] { return ReadStatisticsOp3D(0, Caller()); }, 0x3D, 37, 1, 0, 0xFFFF, -1},
        {"ReadDeviceStatistics", [&] { return ReadDeviceStatistics(0, A, Caller()); }, 0x2000004B, 37, 1, 0, A, -1},
        {"EnableArrayHotFixAccess", [&] { return EnableArrayHotFixAccess(0, P, A); }, 0x1000000A, 4, 0, P, A, 1},
        {"DisableArrayHotFixAccess", [&] { return DisableArrayHotFixAccess(0, P, A); }, 0x1000000A, 4, 0, P, A, 0},
        {"ReadArrayHotFixAccess", [&] { return ReadArrayHotFixAccess(0, P, A, Data()); }, 0x1000000A, 4, 1, P, A, -1},
        {"EnableMirrorHotFixAccess", [&] { return EnableMirrorHotFixAccess(0, P, A); }, 0x63, 4, 0, P, A, 1},
        {"DisableMirrorHotFixAccess", [&] { return DisableMirrorHotFixAccess(0, P, A); }, 0x63, 4, 0, P, A, 0},
        {"ReadMirrorHotFixAccess", [&] { return ReadMirrorHotFixAccess(0, P, A, Data()); }, 0x63, 4, 1, P, A, -1},
        {"ReadArrayProgressOp1A", [&] { return ReadArrayProgressOp1A(0, P, A, Data()); }, 0x1000001A, 4, 0, P, A, -1},
        {"ReadArrayProgressOp33", [&] { return ReadArrayProgressOp33(0, P, A, Data()); }, 0x10000033, 4, 0, P, A, -1},
        {"ReadArrayProgressOp09", [&] { return ReadArrayProgressOp09(0, P, A, Data()); }, 0x10000009, 4, 0, P, A, -1},
        {"ReadArrayProgressOp1B", [&] { return ReadArrayProgressOp1B(0, P, A, Data()); }, 0x1000001B, 4, 0, P, A, -1},
        {"RunDriveOp09", [&] { return RunDriveOp09(0, P, A); }, 0x9, 0, 0, P, A, -1},
        {"ReadControllerParameterBlock", [&] { return ReadControllerParameterBlock(0, P, A, Data()); }, 0x4, 36, 1, P,
         A, -1},
        {"WriteControllerParameterBlock", [&] { return WriteControllerParameterBlock(0, P, A, Data()); }, 0x5, 12, 0, P,
         A, -1},
        {"ReadDriveNumberList", [&] { return ReadDriveNumberList(0, P, A, Caller()); }, 0x2, 37, 1, P, A, -1},
        {"ReadLogicalDriveInfo", [&] { return ReadLogicalDriveInfo(0, P, A, Data()); }, 0x7, 57, 1, P, A, -1},
        {"WriteDeviceOp27ByAddress", [&] { return WriteDeviceOp27ByAddress(0, P, A, Caller()); }, 0x20000027, 37, 1, P,
         A, -1},
        {"StartSurfaceCheckByAddress", [&] { return StartSurfaceCheckByAddress(0, P, A); }, 0x20000013, 0, 0, P, A, -1},
        {"ReadEnclosureInfo", [&] { return ReadEnclosureInfo(0, Data()); }, 0x20022, 8, 1, 0, 0xFFFF, -1},
    };
    // A row added or removed has to change this number too, so a function cannot drop out of the
    // table unnoticed.
    ASSERT_EQ(std::size(cases), 145u);
    for (const FirmwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both logs are emptied for each row, since the checks below take the last entry and would
        // otherwise accept one left by the previous function.
        RecordingTransport::Requests().clear();
        ClearJournal();
        // A fresh pattern; the counted requests find n = 2 at byte 3 and n = 3 at byte 4.
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 7 + 3);
        // Some functions take their length from a count inside the data. With 2 in byte 3,
        // AddHotPlugDisk sends 7 bytes; with 3 in the word at byte 4, WriteHotPlugOp24 sends 24.
        data_[3] = 2;
        PutU16(data_, 4, 3);
        // The copy is taken before the call because a read may put its answer into the same
        // buffer, and the comparison needs the bytes as they were when sent.
        const std::vector<uint8_t> before = data_;
        // The result is left unchecked at this point; the loop at the end of the test covers
        // results.
        c.call();
        ASSERT_FALSE(RecordingTransport::Requests().empty());
        // The last request is the one under test. Functions that resolve a channel send a
        // description request before it.
        const auto& rec = RecordingTransport::Requests().back();
        EXPECT_EQ(rec.controller, 0);
        EXPECT_EQ(rec.record.command, REQ_FIRMWARE);
        EXPECT_EQ(rec.record.requestClass, CLASS_FIRMWARE);
        EXPECT_EQ(rec.record.access, c.access);
        // The caller's parameter must not leak into the record; it is expected in the body, a few
        // lines below.
        EXPECT_EQ(rec.record.parameter, 0u);
        // The record's data length counts the firmware body alone, 64 bytes for each of these
        // functions. The length of the block travels separately, inside the body.
        EXPECT_EQ(rec.record.dataLength, 64);
        EXPECT_EQ(rec.body.Service(), SVC_FIRMWARE_REQUEST);
        EXPECT_EQ(rec.body.SubOpcode(), c.subOpcode);
        EXPECT_EQ(rec.body.DataLength(), c.length);
        EXPECT_EQ(rec.body.Parameter(), c.parameter);
        EXPECT_EQ(rec.body.Address(), c.address);
        // A function with its own value sends it as a four-byte word, low byte first, so 1 becomes
        // 1, 0, 0, 0. Otherwise the start of the buffer is expected, for reads as well: a length
        // of 8 gives 3, 10, 17, 2, 3, 0, 45, 52, where bytes 3 to 5 come from the counts set
        // above.
        std::vector<uint8_t> sent = c.value >= 0 ? std::vector<uint8_t>{static_cast<uint8_t>(c.value), 0, 0, 0}
                                                 : std::vector<uint8_t>(before.begin(), before.begin() + c.length);
        EXPECT_EQ(rec.block1, sent);

        // The second half repeats the comparison one level lower, on what the simulated driver
        // received, which shows that the local transport carried the fields over unchanged.
        const auto calls = Controls(DRV_FIRMWARE_COMMAND);
        ASSERT_FALSE(calls.empty());
        const auto& e = calls.back();
        EXPECT_EQ(e.fwClass, CLASS_FIRMWARE);
        EXPECT_EQ(e.service, SVC_FIRMWARE_REQUEST);
        EXPECT_EQ(e.subOpcode, c.subOpcode);
        EXPECT_EQ(e.parameter, c.parameter);
        EXPECT_EQ(e.addressWord, c.address);
        EXPECT_EQ(e.dataLength, c.length);
        // The driver input is the SRB header, the firmware command block and then the data, with
        // nothing after it. A wrong size has to stop the test here, because the iterators below
        // would otherwise point outside the input.
        ASSERT_EQ(e.input.size(), SRB_HEADER_SIZE + FIRMWARE_COMMAND_BLOCK_SIZE + c.length);
        EXPECT_EQ(std::vector<uint8_t>(e.input.begin() + SRB_HEADER_SIZE + FIRMWARE_COMMAND_BLOCK_SIZE, e.input.end()),
                  sent);
    }

    // Whatever the transport answers comes back unchanged.
    for (ResultCode answer : {ResultCode{0x0100FFF1}, ResultCode{0x10000007}, ResultCode{0x80000001}}) {
        // The new handler replaces the one set at the start and answers by itself, so these calls
        // do not go on to the driver. The answer is captured by value, as the handler is stored
        // beyond this statement.
        RecordingTransport::SetHandler([answer](uint16_t, RequestRecord&) { return answer; });
        for (const FirmwareCase& c : cases) {
            // Three rows have this address: RunDeviceOp2E, WriteDeviceOp2F and ReadDeviceOp54. The
            // handler would answer their lookup request with the same code as the request itself.
            if (c.address == CHANNEL) continue;  // resolution does not fail, the request does
            EXPECT_EQ(c.call(), answer) << c.name;
        }
    }
}

// A block that cannot hold the request must be rejected before the transport is called, whether
// the needed size is fixed, read from a count or given by the caller.
TEST_F(RequestFunctionsTest, BlocksTooSmallForTheRequestAreRefused) {
    struct Case {
        const char* name;
        std::function<ResultCode()> call;
    };
    // One byte less than the 72 that the cache settings need, so the check is tested right at its
    // limit.
    std::vector<uint8_t> small(71);
    // Six bytes are just enough to hold the count word at bytes 4 and 5. The count can be read,
    // and the refusal has to come from the size it leads to.
    std::vector<uint8_t> count(6, 0);
    PutU16(count, 4, 1);  // asks for 16 bytes, has 6
    // Three bytes end before byte 3, where AddHotPlugDisk finds its count. The size must be
    // checked before the count is read, or the read would go past the block.
    std::vector<uint8_t> tiny(3);
    const Case cases[] = {
        {"fixed 72 with 71", [&] { return ReadCacheSettings(0, small); }},
        {"fixed 324 with 71", [&] { return BuildArrayDrive(0, A, small); }},
        {"counted at byte 4", [&] { return WriteHotPlugOp24(0, P, count); }},
        {"count byte missing", [&] { return AddHotPlugDisk(0, P, A, tiny); }},
        {"caller block over 16 bits",
         [&] {
             // The body's length field has 16 bits, where 70000 would be cut to 70000 - 65536 =
             // 4464. Refusing the block prevents a request for the wrong length.
             std::vector<uint8_t> huge(70000);
             return ReadHostDriveList(0, P, A, huge);
         }},
    };
    for (const Case& c : cases) {
        RecordingTransport::Requests().clear();
        EXPECT_EQ(c.call(), RC_IOCTL_BAD_PARAMETER) << c.name;
        // The error code alone is not enough: an empty log shows that the function gave up before
        // sending anything.
        EXPECT_TRUE(RecordingTransport::Requests().empty()) << c.name;
    }
}

// These functions fill the request record directly, most of them without a firmware body. Each
// runs once and must send a single request; the values they return through references are compared
// after the loop.
TEST_F(RequestFunctionsTest, DirectRequestFunctions) {
    std::array<uint8_t, 17> identity{};
    // The fill value shows which bytes the function leaves alone: positions 7 to 10 still hold
    // 0xEE in the expected result further down.
    identity.fill(0xEE);
    identity[0] = 0;
    identity[1] = 0;
    std::array<uint8_t, 22> stats1{};
    // Byte 0 selects the request class, and the class decides where the parameter is found. Class
    // 1 takes the word at byte 4, here 0x1234.
    stats1[0] = 1;
    PutU16(stats1, 4, 0x1234);
    std::array<uint8_t, 22> stats2{};
    stats2[0] = 2;
    // For class 2 the parameter is built from bytes 1 to 3 with the highest first, so 0xAB, 0xCD,
    // 0xEF become 0xABCDEF.
    stats2[1] = 0xAB;
    stats2[2] = 0xCD;
    stats2[3] = 0xEF;
    std::array<uint8_t, 22> stats3{};
    stats3[0] = 3;
    // Class 3 takes no parameter from the buffer: byte 4 is set, yet the table expects 0.
    stats3[4] = 0x77;
    std::array<uint8_t, 24> text{};
    const std::array<uint16_t, 2> drives = {1, 2};  // host drives of the default machine
    // A block record is a 12-byte head followed by the data, here two blocks of 512 bytes. The
    // head holds the host drive at byte 2, the first block at byte 4 and the block count at byte
    // 8.
    std::vector<uint8_t> blocks(12 + 1024, 0x42);
    PutU16(blocks, 0, 0);
    PutU16(blocks, 2, 3);
    PutU32(blocks, 4, 0x10);
    PutU32(blocks, 8, 2);
    uint16_t version = 0;
    OsInfo os;
    SystemInfo sys0;
    SystemInfo sys2;
    // The low byte asks for 2 processors and gives a request of 22 bytes, 7 more than the 15 for
    // one. If the high byte counted as well, the request would be for 258.
    sys2.processorCount = 0x0102;  // only the low byte counts
    uint8_t flag = 0;

    // The fields from command to access are compared with the recorded request, and the last one
    // with the function's result.
    struct Case {
        const char* name;
        std::function<ResultCode()> call;
        uint16_t command;
        uint8_t cls;
        uint32_t parameter;
        uint16_t length;
        uint8_t access;
        ResultCode rc;
    };
    // Several rows show how arguments are packed: NotifyDriverConfigChange joins 0x1234 and 0x56
    // into 0x123456, and SetControllerLock puts 0x1111 into the low word and 0x0004 into the high
    // word. The two rows that end in 0x80000003 still have to send their request.
    const Case cases[] = {
        {"ReadDriverVersion", [&] { return ReadDriverVersion(0, version); }, REQ_DRIVER_VERSION, 0, 0, 0, 1, 0},
        {"ReadOsInfo", [&] { return ReadOsInfo(os); }, REQ_OS_INFO, 0, 0, 69, 1, 0},
        {"ReadSystemInfo 0", [&] { return ReadSystemInfo(sys0); }, REQ_SYSTEM_INFO, 0, 0, 15, 1, 0},
        {"ReadSystemInfo 2", [&] { return ReadSystemInfo(sys2); }, REQ_SYSTEM_INFO, 0, 0, 22, 1, 0},
        {"ReadDriverFlag", [&] { return ReadDriverFlag(flag); }, REQ_DRIVER_FLAG, 0, 0, 1, 1, 0x80000003},
        {"ReadDriverVersionText", [&] { return ReadDriverVersionText(text); }, REQ_DRIVER_VERSION_TEXT, 0, 0, 24, 1,
         0x80000003},
        {"ReadControllerIdentity", [&] { return ReadControllerIdentity(identity); }, REQ_CONTROLLER_IDENTITY, 0, 0, 16,
         1, 0},
        {"SuspendDriverDrives", [&] { return SuspendDriverDrives(0, 1, drives); }, REQ_SUSPEND_DRIVES, 1, 0, 4, 0, 0},
        {"SuspendDriverChannel", [&] { return SuspendDriverChannel(0, 1, 0x0103); }, REQ_SUSPEND_CHANNEL, 1, 0x0103, 0,
         0, 0},
        {"ReadDriverStatistics 1", [&] { return ReadDriverStatistics(0, stats1); }, REQ_DRIVER_STATISTICS, 1, 0x1234,
         16, 1, 0},
        {"ReadDriverStatistics 2", [&] { return ReadDriverStatistics(0, stats2); }, REQ_DRIVER_STATISTICS, 2, 0xABCDEF,
         16, 1, 0},
        {"ReadDriverStatistics 3", [&] { return ReadDriverStatistics(0, stats3); }, REQ_DRIVER_STATISTICS, 3, 0, 16, 1,
         0},
        {"NotifyDriverConfigChange", [&] { return NotifyDriverConfigChange(0, 0x1234, 0x56); }, REQ_CONFIG_CHANGED, 9,
         0x123456, 0, 1, 0},
        {"SetControllerLock", [&] { return SetControllerLock(0, 0x83, 0x1111, 0x0004); }, REQ_LOCK, 0x83, 0x00041111, 0,
         0, 0},
        {"ReadHostDriveBlocks", [&] { return ReadHostDriveBlocks(blocks); }, REQ_FIRMWARE, 9, 0, 64, 1, 0},
        {"WriteHostDriveBlocks", [&] { return WriteHostDriveBlocks(blocks); }, REQ_FIRMWARE, 9, 0, 64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTransport::Requests().clear();
        const ResultCode rc = c.call();
        if (c.command != REQ_FIRMWARE) {  // the simulator has no drive blocks yet
            EXPECT_EQ(rc, c.rc);
        }
        // Exactly one request is allowed per call. The check must be fatal, since the next line
        // takes element 0.
        ASSERT_EQ(RecordingTransport::Requests().size(), 1u);
        const auto& r = RecordingTransport::Requests()[0];
        EXPECT_EQ(r.controller, 0);
        EXPECT_EQ(r.record.command, c.command);
        EXPECT_EQ(r.record.requestClass, c.cls);
        EXPECT_EQ(r.record.parameter, c.parameter);
        EXPECT_EQ(r.record.dataLength, c.length);
        EXPECT_EQ(r.record.access, c.access);
    }

    EXPECT_EQ(version, 0x0203);
    EXPECT_EQ(os.platform, OS_PLATFORM_NT);
    EXPECT_EQ(os.text, "Windows 9x/NT/2000");
    // The count now comes from the answer, 2, while the list holds only the one processor that was
    // asked for.
    EXPECT_EQ(sys0.processorCount, 2);
    EXPECT_EQ(sys0.processors.size(), 1u);
    EXPECT_EQ(sys2.processors.size(), 2u);
    // The request asks for 16 bytes, but the caller's block has 17 and a different arrangement, so
    // the function has to place the answer piece by piece.
    const std::array<uint8_t, 17> laidBack = {0,    0,    0xFE, 0x20, 0x61, 0x20, 0x02, 0xEE, 0xEE,
                                              0xEE, 0xEE, 0x01, 0x00, 0x00, 0x02, 0x08, 0x00};
    EXPECT_EQ(identity, laidBack);

    // Drive numbers go as 16-bit words; the block reads carry the record's fields.
    RecordingTransport::Requests().clear();
    (void)SuspendDriverDrives(0, 0, drives);  // the bytes sent are under test
    EXPECT_EQ(RecordingTransport::Requests()[0].data, (std::vector<uint8_t>{1, 0, 2, 0}));
    RecordingTransport::Requests().clear();
    (void)ReadHostDriveBlocks(blocks);  // the bytes sent are under test
    const auto& b = RecordingTransport::Requests()[0];
    EXPECT_EQ(b.body.Service(), SVC_READ_BLOCKS);
    // The drive number comes from the word at byte 2 of the block record, and the two values below
    // come from bytes 4 and 8.
    EXPECT_EQ(b.body.HostDrive(), 3);
    EXPECT_EQ(b.body.FirstBlock(), 0x10u);
    EXPECT_EQ(b.body.BlockCount(), 2u);
    // Only the data behind the 12-byte head travels as block 1: 2 * 512 bytes.
    EXPECT_EQ(b.block1.size(), 1024u);
}

TEST_F(RequestFunctionsTest, DirectRequestEdgeCases) {
    // No drives: nothing is sent.
    RecordingTransport::Requests().clear();
    // An empty list counts as success, so callers need not test for it themselves.
    EXPECT_EQ(SuspendDriverDrives(0, 1, {}), RESULT_OK);
    EXPECT_TRUE(RecordingTransport::Requests().empty());

    // A block record shorter than its block count says.
    std::vector<uint8_t> blocks(12 + 511, 0);
    PutU32(blocks, 8, 1);
    EXPECT_EQ(ReadHostDriveBlocks(blocks), RC_IOCTL_BAD_PARAMETER);
    // 0x00800000 * 512 is exactly 2 to the power of 32, which would wrap to 0 and make any record
    // seem long enough. The size has to be worked out in a wider type.
    PutU32(blocks, 8, 0x00800000);  // would wrap in 32 bits
    EXPECT_EQ(WriteHostDriveBlocks(blocks), RC_IOCTL_BAD_PARAMETER);
    // Covers both calls above, as the log was last cleared at the start of the test.
    EXPECT_TRUE(RecordingTransport::Requests().empty());

    // A failing transport leaves 0 in the version.
    RecordingTransport::SetHandler([](uint16_t, RequestRecord& r) {
        r.parameter = 0x0505;
        return ResultCode{0x10000005};
    });
    // The starting value differs from both 0 and 0x0505. The final 0 therefore shows that the
    // function itself reset the version, neither keeping the old value nor taking the one from the
    // failed request.
    uint16_t version = 0x7777;
    EXPECT_EQ(ReadDriverVersion(0, version), 0x10000005u);
    EXPECT_EQ(version, 0);
}

}  // namespace
}  // namespace ctrlaccess
