/*
 * Turns named firmware operations into request records and sends them. One table row per operation
 * holds its sub-opcode, its access kind and the rules for its length, parameter and address. The
 * public functions at the end add an id and pass their arguments to RunFirmwareRequest, which
 * finds the row, checks the caller's buffer against it, builds the 64-byte body and hands body and
 * data block to SendRequest. A literal 0 that a wrapper passes as parameter or address is a
 * placeholder, as the row supplies the real value. The id is the row number, so the table must
 * keep the order of the enum.
 */
#include "access/firmware_requests.h"

#include <array>
#include <iterator>

#include "access/byte_order.h"
#include "access/firmware_request.h"
#include "access/transport_table.h"

namespace ctrlaccess {

namespace {

// The number after the size rule is the length in bytes; it counts for Fixed, Value0 and Value1
// and is 0 in the other rows. Access is a setting of its own and does not follow from the name:
// DownloadFirmwareOp40 goes out as ACCESS_READ and ReadArrayProgressOp1A as ACCESS_CHANGE.
// Sub-opcodes are not unique: 0x1000000A and 0x63 each serve three rows, told apart by size rule
// and access, so a row can be found by id but not by sub-opcode. All 32 bits count: 0xE and
// 0x2000000E are different operations.
constexpr FirmwareRequestSpec kFirmwareRequests[] = {
    {"ReadDriveTable", 0x1000000F, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadDriveTablePart", 0x10000034, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"BuildArrayDrive", 0x10000010, DataSize::Fixed, 324, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"WriteArrayDriveInfo", 0x10000028, DataSize::Fixed, 324, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"RemoveArrayDrive", 0x10000011, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadArrayDriveInfo", 0x10000012, DataSize::Fixed, 324, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"WriteArrayDriveName", 0x10000013, DataSize::Fixed, 8, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"AddArrayHotFix", 0x10000015, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"RemoveArrayHotFix", 0x10000016, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"ReplaceArrayComponent", 0x10000018, DataSize::Fixed, 16, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"WriteArrayOp1C", 0x1000001C, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"WriteArrayOp19", 0x10000019, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"WriteArrayOp2A", 0x1000002A, DataSize::Fixed, 324, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadArrayOp2B", 0x1000002B, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadHostDriveList", 0x10010001, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadHostDriveListEx", 0x10010002, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"WriteHostDriveList", 0x10010003, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"RemoveHostDrive", 0x10010004, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadArrayOp2C", 0x1000002C, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"WriteArrayOp2D", 0x1000002D, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"WriteArrayOp2E", 0x1000002E, DataSize::Fixed, 324, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"RunArrayOp2F", 0x1000002F, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"RunArrayOp30", 0x10000030, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"RunArrayOp31", 0x10000031, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"WriteHostDriveOp05", 0x10010005, DataSize::Fixed, 1, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"ReadArrayOp32", 0x10000032, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadControllerOp6F", 0x6F, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadControllerOp6E", 0x6E, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadHostDriveOp06", 0x10010006, DataSize::Fixed, 8, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadHostDriveOp07", 0x10010007, DataSize::Fixed, 16, ACCESS_READ, ParameterSource::Zero, AddressSource::AllOnes},
    {"ReadAlarmState", 0x16, DataSize::Fixed, 1, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"SetAlarmState", 0x17, DataSize::Fixed, 1, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Controller},
    {"ReadEnclosureDeviceInfo", 0x20000, DataSize::Fixed, 51, ACCESS_READ, ParameterSource::Zero,
     AddressSource::Controller},
    {"ReadEnclosureOp01", 0x20001, DataSize::Fixed, 10, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"SendEnclosureCommand", 0x20002, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"WriteDeviceEnclosureLink", 0x20010, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"ClearDeviceEnclosureLink", 0x20012, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"ReadDeviceEnclosureLink", 0x20011, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero,
     AddressSource::Controller},
    {"ReadEnclosureSlotTable", 0x20021, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero,
     AddressSource::Controller},
    {"WriteEnclosureOp20", 0x20020, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"WriteEnclosureOp24", 0x20024, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"ReadEnclosureInfo", 0x20022, DataSize::Fixed, 8, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadEnclosureCount", 0x20023, DataSize::Fixed, 12, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"WriteEnclosureOp25", 0x20025, DataSize::Fixed, 1, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"WriteEnclosureOp26", 0x20026, DataSize::Fixed, 1, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"WriteEnclosureOp27", 0x20027, DataSize::Fixed, 1, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::Controller},
    {"ReadCacheSettings", 0x31, DataSize::Fixed, 72, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"WriteCacheSettings", 0x32, DataSize::Fixed, 72, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Controller},
    {"WriteCacheOp33", 0x33, DataSize::Fixed, 72, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Controller},
    {"ReadCacheOp34", 0x34, DataSize::Fixed, 16, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadChannelInfoByAddress", 0x2000003E, DataSize::Fixed, 20, ACCESS_READ, ParameterSource::Zero,
     AddressSource::Caller},
    {"ReadFcChannelInfo", 0x20000080, DataSize::Fixed, 138, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadFcChannelOp81", 0x20000081, DataSize::Fixed, 40, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"SendFcPortRequest", 0x20000082, DataSize::Fixed, 32, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadControllerOp15", 0x15, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"StopSurfaceCheckByAddress", 0x20000018, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadDeviceOp15ByAddress", 0x20000015, DataSize::Fixed, 8, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadDeviceOp05", 0x20000005, DataSize::Fixed, 10, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadDeviceOp06", 0x20000006, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadDeviceParametersByAddress", 0x20000000, DataSize::Fixed, 112, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"RunDeviceOp08ByAddress", 0x20000008, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"WriteDeviceParametersByAddress", 0x20000002, DataSize::Fixed, 112, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"UnlockDiskByAddress", 0x2000000D, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"LockDiskByAddress", 0x2000000E, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"RunDeviceOp2E", 0x2000002E, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::ControllerWide},
    {"WriteDeviceOp2F", 0x2000002F, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Zero,
     AddressSource::ControllerWide},
    {"ReadControllerInfo", 0x28, DataSize::Fixed, 84, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadControllerOp5F", 0x5F, DataSize::Fixed, 237, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadLogicalDriveMembers", 0x80000005, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"WriteLogicalDriveOp0F", 0x8000000F, DataSize::Fixed, 8, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"BuildLogicalDriveByAddress", 0xE, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"RemoveLogicalDrive", 0xF, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"AddMirrorComponent", 0x10, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"RemoveMirrorComponent", 0x11, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"RunDriveOp12", 0x12, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"WriteDriveOp06", 0x6, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"SaveConfiguration", 0x3, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"WriteLogicalDriveName", 0x8, DataSize::Fixed, 8, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadDriveOp1E", 0x1E, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"WriteDriveOp1F", 0x1F, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadChannelDescription", 0x5D, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero,
     AddressSource::Controller},
    {"ReadControllerOp7F", 0x7F, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"WriteControllerOp7E", 0x7E, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Controller},
    {"ReadControllerSettings", 0x29, DataSize::Fixed, 380, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Controller},
    {"ReadControllerOp2A", 0x2A, DataSize::Fixed, 380, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"WriteControllerSettings", 0x2B, DataSize::Fixed, 380, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Controller},
    {"WriteControllerOp2C", 0x2C, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Controller},
    {"WriteControllerOp2D", 0x2D, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Controller},
    {"WriteControllerOp2E", 0x2E, DataSize::Fixed, 44, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Controller},
    {"ReadControllerOp4E", 0x4E, DataSize::Fixed, 16, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadDriveCount", 0x1, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"EnterMaintenanceOp0C", 0xC, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"LeaveMaintenanceOp0D", 0xD, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"EnterMaintenanceOp72", 0x72, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"LeaveMaintenanceOp73", 0x73, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Caller},
    {"BeginHotPlugPause", 0x20, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Controller},
    {"EndHotPlugPause", 0x21, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Controller},
    {"ReadHotPlugOp23", 0x23, DataSize::Fixed, 172, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"WriteHotPlugOp24", 0x24, DataSize::CountAt4, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Controller},
    {"RescanDeviceIdByAddress", 0x20000014, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadDeviceOp25ByAddress", 0x20000025, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"RescanChannelIds", 0x74, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"ReadChannelIdMap", 0x75, DataSize::Fixed, 20, ACCESS_READ, ParameterSource::Zero, AddressSource::Caller},
    {"AddHotPlugDiskToDrive", 0x10000003, DataSize::CountAt3, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"AddHotPlugDisk", 0x10000002, DataSize::CountAt3, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReplaceHotPlugDisk", 0x10000004, DataSize::CountAt4, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"RunDriveOp0A", 0xA, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadDriveOp0B", 0xB, DataSize::Fixed, 1, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"DownloadFirmwareOp40", 0x40, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Controller},
    {"DownloadFirmwareOp41", 0x41, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Controller},
    {"DownloadFirmwareOp42", 0x42, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Controller},
    {"ReadFlashStateOp44", 0x44, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"DownloadFirmwareOp46", 0x46, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Controller},
    {"FlashAccessOp47", 0x47, DataSize::Fixed, 44, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"FlashAccessOp48", 0x48, DataSize::Fixed, 44, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"FlashAccessOp4F", 0x4F, DataSize::Fixed, 44, ACCESS_READ, ParameterSource::Caller, AddressSource::Controller},
    {"ReadFlashOp4D", 0x4D, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"DownloadFirmwareOp4C", 0x4C, DataSize::Fixed, 44, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Controller},
    {"ReadEnclosureOp50", 0x50, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"WriteEnclosureOp51", 0x51, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Controller},
    {"AddPoolHotFix", 0x60, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Controller},
    {"RemovePoolHotFix", 0x61, DataSize::Caller, 0, ACCESS_CHANGE, ParameterSource::Zero, AddressSource::Controller},
    {"ReadStatisticsOp30", 0x30, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadStatisticsOp3E", 0x3E, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadStatisticsOp3F", 0x3F, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadStatisticsOp3D", 0x3D, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Controller},
    {"ReadDeviceStatistics", 0x2000004B, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero,
     AddressSource::Caller},
    {"EnableArrayHotFixAccess", 0x1000000A, DataSize::Value1, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"DisableArrayHotFixAccess", 0x1000000A, DataSize::Value0, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadArrayHotFixAccess", 0x1000000A, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"EnableMirrorHotFixAccess", 0x63, DataSize::Value1, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"DisableMirrorHotFixAccess", 0x63, DataSize::Value0, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadMirrorHotFixAccess", 0x63, DataSize::Fixed, 4, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadArrayProgressOp1A", 0x1000001A, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadArrayProgressOp33", 0x10000033, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadArrayProgressOp09", 0x10000009, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadArrayProgressOp1B", 0x1000001B, DataSize::Fixed, 4, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"RunDriveOp09", 0x9, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller, AddressSource::Caller},
    {"ReadControllerParameterBlock", 0x4, DataSize::Fixed, 36, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"WriteControllerParameterBlock", 0x5, DataSize::Fixed, 12, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadDriveNumberList", 0x2, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"ReadLogicalDriveInfo", 0x7, DataSize::Fixed, 57, ACCESS_READ, ParameterSource::Caller, AddressSource::Caller},
    {"WriteDeviceOp27ByAddress", 0x20000027, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Caller,
     AddressSource::Caller},
    {"StartSurfaceCheckByAddress", 0x20000013, DataSize::None, 0, ACCESS_CHANGE, ParameterSource::Caller,
     AddressSource::Caller},
    {"ReadDeviceOp54", 0x20000054, DataSize::Caller, 0, ACCESS_READ, ParameterSource::Zero, AddressSource::Channel},
};
// Catches a row added or removed without its id. It compares counts only: two swapped rows would
// still compile, and each id would then send the other's request. An id added after ReadDeviceOp54
// has to take its place in this line.
static_assert(std::size(kFirmwareRequests) == static_cast<size_t>(FirmwareRequestId::ReadDeviceOp54) + 1,
              "one row per request function");

// Gives the word for the body's address field. Controller yields 0xFFFF, ControllerWide 0x2FFFF
// and AllOnes 0xFFFFFFFF, whatever the caller passed. Caller and Channel both return callerAddress
// unchanged.
uint32_t AddressWord(const FirmwareRequestSpec& spec, uint32_t callerAddress) {
    switch (spec.address) {
        case AddressSource::Controller: return ADDRESS_CONTROLLER;
        case AddressSource::ControllerWide: return ADDRESS_CONTROLLER_WIDE;
        case AddressSource::AllOnes: return 0xFFFFFFFF;
        case AddressSource::Caller:
        case AddressSource::Channel: break;
    }
    return callerAddress;
}

}  // namespace

// The span views the constant table, so it stays valid for the whole program, and a spec's
// position in it equals the number of its id.
std::span<const FirmwareRequestSpec> FirmwareRequestSpecs() { return kFirmwareRequests; }

// The id must be one of the enumerators, since it is used as the row number without a range test.
const FirmwareRequestSpec& SpecOf(FirmwareRequestId id) { return kFirmwareRequests[static_cast<size_t>(id)]; }

// Works out how many bytes go with the request and whether the caller's buffer can supply them.
// length is a result only when the function returns true; on false it may be untouched or hold the
// size that was refused.
bool FirmwareDataLength(const FirmwareRequestSpec& spec, std::span<const uint8_t> data, size_t& length) {
    switch (spec.size) {
        // Returns at once without looking at data, so a buffer passed with such a row is neither
        // checked nor sent.
        case DataSize::None: length = 0; return true;
        case DataSize::Value0:
        // RunFirmwareRequest supplies this block itself, so the caller's buffer is not tested. The
        // wrappers of these rows pass an empty span, and the test at the end, 4 <= 0, would refuse
        // it.
        case DataSize::Value1: length = spec.length; return true;
        // A longer buffer is accepted and cut to this length later. For a row of 72 bytes, 80
        // bytes pass and 72 are sent, while 71 are refused.
        case DataSize::Fixed: length = spec.length; break;
        // The span's size is the request's size, so only the 16-bit limit below can refuse it. An
        // empty span passes with a length of 0.
        case DataSize::Caller: length = data.size(); break;
        case DataSize::CountAt3:
            // The count byte itself must be present before it can be read.
            if (data.size() <= HOT_PLUG_BYTE_COUNT_AT) return false;
            // The buffer states its own length: a count byte of 10 gives 10 +
            // HOT_PLUG_BYTE_COUNT_HEAD bytes. Anything behind that in the buffer is not sent, and
            // a count that reaches past the buffer is refused below.
            length = size_t{data[HOT_PLUG_BYTE_COUNT_AT]} + HOT_PLUG_BYTE_COUNT_HEAD;
            break;
        case DataSize::CountAt4:
            // The count is 16 bits wide, so both of its bytes must lie inside the buffer.
            if (data.size() < HOT_PLUG_WORD_COUNT_AT + 2) return false;
            // Count and head are both in units of HOT_PLUG_WORD_SIZE bytes, so the head is added
            // before multiplying: a count of 5 gives (5 + HOT_PLUG_WORD_COUNT_HEAD) units. An
            // oversized result is left to the test below.
            length = (size_t{GetU16(data, HOT_PLUG_WORD_COUNT_AT)} + HOT_PLUG_WORD_COUNT_HEAD) * HOT_PLUG_WORD_SIZE;
            break;
    }
    // The first test keeps data.first(length) inside the buffer, which that call requires. The
    // second keeps the later cast to uint16_t exact: 65535 bytes pass, while 65536 would become 0
    // and are refused.
    return length <= data.size() && length <= UINT16_MAX;
}

// A buffer that breaks its row's size rule gives RC_IOCTL_BAD_PARAMETER before anything is sent;
// otherwise the result is SendRequest's, unchanged. Body and data block are handed over as spans,
// so the locals behind them have to live until SendRequest returns, as they do here.
ResultCode RunFirmwareRequest(FirmwareRequestId id, uint16_t controller, uint32_t parameter, uint32_t address,
                              std::span<uint8_t> data) {
    const FirmwareRequestSpec& spec = SpecOf(id);
    size_t length = 0;
    if (!FirmwareDataLength(spec, data, length)) return RC_IOCTL_BAD_PARAMETER;
    // Declared outside the branch that fills it, because block may point into it until the request
    // has been sent. It starts as zeros, so one byte is enough to set the value.
    std::array<uint8_t, 4> value{};
    std::span<uint8_t> block;
    if (spec.size == DataSize::Value0 || spec.size == DataSize::Value1) {
        // As a little-endian 32-bit number, the bytes 1, 0, 0, 0 are 1 for Value1, and four zeros
        // are 0 for Value0. All four bytes form the block, matching the length of 4 in these rows.
        value[0] = spec.size == DataSize::Value1 ? 1 : 0;
        block = value;
    } else if (spec.size != DataSize::None) {
        // Cut to the checked length, so the block's size agrees with the data length written into
        // the body. With DataSize::None this branch is skipped and the block stays empty.
        block = data.first(length);
    }
    // The row decides whether the caller's parameter counts; with ParameterSource::Zero it is
    // dropped without an error.
    FirmwareRequest body =
        FirmwareRequest::ForFirmware(spec.parameter == ParameterSource::Caller ? parameter : 0,
                                     static_cast<uint16_t>(length), spec.subOpcode, AddressWord(spec, address));
    RequestRecord record;
    record.command = REQ_FIRMWARE;
    record.access = spec.access;
    record.requestClass = CLASS_FIRMWARE;
    // This is the size of the body, 64 bytes whatever the operation. The size of the data block
    // travels in the body's own data length field.
    record.dataLength = FIRMWARE_REQUEST_SIZE;
    record.data = body.Span();
    record.block1 = block;
    return SendRequest(controller, record);
}

// The length sent is data.size(), so size the span to the amount wanted; more than 65535 bytes
// gives RC_IOCTL_BAD_PARAMETER.
ResultCode ReadDriveTable(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDriveTable, controller, 0, address, data);
}
// Handled like ReadDriveTable, with the sub-opcode as the only difference in the request. Which
// part is meant has to come from the address or the data, as the parameter is 0.
ResultCode ReadDriveTablePart(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDriveTablePart, controller, 0, address, data);
}
// Needs at least 324 bytes in data and sends the first 324. No parameter is taken; the row sets it
// to 0.
ResultCode BuildArrayDrive(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::BuildArrayDrive, controller, 0, address, data);
}
// Same 324-byte block as BuildArrayDrive, but here the caller's parameter is passed on.
ResultCode WriteArrayDriveInfo(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayDriveInfo, controller, parameter, address, data);
}
// Carries no data: the empty span satisfies DataSize::None, and the body's data length is 0.
ResultCode RemoveArrayDrive(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RemoveArrayDrive, controller, parameter, address, {});
}
// Uses the same 324-byte length as WriteArrayDriveInfo, so one buffer size serves both calls.
ResultCode ReadArrayDriveInfo(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayDriveInfo, controller, parameter, address, data);
}
// The block is 8 bytes long. A shorter name has to be padded by the caller, since a buffer of 7
// bytes is refused.
ResultCode WriteArrayDriveName(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayDriveName, controller, parameter, address, data);
}
// The row sets no length, so the span must cover exactly the bytes meant to be sent.
ResultCode AddArrayHotFix(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::AddArrayHotFix, controller, 0, address, data);
}
// Same length and address rules as AddArrayHotFix; only the sub-opcode tells the firmware which of
// the two is asked for.
ResultCode RemoveArrayHotFix(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::RemoveArrayHotFix, controller, 0, address, data);
}
// Needs 16 bytes; anything beyond them in the buffer is left out of the request.
ResultCode ReplaceArrayComponent(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReplaceArrayComponent, controller, parameter, address, data);
}
// Sends a four-byte block together with the caller's parameter and address.
ResultCode WriteArrayOp1C(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayOp1C, controller, parameter, address, data);
}
// Shares its whole shape with WriteArrayOp1C, so passing the wrong id would go unnoticed by the
// size check.
ResultCode WriteArrayOp19(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayOp19, controller, parameter, address, data);
}
// Takes 324 bytes like WriteArrayDriveInfo, under a sub-opcode of its own.
ResultCode WriteArrayOp2A(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayOp2A, controller, parameter, address, data);
}
// The buffer must hold at least 4 bytes, and only the first 4 are handed over.
ResultCode ReadArrayOp2B(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayOp2B, controller, parameter, address, data);
}
// The list's length is the span's size, so a caller that wants more entries has to pass a larger
// buffer.
ResultCode ReadHostDriveList(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadHostDriveList, controller, parameter, address, data);
}
// Follows the same rules as ReadHostDriveList. The size check cannot tell the two apart, so the
// caller must size the buffer for the variant it calls.
ResultCode ReadHostDriveListEx(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadHostDriveListEx, controller, parameter, address, data);
}
// Sends all of data. Spare room at the end of a buffer would go out too, so pass a subspan of the
// filled part.
ResultCode WriteHostDriveList(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteHostDriveList, controller, parameter, address, data);
}
// The drive to remove is told by parameter and address alone, as no data goes with the request.
ResultCode RemoveHostDrive(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RemoveHostDrive, controller, parameter, address, {});
}
// Four bytes, passed on as ACCESS_READ; WriteArrayOp2D uses the next sub-opcode with
// ACCESS_CHANGE.
ResultCode ReadArrayOp2C(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayOp2C, controller, parameter, address, data);
}
ResultCode WriteArrayOp2D(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayOp2D, controller, parameter, address, data);
}
// One more 324-byte block; 324 is a minimum for the buffer and the exact size of what is sent.
ResultCode WriteArrayOp2E(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteArrayOp2E, controller, parameter, address, data);
}
// Passes the caller's parameter, unlike RunArrayOp30 and RunArrayOp31, whose rows set it to 0.
ResultCode RunArrayOp2F(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunArrayOp2F, controller, parameter, address, {});
}
// The address is the only input that reaches the body besides the sub-opcode.
ResultCode RunArrayOp30(uint16_t controller, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunArrayOp30, controller, 0, address, {});
}
ResultCode RunArrayOp31(uint16_t controller, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunArrayOp31, controller, 0, address, {});
}
// The block is a single byte; an empty span is refused because 1 <= 0 fails.
ResultCode WriteHostDriveOp05(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteHostDriveOp05, controller, 0, address, data);
}
// Length from the span and parameter 0, as with ReadDriveTable.
ResultCode ReadArrayOp32(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayOp32, controller, 0, address, data);
}
// Takes the address from the caller, whereas ReadControllerOp6E is fixed to the controller's own.
ResultCode ReadControllerOp6F(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp6F, controller, 0, address, data);
}
// The address 0 passed here is not sent: AddressSource::Controller puts 0xFFFF in its place.
ResultCode ReadControllerOp6E(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp6E, controller, 0, 0, data);
}
// Eight bytes for the host drive that address selects.
ResultCode ReadHostDriveOp06(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadHostDriveOp06, controller, 0, address, data);
}
// The one request with an address of 0xFFFFFFFF, set by AddressSource::AllOnes. The buffer needs
// 16 bytes.
ResultCode ReadHostDriveOp07(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadHostDriveOp07, controller, 0, 0, data);
}
// The state is a single byte. The parameter is the caller's, while the address is fixed to the
// controller.
ResultCode ReadAlarmState(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadAlarmState, controller, parameter, 0, data);
}
// Mirrors ReadAlarmState: one byte at the controller's address, but sent with ACCESS_CHANGE. The
// new state is the first byte of data.
ResultCode SetAlarmState(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::SetAlarmState, controller, parameter, 0, data);
}
// The block is 51 bytes, an odd size, so a buffer rounded down to 48 would be refused.
ResultCode ReadEnclosureDeviceInfo(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadEnclosureDeviceInfo, controller, 0, 0, data);
}
// Needs 10 bytes, and sends neither a parameter nor an address from the caller.
ResultCode ReadEnclosureOp01(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadEnclosureOp01, controller, 0, 0, data);
}
// The command's length is data.size(), up to 65535. An empty span passes the check and is sent
// with a length of 0.
ResultCode SendEnclosureCommand(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::SendEnclosureCommand, controller, 0, 0, data);
}
// With address and parameter both fixed by the row, everything specific to this link must be in
// data.
ResultCode WriteDeviceEnclosureLink(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteDeviceEnclosureLink, controller, 0, 0, data);
}
// Clearing takes a data block too, not just an address: the links to clear have to be described in
// data.
ResultCode ClearDeviceEnclosureLink(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ClearDeviceEnclosureLink, controller, 0, 0, data);
}
// Sends data.size() as its length with ACCESS_READ; the write and clear calls use ACCESS_CHANGE.
ResultCode ReadDeviceEnclosureLink(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceEnclosureLink, controller, 0, 0, data);
}
// The table's size is not known here, so the caller's buffer sets how many bytes are asked for.
ResultCode ReadEnclosureSlotTable(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadEnclosureSlotTable, controller, 0, 0, data);
}
// No minimum is enforced for this block; the length is simply the span's.
ResultCode WriteEnclosureOp20(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteEnclosureOp20, controller, 0, 0, data);
}
ResultCode WriteEnclosureOp24(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteEnclosureOp24, controller, 0, 0, data);
}
// Needs 8 bytes, while ReadEnclosureCount needs 12; a buffer made for this call is too short for
// that one.
ResultCode ReadEnclosureInfo(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadEnclosureInfo, controller, 0, 0, data);
}
// Hands over 12 bytes, not a bare number, so the buffer must be larger than a single 32-bit count.
ResultCode ReadEnclosureCount(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadEnclosureCount, controller, 0, 0, data);
}
// One byte of data. WriteEnclosureOp26 and WriteEnclosureOp27 have the same shape and differ in
// sub-opcode.
ResultCode WriteEnclosureOp25(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteEnclosureOp25, controller, 0, 0, data);
}
ResultCode WriteEnclosureOp26(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteEnclosureOp26, controller, 0, 0, data);
}
ResultCode WriteEnclosureOp27(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteEnclosureOp27, controller, 0, 0, data);
}
// The settings block is 72 bytes, the same as for WriteCacheSettings, so a buffer used here has
// the right length for writing.
ResultCode ReadCacheSettings(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadCacheSettings, controller, 0, 0, data);
}
// Sends the whole 72-byte block. There is no call for a single setting here, so the bytes not
// meant to change must already hold valid values.
ResultCode WriteCacheSettings(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteCacheSettings, controller, 0, 0, data);
}
// Same 72-byte block and rules as WriteCacheSettings, under sub-opcode 0x33.
ResultCode WriteCacheOp33(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteCacheOp33, controller, 0, 0, data);
}
// Only 16 bytes, unlike the 72-byte blocks of the other cache requests.
ResultCode ReadCacheOp34(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadCacheOp34, controller, 0, 0, data);
}
// The channel is chosen by the caller's address word; the block is 20 bytes.
ResultCode ReadChannelInfoByAddress(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadChannelInfoByAddress, controller, 0, address, data);
}
// The block is 138 bytes; ReadFcChannelOp81 asks the same kind of address for 40.
ResultCode ReadFcChannelInfo(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadFcChannelInfo, controller, 0, address, data);
}
ResultCode ReadFcChannelOp81(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadFcChannelOp81, controller, 0, address, data);
}
// Sends a 32-byte block with ACCESS_READ, so the access kind does not mark it as a change.
ResultCode SendFcPortRequest(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::SendFcPortRequest, controller, 0, address, data);
}
// Unlike the controller reads with a fixed address, this one takes both parameter and address from
// the caller.
ResultCode ReadControllerOp15(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp15, controller, parameter, address, data);
}
// Counterpart of StartSurfaceCheckByAddress: both carry no data, so parameter and address must
// name the device completely.
ResultCode StopSurfaceCheckByAddress(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::StopSurfaceCheckByAddress, controller, parameter, address, {});
}
// Eight bytes. Its sub-opcode 0x20000015 is distinct from the 0x15 of ReadControllerOp15, which
// uses 4.
ResultCode ReadDeviceOp15ByAddress(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceOp15ByAddress, controller, parameter, address, data);
}
// Fixed at 10 bytes, whereas ReadDeviceOp06 takes its length from the span.
ResultCode ReadDeviceOp05(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceOp05, controller, parameter, address, data);
}
ResultCode ReadDeviceOp06(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceOp06, controller, parameter, address, data);
}
// The parameter block is 112 bytes for reading and writing alike, so one buffer can serve a read,
// an edit and a write.
ResultCode ReadDeviceParametersByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                         std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceParametersByAddress, controller, parameter, address, data);
}
// A command without data; the result code is all that comes back through this function.
ResultCode RunDeviceOp08ByAddress(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunDeviceOp08ByAddress, controller, parameter, address, {});
}
// Replaces the block as a whole: all 112 bytes go out, so fill the buffer completely before the
// call.
ResultCode WriteDeviceParametersByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                          std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteDeviceParametersByAddress, controller, parameter, address, data);
}
// Unlock and lock are two sub-opcodes, 0x2000000D and 0x2000000E, and not one request with a flag.
ResultCode UnlockDiskByAddress(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::UnlockDiskByAddress, controller, parameter, address, {});
}
ResultCode LockDiskByAddress(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::LockDiskByAddress, controller, parameter, address, {});
}
// Needs no input but the controller: the row fixes parameter 0, no data and the address 0x2FFFF.
ResultCode RunDeviceOp2E(uint16_t controller) {
    return RunFirmwareRequest(FirmwareRequestId::RunDeviceOp2E, controller, 0, 0, {});
}
// Shares the address 0x2FFFF with RunDeviceOp2E, and adds a four-byte block.
ResultCode WriteDeviceOp2F(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteDeviceOp2F, controller, 0, 0, data);
}
// At least 84 bytes are needed; the address is the controller's 0xFFFF.
ResultCode ReadControllerInfo(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerInfo, controller, 0, 0, data);
}
// The block is 237 bytes, so a buffer made for ReadControllerInfo is too short.
ResultCode ReadControllerOp5F(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp5F, controller, 0, 0, data);
}
// The number of members is not known in advance here; the span's size limits how many can be
// returned.
ResultCode ReadLogicalDriveMembers(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadLogicalDriveMembers, controller, parameter, address, data);
}
// Eight bytes, with parameter and address from the caller.
ResultCode WriteLogicalDriveOp0F(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteLogicalDriveOp0F, controller, parameter, address, data);
}
// The length is the caller's, unlike BuildArrayDrive with its fixed 324 bytes, so a short buffer
// is not caught here.
ResultCode BuildLogicalDriveByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                      std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::BuildLogicalDriveByAddress, controller, parameter, address, data);
}
// Sub-opcode 0xF directly follows the 0xE of BuildLogicalDriveByAddress; one digit separates
// building from removing.
ResultCode RemoveLogicalDrive(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RemoveLogicalDrive, controller, parameter, address, {});
}
// The component is described by the four bytes of data; parameter and address complete the
// request.
ResultCode AddMirrorComponent(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::AddMirrorComponent, controller, parameter, address, data);
}
// Takes the same four-byte block as AddMirrorComponent, so the id alone decides between adding and
// removing.
ResultCode RemoveMirrorComponent(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::RemoveMirrorComponent, controller, parameter, address, data);
}
ResultCode RunDriveOp12(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunDriveOp12, controller, parameter, address, {});
}
// Four bytes under sub-opcode 0x6, which is distinct from the 0x20000006 of ReadDeviceOp06.
ResultCode WriteDriveOp06(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteDriveOp06, controller, parameter, address, data);
}
// No data is sent: nothing of the configuration passes through this call, only the order to save
// it.
ResultCode SaveConfiguration(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::SaveConfiguration, controller, parameter, address, {});
}
// Eight bytes, as for WriteArrayDriveName, so shorter names need padding before the call.
ResultCode WriteLogicalDriveName(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteLogicalDriveName, controller, parameter, address, data);
}
// Reads four bytes; WriteDriveOp1F sends four with the following sub-opcode.
ResultCode ReadDriveOp1E(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDriveOp1E, controller, parameter, address, data);
}
ResultCode WriteDriveOp1F(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteDriveOp1F, controller, parameter, address, data);
}
// No channel number goes into the body: parameter is 0 and the address is the controller's. The
// length is the span's.
ResultCode ReadChannelDescription(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadChannelDescription, controller, 0, 0, data);
}
ResultCode ReadControllerOp7F(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp7F, controller, 0, 0, data);
}
// Four bytes, where the neighbouring ReadControllerOp7F leaves the length to the caller.
ResultCode WriteControllerOp7E(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteControllerOp7E, controller, 0, 0, data);
}
// The settings block is 380 bytes. The parameter is passed through, but the address is fixed to
// the controller.
ResultCode ReadControllerSettings(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerSettings, controller, parameter, 0, data);
}
// Same size and inputs as ReadControllerSettings, so the two results fit the same buffer.
ResultCode ReadControllerOp2A(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp2A, controller, parameter, 0, data);
}
// All 380 bytes are sent, which makes a prior ReadControllerSettings the natural way to fill the
// bytes that should stay as they are.
ResultCode WriteControllerSettings(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteControllerSettings, controller, parameter, 0, data);
}
// Only four bytes are needed, so a full settings buffer would pass the check too, with just its
// first four bytes sent.
ResultCode WriteControllerOp2C(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteControllerOp2C, controller, parameter, 0, data);
}
ResultCode WriteControllerOp2D(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteControllerOp2D, controller, parameter, 0, data);
}
// Needs 44 bytes, more than the four of WriteControllerOp2C and WriteControllerOp2D.
ResultCode WriteControllerOp2E(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteControllerOp2E, controller, parameter, 0, data);
}
ResultCode ReadControllerOp4E(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerOp4E, controller, 0, 0, data);
}
// The count comes as a four-byte block, to be decoded by the caller.
ResultCode ReadDriveCount(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDriveCount, controller, parameter, address, data);
}
// This pair, with LeaveMaintenanceOp0D, takes a parameter and no data, whereas Op72 and Op73 take
// four bytes of data and no parameter.
ResultCode EnterMaintenanceOp0C(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::EnterMaintenanceOp0C, controller, parameter, address, {});
}
ResultCode LeaveMaintenanceOp0D(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::LeaveMaintenanceOp0D, controller, parameter, address, {});
}
// The parameter is fixed to 0, so whatever the operation needs to know is in the address and the
// four bytes.
ResultCode EnterMaintenanceOp72(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::EnterMaintenanceOp72, controller, 0, address, data);
}
ResultCode LeaveMaintenanceOp73(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::LeaveMaintenanceOp73, controller, 0, address, data);
}
// Nothing here tracks the pause: each begin needs its own EndHotPlugPause from the caller, on
// error paths too.
ResultCode BeginHotPlugPause(uint16_t controller, uint32_t parameter) {
    return RunFirmwareRequest(FirmwareRequestId::BeginHotPlugPause, controller, parameter, 0, {});
}
ResultCode EndHotPlugPause(uint16_t controller, uint32_t parameter) {
    return RunFirmwareRequest(FirmwareRequestId::EndHotPlugPause, controller, parameter, 0, {});
}
// Needs 172 bytes and uses the controller's address.
ResultCode ReadHotPlugOp23(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadHotPlugOp23, controller, parameter, 0, data);
}
// The length comes from the 16-bit count inside data, so the count must be filled in before the
// call and must not reach past the buffer.
ResultCode WriteHotPlugOp24(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteHotPlugOp24, controller, parameter, 0, data);
}
// A rescan is sent as ACCESS_READ and hands over a four-byte block, so an empty buffer is refused.
ResultCode RescanDeviceIdByAddress(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::RescanDeviceIdByAddress, controller, parameter, address, data);
}
ResultCode ReadDeviceOp25ByAddress(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceOp25ByAddress, controller, parameter, address, data);
}
// Four bytes for the channel in address; the parameter is 0, unlike RescanDeviceIdByAddress.
ResultCode RescanChannelIds(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::RescanChannelIds, controller, 0, address, data);
}
// Needs 20 bytes, not the four of RescanChannelIds.
ResultCode ReadChannelIdMap(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadChannelIdMap, controller, 0, address, data);
}
// The length is taken from a count byte in data. A buffer too short to contain that byte is
// refused without sending.
ResultCode AddHotPlugDiskToDrive(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::AddHotPlugDiskToDrive, controller, parameter, address, data);
}
// Uses the same count byte rule as AddHotPlugDiskToDrive, under sub-opcode 0x10000002.
ResultCode AddHotPlugDisk(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::AddHotPlugDisk, controller, parameter, address, data);
}
// Counts with a 16-bit number of larger units, not with the single byte of the two add requests,
// so their buffers cannot be reused as they are.
ResultCode ReplaceHotPlugDisk(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReplaceHotPlugDisk, controller, parameter, address, data);
}
ResultCode RunDriveOp0A(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunDriveOp0A, controller, parameter, address, {});
}
// Fixed at one byte; the rest of a larger buffer is not part of the request.
ResultCode ReadDriveOp0B(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDriveOp0B, controller, parameter, address, data);
}
// One call carries at most 65535 bytes. A longer image is refused as a whole, not cut, so the
// caller has to split it.
ResultCode DownloadFirmwareOp40(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::DownloadFirmwareOp40, controller, parameter, 0, data);
}
ResultCode DownloadFirmwareOp41(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::DownloadFirmwareOp41, controller, parameter, 0, data);
}
ResultCode DownloadFirmwareOp42(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::DownloadFirmwareOp42, controller, parameter, 0, data);
}
// The state is a four-byte block, read at the controller's address.
ResultCode ReadFlashStateOp44(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadFlashStateOp44, controller, parameter, 0, data);
}
ResultCode DownloadFirmwareOp46(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::DownloadFirmwareOp46, controller, parameter, 0, data);
}
// Fixed at 44 bytes, as are FlashAccessOp48 and FlashAccessOp4F, so the same block layout size
// serves all three.
ResultCode FlashAccessOp47(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::FlashAccessOp47, controller, parameter, 0, data);
}
ResultCode FlashAccessOp48(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::FlashAccessOp48, controller, parameter, 0, data);
}
ResultCode FlashAccessOp4F(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::FlashAccessOp4F, controller, parameter, 0, data);
}
// Takes no parameter, unlike ReadFlashStateOp44; both need four bytes.
ResultCode ReadFlashOp4D(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadFlashOp4D, controller, 0, 0, data);
}
// The one download request of fixed size: 44 bytes are sent even if the buffer is larger.
ResultCode DownloadFirmwareOp4C(uint16_t controller, uint32_t parameter, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::DownloadFirmwareOp4C, controller, parameter, 0, data);
}
ResultCode ReadEnclosureOp50(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadEnclosureOp50, controller, 0, 0, data);
}
// Sends the span as it stands, with the address set to the controller's.
ResultCode WriteEnclosureOp51(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteEnclosureOp51, controller, 0, 0, data);
}
// No drive or array address is taken, in contrast to AddArrayHotFix; the row fixes the address to
// 0xFFFF.
ResultCode AddPoolHotFix(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::AddPoolHotFix, controller, 0, 0, data);
}
ResultCode RemovePoolHotFix(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::RemovePoolHotFix, controller, 0, 0, data);
}
// Takes parameter and address from the caller; the other ReadStatistics requests fix both.
ResultCode ReadStatisticsOp30(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadStatisticsOp30, controller, parameter, address, data);
}
ResultCode ReadStatisticsOp3E(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadStatisticsOp3E, controller, 0, 0, data);
}
ResultCode ReadStatisticsOp3F(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadStatisticsOp3F, controller, 0, 0, data);
}
ResultCode ReadStatisticsOp3D(uint16_t controller, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadStatisticsOp3D, controller, 0, 0, data);
}
// The device is picked by address, and the buffer's size sets how many bytes are asked for.
ResultCode ReadDeviceStatistics(uint16_t controller, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDeviceStatistics, controller, 0, address, data);
}
// Takes no data because RunFirmwareRequest makes the four-byte value 1 itself from
// DataSize::Value1.
ResultCode EnableArrayHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::EnableArrayHotFixAccess, controller, parameter, address, {});
}
// The same sub-opcode as enabling, 0x1000000A, with the four-byte value 0.
ResultCode DisableArrayHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::DisableArrayHotFixAccess, controller, parameter, address, {});
}
// Shares 0x1000000A with the two calls above; ACCESS_READ and the caller's own four-byte buffer
// make it a query.
ResultCode ReadArrayHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayHotFixAccess, controller, parameter, address, data);
}
// Works like the array version, but with sub-opcode 0x63.
ResultCode EnableMirrorHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::EnableMirrorHotFixAccess, controller, parameter, address, {});
}
ResultCode DisableMirrorHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::DisableMirrorHotFixAccess, controller, parameter, address, {});
}
ResultCode ReadMirrorHotFixAccess(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadMirrorHotFixAccess, controller, parameter, address, data);
}
// Four bytes. The row carries ACCESS_CHANGE, so code that sorts requests by access will not find
// this among the reads.
ResultCode ReadArrayProgressOp1A(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayProgressOp1A, controller, parameter, address, data);
}
ResultCode ReadArrayProgressOp33(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayProgressOp33, controller, parameter, address, data);
}
ResultCode ReadArrayProgressOp09(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayProgressOp09, controller, parameter, address, data);
}
ResultCode ReadArrayProgressOp1B(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadArrayProgressOp1B, controller, parameter, address, data);
}
ResultCode RunDriveOp09(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::RunDriveOp09, controller, parameter, address, {});
}
// Reading needs 36 bytes but writing only 12, so the block read here cannot be taken as the layout
// of the block to write.
ResultCode ReadControllerParameterBlock(uint16_t controller, uint32_t parameter, uint32_t address,
                                        std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadControllerParameterBlock, controller, parameter, address, data);
}
// Sends the first 12 bytes of data, even when the buffer is the 36-byte one from the read.
ResultCode WriteControllerParameterBlock(uint16_t controller, uint32_t parameter, uint32_t address,
                                         std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteControllerParameterBlock, controller, parameter, address, data);
}
// The span's size bounds the list; ReadDriveCount can be used beforehand to choose it.
ResultCode ReadDriveNumberList(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadDriveNumberList, controller, parameter, address, data);
}
// The block is 57 bytes long, so a buffer of 56 is refused.
ResultCode ReadLogicalDriveInfo(uint16_t controller, uint32_t parameter, uint32_t address, std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::ReadLogicalDriveInfo, controller, parameter, address, data);
}
// The length is the caller's, and the row's access is ACCESS_READ.
ResultCode WriteDeviceOp27ByAddress(uint16_t controller, uint32_t parameter, uint32_t address,
                                    std::span<uint8_t> data) {
    return RunFirmwareRequest(FirmwareRequestId::WriteDeviceOp27ByAddress, controller, parameter, address, data);
}
// Only starts the check: this function does not wait for it to finish. StopSurfaceCheckByAddress
// takes the same arguments.
ResultCode StartSurfaceCheckByAddress(uint16_t controller, uint32_t parameter, uint32_t address) {
    return RunFirmwareRequest(FirmwareRequestId::StartSurfaceCheckByAddress, controller, parameter, address, {});
}

}  // namespace ctrlaccess
