/*
 * Carries controller requests to the driver through DeviceIoControl and answers requests for OS
 * and system information from the operating system itself. LocalOpen has to run first: it probes
 * driver numbers 0 to 15 and fills g_slots from index 0 upwards. LocalRequest then looks up the
 * slot and Dispatch picks a function by the record's command. The functions that need the driver
 * build a DriverBuffer, send it with CallDriver, turn the outcome into a result code and copy
 * answers back into the caller's record. Opening and closing hold g_slotsLock exclusively;
 * requests, counting and copying the table share it.
 */
#include "access/local_transport.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <vector>

#include "access/byte_order.h"
#include "access/driver_buffer.h"
#include "access/event_record.h"
#include "access/firmware_request.h"
#include "access/system_records.h"
#include "platform/os/os_info.h"

namespace ctrlaccess {

namespace drv = platform::driver;

namespace {

// PLATFORM_NT and PLATFORM_9X must keep the values of LOCAL_HANDLE_NT and LOCAL_HANDLE_9X, because
// LocalOpen hands the detected platform out as the system handle. The value -1 marks a platform
// that is not detected yet or not supported.
constexpr int PLATFORM_UNKNOWN = -1;
constexpr int PLATFORM_NT = 0;
constexpr int PLATFORM_9X = 1;

// Opening and closing replace the table while requests only read it; requests from
// several threads share the lock, and a close waits for the requests in flight so that
// none of them uses a handle being closed.
std::shared_mutex g_slotsLock;
// Used slots come first and have no gaps. If the driver answers for its controllers 0 and 2, they
// land in slots 0 and 1, and slot 1 keeps driver number 2. A slot is free when its handle is
// invalid; the driver number cannot tell, since the default of 15 is also a number LocalOpen
// probes.
std::array<HandleSlot, HANDLE_SLOT_COUNT> g_slots;

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, so a char above 127 has to pass
               // through unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Sends the buffer and receives the answer in the same bytes, so the request is overwritten by the
// reply. True only means that the call went through; whether the driver carried out the request is
// in buffer.ReturnCode().
bool CallDriver(drv::DeviceHandle device, DriverBuffer& buffer) {
    uint32_t returned = 0;
    const auto size = static_cast<uint32_t>(buffer.Size());
    return drv::DeviceIoControl(device, drv::IOCTL_SCSI_MINIPORT, buffer.Bytes().data(), size, size, &returned);
}

// Joins the two levels of failure into one code. The return code in the buffer is looked at only
// after a successful call, since a failed one need not have written it. The buffer comes by
// reference, so callers can nest CallDriver in the argument list and still have the answer read
// here.
ResultCode CallResult(bool called, const DriverBuffer& buffer) {
    return called ? DriverResult(buffer.ReturnCode()) : RC_DRIVER_CALL_FAILED;
}

int DetectPlatform() {
    platform::os::OsVersion version;
    // A failed version query and Win32s both end as PLATFORM_UNKNOWN, which makes LocalOpen refuse
    // the system.
    if (!platform::os::GetOsVersion(version)) return PLATFORM_UNKNOWN;
    switch (version.platform) {
        case platform::os::Platform::Windows9x: return PLATFORM_9X;
        case platform::os::Platform::Win32s: return PLATFORM_UNKNOWN;
        default: return PLATFORM_NT;
    }
}

// Finds the device for driver controller `c`. On the NT family each port is asked whether
// it hosts the controller; on Windows 9x one virtual device serves every controller and is
// shared by the slots.
drv::DeviceHandle OpenControllerDevice(uint16_t c, int& platform, int& position) {
    // The caller keeps `platform` across its calls, so detection runs once per open and not once
    // per controller.
    if (platform == PLATFORM_UNKNOWN) {
        platform = DetectPlatform();
        if (platform == PLATFORM_UNKNOWN) return drv::INVALID_DEVICE_HANDLE;
    }
    if (platform == PLATFORM_NT) {
        // The search starts at the caller's `position`. LocalOpen passes 0 each time, so two
        // controllers behind the same port are both found, each with a device handle of its own.
        for (int port = position; port < 16; ++port) {
            drv::DeviceHandle device = drv::OpenDevice(NtDeviceName(port));
            if (device == drv::INVALID_DEVICE_HANDLE) continue;
            // The probe is an ordinary identity request with a time limit of its own. The port is
            // accepted only if the call goes through and the driver also reports success for this
            // controller number.
            DriverBuffer probe(DRV_CONTROLLER_INFO, DRIVER_IDENTITY_SIZE, PROBE_TIMEOUT_SECONDS);
            PutU16(probe.Data(), DriverIdentityRecord::kControllerAt, c);
            if (CallDriver(device, probe) && probe.ReturnCode() == DRIVER_RETURN_SUCCESS) {
                position = port;
                return device;
            }
            // This port does not host the controller, so its handle is closed before the next port
            // is tried.
            drv::CloseDevice(device);
        }
        return drv::INVALID_DEVICE_HANDLE;
    }
    drv::DeviceHandle device = drv::INVALID_DEVICE_HANDLE;
    int slot = position;
    // Opening controller c can have filled at most c slots, one for each lower number, so slots
    // from index c on need no look. For c = 3 only slots 0 to 2 are searched for a handle to
    // share.
    const int limit = std::min<int>(c, HANDLE_SLOT_COUNT);
    for (; slot < limit; ++slot) {
        if (g_slots[slot].handle != drv::INVALID_DEVICE_HANDLE) {
            device = g_slots[slot].handle;
            break;
        }
    }
    // Remembers whether the handle is new or borrowed from an earlier slot, which decides below
    // whether a failed probe may close it.
    const bool opened = device == drv::INVALID_DEVICE_HANDLE;
    if (opened) device = drv::OpenDevice(WIN9X_DEVICE_NAME);
    if (device == drv::INVALID_DEVICE_HANDLE) return device;
    // One byte serves both ways: it carries the controller number in and the driver's answer out,
    // and an answer of 0 accepts the controller.
    uint8_t answer = static_cast<uint8_t>(c);
    uint32_t returned = 0;
    if (drv::DeviceIoControl(device, drv::IOCTL_PRESENCE_PROBE_9X, &answer, 1, 1, &returned) && answer == 0) {
        position = slot;
        return device;
    }
    // A borrowed handle stays open here because an earlier slot still uses it.
    if (opened) drv::CloseDevice(device);
    return drv::INVALID_DEVICE_HANDLE;
}

// The caller's data block of at least `minimum` bytes; the block must also really hold
// the length the record claims.
bool CallerBlock(const RequestRecord& record, size_t minimum, std::span<uint8_t>& block) {
    if (record.dataLength < minimum || record.data.size() < record.dataLength) return false;
    // The block has the claimed length, not the minimum: a dataLength of 40 with a minimum of 32
    // and a 64-byte span gives 40 bytes. Functions that need a fixed size must cut it down
    // themselves.
    block = record.data.first(record.dataLength);
    return true;
}

// For architecture 0 the result is always 3 to 6. A missing level is derived from the processor
// type, so type 586 gives 586 / 100 = 5, while level 15 falls outside 3 to 5 and is reported as 6.
// Other architectures report the low byte of their level.
uint8_t ProcessorModel(const platform::os::ProcessorInfo& cpu) {
    if (cpu.architecture != 0) return static_cast<uint8_t>(cpu.level & 0xFF);
    uint32_t level = cpu.level != 0 ? cpu.level : cpu.processorType / 100;
    return (level >= 3 && level <= 5) ? static_cast<uint8_t>(level) : 6;
}

uint8_t SystemArchitecture(uint16_t osArchitecture) {
    switch (osArchitecture) {
        case 0: return SYS_ARCH_X86;
        case 1: return SYS_ARCH_MIPS;
        case 2: return SYS_ARCH_ALPHA;
        case 3: return SYS_ARCH_POWERPC;
        default: return SYS_ARCH_OTHER;
    }
}

// Needs no driver call. The platform comes from the handle that LocalOpen gave out, and a handle
// other than LOCAL_HANDLE_9X is reported as the NT family.
ResultCode AnswerOsInfo(SystemHandle handle, RequestRecord& record) {
    std::span<uint8_t> out;
    if (!CallerBlock(record, OS_INFO_SIZE, out)) return RC_DRIVER_BUFFER_TOO_SMALL;
    platform::os::OsVersion version;
    if (!platform::os::GetOsVersion(version)) return RC_DRIVER_CALL_FAILED;
    OsInfo info;
    info.platform = handle == LOCAL_HANDLE_9X ? OS_PLATFORM_9X : OS_PLATFORM_NT;
    info.major = static_cast<uint8_t>(version.major);
    info.minor = static_cast<uint8_t>(version.minor);
    info.build = static_cast<uint16_t>(version.build);
    info.text = OS_INFO_TEXT;
    EncodeOsInfo(info, out);
    return RESULT_OK;
}

ResultCode AnswerSystemInfo(RequestRecord& record) {
    std::span<uint8_t> out;
    if (!CallerBlock(record, SYSTEM_INFO_MIN_SIZE, out)) return RC_DRIVER_BUFFER_TOO_SMALL;
    platform::os::MemoryStatus memory;
    platform::os::ProcessorInfo cpu;
    if (!platform::os::GetMemoryStatus(memory) || !platform::os::GetProcessorInfo(cpu)) return RC_DRIVER_CALL_FAILED;
    SystemInfo info;
    // Both values are capped instead of cut off, so a machine with more memory than 32 bits of
    // kilobytes can express reports the maximum and not a small remainder.
    info.memoryKb = static_cast<uint32_t>(std::min<uint64_t>(memory.totalPhysicalBytes / 1024, UINT32_MAX));
    info.processorCount = static_cast<uint16_t>(std::min<uint32_t>(cpu.processorCount, UINT16_MAX));
    // The number of whole processor entries that fit behind the head in the caller's block.
    const size_t room = (out.size() - SYSTEM_INFO_HEAD_SIZE) / SYSTEM_INFO_ENTRY_SIZE;
    // One entry describes every processor, as the operating system is asked only once. The
    // revision is split into its two low bytes, so 0x0803 becomes 8 and 3.
    const ProcessorEntry entry{SystemArchitecture(cpu.architecture), ProcessorModel(cpu), 0,
                               static_cast<uint8_t>(cpu.revision >> 8), static_cast<uint8_t>(cpu.revision & 0xFF)};
    // Only the entry list is shortened to the room available; info.processorCount keeps the full
    // number, so the two may differ for a small block.
    info.processors.assign(std::min<size_t>(room, info.processorCount), entry);
    EncodeSystemInfo(info, out);
    return RESULT_OK;
}

// The parameter works both ways: its low 16 bits go to the driver as the version, and on success
// the driver's version replaces it. On failure it keeps the caller's value.
ResultCode RequestDriverVersion(drv::DeviceHandle device, RequestRecord& record) {
    DriverBuffer buffer(DRV_VERSION, DriverVersionBlock::kSize);
    PutU16(buffer.Data(), DriverVersionBlock::kVersionAt, static_cast<uint16_t>(record.parameter));
    const bool called = CallDriver(device, buffer);
    const ResultCode rc = CallResult(called, buffer);
    // The 16-bit answer is sign-extended, so 0xFFFF becomes 0xFFFFFFFF while 0x0102 stays
    // 0x00000102.
    if (rc == RESULT_OK)
        record.parameter = static_cast<uint32_t>(
            static_cast<int32_t>(static_cast<int16_t>(GetU16(buffer.Data(), DriverVersionBlock::kVersionAt))));
    return rc;
}

// Asks the same driver function as the probe in OpenControllerDevice, then converts the driver's
// record into the library's layout. The caller's block is written only after the driver reports
// success.
ResultCode RequestIdentity(const HandleSlot& slot, RequestRecord& record) {
    std::span<uint8_t> out;
    if (!CallerBlock(record, CONTROLLER_IDENTITY_SIZE, out)) return RC_DRIVER_BUFFER_TOO_SMALL;
    DriverBuffer buffer(DRV_CONTROLLER_INFO, DRIVER_IDENTITY_SIZE);
    PutU16(buffer.Data(), DriverIdentityRecord::kControllerAt, slot.driverController);
    const ResultCode rc = CallResult(CallDriver(slot.handle, buffer), buffer);
    if (rc != RESULT_OK) return rc;
    const ControllerIdentity id = IdentityFromDriverRecord(buffer.Data().first<DRIVER_IDENTITY_SIZE>());
    EncodeControllerIdentity(id, out.first<CONTROLLER_IDENTITY_SIZE>());
    return RESULT_OK;
}

ResultCode RequestSuspendDrives(const HandleSlot& slot, RequestRecord& record) {
    std::span<uint8_t> list;
    // With a minimum of 0 an empty drive list is accepted, but the span must still hold the length
    // the record claims.
    if (!CallerBlock(record, 0, list)) return RC_DRIVER_BUFFER_TOO_SMALL;
    using Block = SuspendDrivesBlock;
    // The block grows with the caller's list and keeps reserved bytes behind it; the drive count
    // is worked out from the list's length in bytes.
    DriverBuffer buffer(DRV_SUSPEND_DRIVES, Block::kDrivesAt + list.size() + Block::kReservedBytes);
    auto d = buffer.Data();
    PutU16(d, Block::kControllerAt, slot.driverController);
    PutU8(d, Block::kClassAt, record.requestClass);
    PutU8(d, Block::kCountAt, static_cast<uint8_t>(list.size() / Block::kDriveSize));
    std::copy(list.begin(), list.end(), d.begin() + Block::kDrivesAt);
    return CallResult(CallDriver(slot.handle, buffer), buffer);
}

ResultCode RequestSuspendChannel(const HandleSlot& slot, RequestRecord& record) {
    using Block = SuspendChannelBlock;
    DriverBuffer buffer(DRV_SUSPEND_CHANNEL, Block::kSize);
    auto d = buffer.Data();
    PutU16(d, Block::kControllerAt, slot.driverController);
    PutU8(d, Block::kClassAt, record.requestClass);
    // The channel is the low byte of the parameter; higher bits are dropped.
    PutU8(d, Block::kChannelAt, static_cast<uint8_t>(record.parameter));
    return CallResult(CallDriver(slot.handle, buffer), buffer);
}

ResultCode RequestStatistics(const HandleSlot& slot, RequestRecord& record) {
    std::span<uint8_t> out;
    if (!CallerBlock(record, DRIVER_STATISTICS_SIZE, out)) return RC_DRIVER_BUFFER_TOO_SMALL;
    using Block = StatisticsBlock;
    DriverBuffer buffer(DRV_STATISTICS, Block::kAnswerAt + DRIVER_STATISTICS_SIZE);
    auto d = buffer.Data();
    PutU8(d, Block::kClassAt, record.requestClass);
    // The parameter is sent twice in different shapes: as three single bytes and as its low word.
    // For 0x00123456 the bytes are 0x12, 0x34 and 0x56, and the word is 0x3456.
    PutU8(d, Block::kParameterBits16At, static_cast<uint8_t>(record.parameter >> 16));
    PutU8(d, Block::kParameterBits8At, static_cast<uint8_t>(record.parameter >> 8));
    PutU8(d, Block::kParameterBits0At, static_cast<uint8_t>(record.parameter));
    PutU16(d, Block::kParameterLowAt, static_cast<uint16_t>(record.parameter));
    const ResultCode rc = CallResult(CallDriver(slot.handle, buffer), buffer);
    // `d` still views the same buffer, which now holds the driver's answer. A failed request
    // leaves the caller's block as it was.
    if (rc == RESULT_OK) std::copy_n(d.begin() + Block::kAnswerAt, DRIVER_STATISTICS_SIZE, out.begin());
    return rc;
}

ResultCode RequestReadEvent(const HandleSlot& slot, RequestRecord& record) {
    std::span<uint8_t> event;
    if (!CallerBlock(record, EVENT_RECORD_BYTES, event)) return RC_DRIVER_BUFFER_TOO_SMALL;
    // The caller's block may be longer than one event record. Without this cut the copy below
    // would write more than the record's place in the driver buffer was sized for.
    event = event.first(EVENT_RECORD_BYTES);
    DriverBuffer buffer(DRV_READ_EVENT, EVENT_REQUEST_BYTES);
    auto d = buffer.Data();
    PutU32(d, EventRequest::kReadModeAt, record.requestClass);
    PutU32(d, EventRequest::kHandleAt, record.parameter);
    // The caller's record is part of the request, so what it holds on entry reaches the driver.
    std::copy(event.begin(), event.end(), d.begin() + EventRequest::kRecordAt);
    const ResultCode rc = CallResult(CallDriver(slot.handle, buffer), buffer);
    if (rc != RESULT_OK) return rc;
    // The handle the driver returns replaces the one the caller passed in the parameter.
    record.parameter = GetU32(d, EventRequest::kHandleAt);
    std::copy_n(d.begin() + EventRequest::kRecordAt, EVENT_RECORD_BYTES, event.begin());
    // This may run only once per record: subtracting a finished time from `now` again would turn
    // it back into an age.
    EventAgesToTimes(event, static_cast<uint32_t>(std::time(nullptr)));
    return RESULT_OK;
}

ResultCode RequestConfigChanged(const HandleSlot& slot) {
    // The request is the header alone; neither data nor the slot's controller number is sent.
    DriverBuffer buffer(DRV_CONFIG_CHANGED, 0);
    return CallResult(CallDriver(slot.handle, buffer), buffer);
}

ResultCode RequestLock(const HandleSlot& slot, RequestRecord& record) {
    // requestClass holds the kind of lock under LOCK_KIND_MASK and the release flag in
    // LOCK_RELEASE. With no kind selected there is nothing to lock, and the request succeeds
    // without a driver call.
    const uint8_t kind = record.requestClass & LOCK_KIND_MASK;
    if (kind == 0) return RESULT_OK;
    DriverBuffer buffer(DRV_LOCK, LockBlock::kSize);
    auto d = buffer.Data();
    PutU8(d, LockBlock::kKindAt, kind);
    PutU8(d, LockBlock::kLockAt, (record.requestClass & LOCK_RELEASE) ? 0 : 1);
    // The 32-bit parameter travels as two words: 0x00021234 is sent as low 0x1234 and high 0x0002.
    PutU16(d, LockBlock::kLowAt, static_cast<uint16_t>(record.parameter));
    PutU16(d, LockBlock::kHighAt, static_cast<uint16_t>(record.parameter >> 16));
    return CallResult(CallDriver(slot.handle, buffer), buffer);
}

ResultCode RequestFirmware(const HandleSlot& slot, RequestRecord& record) {
    // The smallest of the three lengths keeps first() inside the span: a claimed length of 64 with
    // a 20-byte span reads at most 20 bytes.
    const size_t bodyLength = std::min<size_t>({FIRMWARE_REQUEST_SIZE, record.dataLength, record.data.size()});
    FirmwareCommandBlock command;
    command.controller = slot.driverController;
    command.requestClass = record.requestClass;
    command.request = FirmwareRequest::FromBytes(record.data.first(bodyLength));
    const FirmwareRequest& body = command.request;

    // Block lengths are 64-bit so that no claimed length can wrap past the limit.
    uint64_t length1 = 0;
    uint64_t length2 = 0;
    // The request class and the service in the body together decide how much data goes along. A
    // combination not listed here is refused before a buffer is allocated.
    if (record.requestClass == CLASS_FIRMWARE) {
        switch (body.Service()) {
            case SVC_READ_BLOCKS:
            case SVC_WRITE_BLOCKS: length1 = uint64_t{body.BlockCount()} * BLOCK_SIZE; break;
            case SVC_FIRMWARE_REQUEST: length1 = body.DataLength(); break;
            // These services carry no data blocks, so both lengths stay 0.
            case SVC_LOCAL_ONLY_4:
            case SVC_LOCAL_ONLY_10:
            case SVC_LOCAL_ONLY_11: break;
            default: return RC_TRANSPORT_NOT_SUPPORTED;
        }
    } else if (record.requestClass == CLASS_RAW_COMMAND) {
        if (body.Service() != SVC_RAW_COMMAND) return RC_TRANSPORT_NOT_SUPPORTED;
        length1 = body.Block1Length();
        length2 = body.Block2Length();
    } else {
        return RC_TRANSPORT_NOT_SUPPORTED;
    }
    // The limit covers the whole buffer including the SRB header, while DriverBuffer below is
    // given the length without it.
    const uint64_t total = SRB_HEADER_SIZE + FIRMWARE_COMMAND_BLOCK_SIZE + length1 + length2;
    if (total > MAX_DRIVER_BUFFER) return RC_TRANSPORT_NOT_SUPPORTED;
    // The caller's buffers must hold what the body says they hold.
    if (record.block1.size() < length1 || record.block2.size() < length2) return RC_DRIVER_BUFFER_TOO_SMALL;
    auto block1 = record.block1.first(static_cast<size_t>(length1));
    auto block2 = record.block2.first(static_cast<size_t>(length2));

    DriverBuffer buffer(DRV_FIRMWARE_COMMAND, static_cast<size_t>(total) - SRB_HEADER_SIZE);
    bool called = false;
    // Only a call that did not go through is repeated, up to FIRMWARE_CALL_TRIES times. Once the
    // driver has answered, even with an error, the loop ends and the command is not sent again.
    for (int attempt = 0; attempt < FIRMWARE_CALL_TRIES && !called; ++attempt) {
        // Each try sends the request as built, whatever a failed call left in the buffer.
        auto d = buffer.Data();
        EncodeSrbHeader(SrbHeader{REQUEST_TIMEOUT_SECONDS, DRV_FIRMWARE_COMMAND, 0, static_cast<uint32_t>(d.size())},
                        buffer.Bytes());
        EncodeFirmwareCommandBlock(command, d);
        std::copy(block1.begin(), block1.end(), d.begin() + FIRMWARE_COMMAND_BLOCK_SIZE);
        // Block 2 follows block 1 directly, so its place depends on the length of block 1. The
        // copy back below has to use the same offsets.
        std::copy(block2.begin(), block2.end(), d.begin() + FIRMWARE_COMMAND_BLOCK_SIZE + block1.size());
        called = CallDriver(slot.handle, buffer);
    }
    if (!called) return RC_DRIVER_CALL_FAILED;

    auto d = buffer.Data();
    auto back1 = d.subspan(FIRMWARE_COMMAND_BLOCK_SIZE, block1.size());
    auto back2 = d.subspan(FIRMWARE_COMMAND_BLOCK_SIZE + block1.size(), block2.size());
    // Both blocks are copied back whatever the driver or the firmware reported, because the result
    // is checked only afterwards. A caller must not take changed blocks as a sign of success.
    std::copy(back1.begin(), back1.end(), block1.begin());
    std::copy(back2.begin(), back2.end(), block2.begin());

    // The driver's own error comes first; the firmware status is looked at only when the driver
    // reports success.
    const ResultCode driverRc = DriverResult(buffer.ReturnCode());
    if (driverRc != RESULT_OK) return driverRc;
    const FirmwareCommandBlock answer = DecodeFirmwareCommandBlock(d);
    if (answer.firmwareStatus != FIRMWARE_STATUS_SUCCESS) {
        // On a firmware error the parameter carries the answer's information word to the caller.
        // On success it is left unchanged.
        record.parameter = answer.infoWord;
        return ControllerResult(answer.firmwareStatus);
    }
    return RESULT_OK;
}

// Works on LocalRequest's copy of the slot and runs under its shared lock, so the functions called
// from here must not take g_slotsLock exclusively.
ResultCode Dispatch(SystemHandle handle, const HandleSlot& slot, RequestRecord& record) {
    switch (record.command) {
        case REQ_DRIVER_VERSION: return RequestDriverVersion(slot.handle, record);
        case REQ_OS_INFO: return AnswerOsInfo(handle, record);
        case REQ_SYSTEM_INFO: return AnswerSystemInfo(record);
        case REQ_CONTROLLER_IDENTITY: return RequestIdentity(slot, record);
        case REQ_SUSPEND_DRIVES: return RequestSuspendDrives(slot, record);
        case REQ_SUSPEND_CHANNEL: return RequestSuspendChannel(slot, record);
        case REQ_DRIVER_STATISTICS: return RequestStatistics(slot, record);
        case REQ_READ_EVENT: return RequestReadEvent(slot, record);
        case REQ_CONFIG_CHANGED: return RequestConfigChanged(slot);
        case REQ_LOCK: return RequestLock(slot, record);
        case REQ_FIRMWARE: return RequestFirmware(slot, record);
        default: return RC_TRANSPORT_NOT_SUPPORTED;
    }
}

// The caller must hold g_slotsLock exclusively. On Windows 9x several slots can share one handle,
// so the handles already closed are remembered and closed a single time. Afterwards the table is
// back to its empty state.
void CloseAllSlots() {
    std::vector<drv::DeviceHandle> closed;
    for (auto& slot : g_slots) {
        if (slot.handle != drv::INVALID_DEVICE_HANDLE &&
            std::find(closed.begin(), closed.end(), slot.handle) == closed.end()) {
            drv::CloseDevice(slot.handle);
            closed.push_back(slot.handle);
        }
        slot = HandleSlot{};
    }
}

}  // namespace

void EventAgesToTimes(std::span<uint8_t> record, uint32_t now) {
    for (size_t at : {EventRecord::kFirstTimeAt, EventRecord::kEventTimeAt}) {
        const uint32_t age = GetU32(record, at);
        // An age of 0 stays 0 instead of becoming the current time. With `now` at 1000000, an age
        // of 60 becomes 999940.
        if (age != 0) PutU32(record, at, now - age);
    }
}

std::string NtDeviceName(int port) { return std::string(NT_DEVICE_PREFIX) + std::to_string(port) + ":"; }

ResultCode LocalEnumerateSystems(std::span<SystemEntry> entries, uint32_t& count) {
    // On entry `count` is the caller's capacity and on return the number of systems, which is 1
    // here. A caller passing 0 therefore learns the size needed without an entry being written.
    if (count >= 1 && !entries.empty()) {
        entries[0] = SystemEntry{};
        entries[0].localFlag = 1;
        entries[0].SetName(LOCAL_SYSTEM_NAME);
    }
    count = 1;
    return RESULT_OK;
}

// The system name is compared without regard to case, and user name and password are ignored.
// Success does not mean that a controller was found: with none the table stays empty and
// LocalControllerCount gives 0. On failure the handle is NO_SYSTEM.
ResultCode LocalOpen(std::string_view systemName, uint8_t& access, SystemHandle& handle, std::string_view,
                     std::string_view) {
    handle = NO_SYSTEM;
    if (!EqualsIgnoreCase(systemName, LOCAL_SYSTEM_NAME)) return RC_TRANSPORT_BAD_HANDLE;
    std::unique_lock lock(g_slotsLock);
    // Handles of an earlier open would otherwise leak with the reset.
    CloseAllSlots();
    int platform = PLATFORM_UNKNOWN;
    size_t taken = 0;
    try {
        // `c` is the driver's number and `taken` the next free slot. Numbers that do not answer
        // are skipped without leaving a gap in the table.
        for (uint16_t c = 0; c < 16 && taken < HANDLE_SLOT_COUNT; ++c) {
            int position = 0;
            drv::DeviceHandle device = OpenControllerDevice(c, platform, position);
            if (platform == PLATFORM_UNKNOWN) {
                CloseAllSlots();
                return RC_TRANSPORT_NOT_SUPPORTED;
            }
            if (device != drv::INVALID_DEVICE_HANDLE) g_slots[taken++] = HandleSlot{c, device};
        }
    } catch (const std::bad_alloc&) {
        CloseAllSlots();
        return RC_TRANSPORT_NO_RESOURCE;
    }
    access = 0;
    handle = platform;
    return RESULT_OK;
}

// There is one table for the process, so closing ends access for every user of the local system,
// however often it was opened.
ResultCode LocalClose(SystemHandle handle) {
    if (handle == NO_SYSTEM) return RC_TRANSPORT_BAD_HANDLE;
    std::unique_lock lock(g_slotsLock);
    CloseAllSlots();
    return RESULT_OK;
}

// Since used slots have no gaps, the valid controller numbers are 0 to count - 1.
ResultCode LocalControllerCount(SystemHandle handle, uint32_t& count) {
    if (handle == NO_SYSTEM) return RC_TRANSPORT_BAD_HANDLE;
    std::shared_lock lock(g_slotsLock);
    count = static_cast<uint32_t>(std::count_if(
        g_slots.begin(), g_slots.end(), [](const HandleSlot& s) { return s.handle != drv::INVALID_DEVICE_HANDLE; }));
    return RESULT_OK;
}

ResultCode LocalRequest(SystemHandle handle, uint16_t controller, RequestRecord& record) {
    if (handle == NO_SYSTEM || controller >= HANDLE_SLOT_COUNT) return RC_TRANSPORT_BAD_HANDLE;
    // The lock is held until the driver call returns, so a slow request delays LocalOpen and
    // LocalClose for as long as it runs.
    std::shared_lock lock(g_slotsLock);
    const HandleSlot slot = g_slots[controller];
    if (slot.handle == drv::INVALID_DEVICE_HANDLE) return RC_TRANSPORT_BAD_HANDLE;
    // Building a driver buffer can run out of memory; that becomes a result code so that no such
    // exception reaches the caller.
    try {
        return Dispatch(handle, slot, record);
    } catch (const std::bad_alloc&) {
        return RC_TRANSPORT_NO_RESOURCE;
    }
}

const TransportEntry& LocalTransportEntry() {
    // The entry is built on the first call and lives until the program ends, so the reference may
    // be kept. One of its pointers is null, and code going through the table must test for that
    // before calling.
    static const TransportEntry entry{LOCAL_TRANSPORT_NAME, &LocalEnumerateSystems, nullptr,      &LocalOpen,
                                      &LocalClose,          &LocalControllerCount,  &LocalRequest};
    return entry;
}

// The handles in the copy are not kept open by it: a later LocalOpen or LocalClose closes them.
std::array<HandleSlot, HANDLE_SLOT_COUNT> LocalHandleSlots() {
    std::shared_lock lock(g_slotsLock);
    return g_slots;
}

}  // namespace ctrlaccess
