// The operations of a device: transfer parameters, surface check, defect counts, presence,
// medium lock, deinitialisation, identification, usage, and the status, controls and slot
// tables of enclosure processors.

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_requests.h"
#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/devices/device.h"
#include "model/devices/enclosure_status.h"

namespace model {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

namespace {

// Turns operations on a device into controller requests. An operation typically tests the cached
// record for the device type or enclosure support first and fails with ABS_NOT_SUPPORTED before
// anything is sent; then it builds an address or byte record, sends it and leaves the result code
// in status. Those tests see the state of the last Refresh, not the live device. Parameter writes,
// surface checks and deinitialisation refresh again themselves, while locking, identification and
// enclosure controls leave the cached state as it was. The slot tables also rely on the
// controller's device array, where this object finds itself and its disks.
constexpr uint8_t kSurfaceDone = 100;
// A started or stopped check shows in the parameter record within a few reads; the wait for
// it is bounded so that a firmware that never shows it cannot hang the caller.
constexpr int kSettleReads = 20;
// The pause falls between reads, not before the first, so 20 reads sleep at most 19 times 50 ms,
// 950 ms in total plus the reads themselves.
constexpr auto kSettlePause = std::chrono::milliseconds(50);
constexpr uint8_t kScsiLevel3 = 17;

// Page codes for the enclosure requests: ReadSepSlots reads the first two, and the selector of
// SetEnclosureControl picks one of the last two.
constexpr uint8_t kPageSlotIds = 2;
constexpr uint8_t kPageSlotStates = 3;
constexpr uint8_t kPageSetAlarm = 16;
constexpr uint8_t kPageSetDoor = 17;

// Addresses the device by its position in the channel's list, not by targetId. The parameter stays
// 0 except for the defect reads, which pass the list code in it.
ctrlaccess::DeviceLocation LocationOf(const CDevice& d, uint16_t parameter = 0) {
    return {static_cast<uint16_t>(d.controllerNumber), parameter, static_cast<uint8_t>(d.channel),
            static_cast<uint16_t>(d.index)};
}

// Both tests must hold: a running byte of 1 at 40 percent is a running check, but the same byte at
// 100 percent is a finished one.
bool SurfaceRunning(const DeviceParameters& p) { return p.surfaceRunning() == 1 && p.surfacePercent() < kSurfaceDone; }

}  // namespace

// Writes only bytes 0, 2, 3 and 8 to 15; the rest of the 24-byte head keeps what the caller had
// there, so the buffer must come in zeroed.
void PutIdentifyHead(std::span<uint8_t> request, uint32_t count) {
    for (const size_t at : IdentifyRequest::kFlagBytes) request[at] = 1;
    ctrlaccess::PutU32(request, IdentifyRequest::kCountAt, count);
    ctrlaccess::PutU32(request, IdentifyRequest::kWordAt, IdentifyRequest::kWord);
}

// Entry 0 starts at byte 24 and entry 1 at 32, so a request for n disks needs 24 + 8n bytes.
// Nothing is checked here, and each number is cut to its low byte.
void PutIdentifyEntry(std::span<uint8_t> request, size_t i, int32_t channel, int32_t targetId, int32_t lun) {
    const size_t at = IdentifyRequest::kHeadSize + IdentifyRequest::kEntrySize * i;
    request[at + IdentifyRequest::kChannelAt] = static_cast<uint8_t>(channel);
    request[at + IdentifyRequest::kTargetIdAt] = static_cast<uint8_t>(targetId);
    request[at + IdentifyRequest::kLunAt] = static_cast<uint8_t>(lun);
}

namespace {

// A parameter write: the record as read with the entered settings put in, the five transfer
// bytes in the order they are entered from the level on.
void PutParameterInput(DeviceParameters& record, const DeviceParameterInput& input, uint8_t mode) {
    using In = DeviceParameterInput;
    // Input bytes 0 to 4 land at record offsets 52 to 56 in the entry order. Disconnect, input
    // byte 1, therefore goes to offset 53, where a record that was read holds synchronous
    // transfer.
    for (size_t i = 0; i < In::kByteCount; ++i)
        record.SetU8(DeviceParameters::kScsiLevelAt + i, input.U8(In::kScsiLevelAt + i));
    record.SetU32(DeviceParameters::kSyncRateAt, input.U32(In::kSyncRateAt));
    record.SetU32(DeviceParameters::kTransferFlagsAt, input.U32(In::kTransferFlagsAt));
    record.SetU8(DeviceParameters::kTransferModeAt, mode);
}

}  // namespace

// Reads the record first so that the bytes not entered go back unchanged, then overlays the input
// and writes it. A false return does not prove that nothing changed: the first write may have gone
// through before a later step failed.
bool CDevice::SetParameters(const DeviceParameterInput& input) {
    if (IsIoProcessor()) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    using In = DeviceParameterInput;
    const uint8_t asked = input.U8(In::kTransferModeAt);
    // Only modes 1 and 2 are passed on; any other value, such as 0 or 7, is written as 2.
    const uint8_t mode = asked == 1 || asked == 2 ? asked : 2;
    const auto location = LocationOf(*this);
    DeviceParameters record;
    if ((status = ctrlaccess::ReadDeviceParameters(location, record.Span())) != RESULT_OK) return false;
    PutParameterInput(record, input, mode);
    if ((status = ctrlaccess::WriteDeviceParameters(location, record.Span())) != RESULT_OK) return false;

    if (input.U8(In::kScsiLevelAt) == kScsiLevel3) {
        // Some disks take the SCSI-III level only on a second write. The settings go in again
        // as entered: a record read back holds them in the read order, which a write would
        // take for other settings.
        DeviceParameters back;
        if ((status = ctrlaccess::ReadDeviceParameters(location, back.Span())) != RESULT_OK) return false;
        if (back.scsiLevel() != kScsiLevel3) {
            PutParameterInput(back, input, mode);
            if ((status = ctrlaccess::WriteDeviceParameters(location, back.Span())) != RESULT_OK) return false;
        }
    }
    // The records above are local, so params takes the new settings only through this read, which
    // also brings them back into the read order.
    return Refresh();
}

// Does one step of a surface check and does not wait for the check to end: start and stop wait
// only until the parameter record shows the change, and the caller polls in between. A device that
// is not a disk, or an unknown mode, leaves the record untouched.
bool CDevice::CheckSurface(SurfaceCheckProgress& record) {
    // Refreshes until the condition holds on the new params. A failed Refresh ends the wait at
    // once with its own status; running out of reads ends it with ABS_ALREADY_ACTIVE.
    auto settle = [&](auto done) {
        for (int read = 0; read < kSettleReads; ++read) {
            if (read > 0) std::this_thread::sleep_for(kSettlePause);
            if (!Refresh()) return false;
            if (done()) return true;
        }
        status = AbsResult(ABS_ALREADY_ACTIVE);
        return false;
    };
    // Copies the last known check values to the caller on failure too. A failed step also settles
    // progress by the completion byte, 0 giving PROGRESS_FINISHED and anything else
    // PROGRESS_NOT_AVAILABLE; on success the mode's own branch sets progress.
    auto finish = [&](bool ok) {
        record.percent = params.surfacePercent();
        record.completion = params.surfaceCompletion();
        record.word = params.surfaceWord();
        if (!ok) progress = params.surfaceCompletion() == 0 ? PROGRESS_FINISHED : PROGRESS_NOT_AVAILABLE;
        return ok;
    };

    if (!IsDisk()) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    const auto location = LocationOf(*this);
    switch (record.mode) {
        case SURFACE_START:
            if (!Refresh()) return finish(false);
            if (SurfaceRunning(params)) {
                status = AbsResult(ABS_ALREADY_ACTIVE);
                return finish(false);
            }
            if ((status = ctrlaccess::StartSurfaceCheck(location)) != RESULT_OK) return finish(false);
            // A percent of 100 counts as started too, because a very short check can be over
            // before the first read sees it running. The next poll then reports its end.
            if (!settle([&] { return params.surfaceRunning() == 1 || params.surfacePercent() >= kSurfaceDone; }))
                return finish(false);
            progress = 0;
            return finish(true);
        case SURFACE_POLL:
            if (!Refresh()) return finish(false);
            // The end of a check reaches the caller as a false return with ABS_ALREADY_ACTIVE: 99
            // percent still returns true with progress 99, while 100 goes through the failure
            // path, which sets the final progress.
            if (params.surfacePercent() >= kSurfaceDone) {
                status = AbsResult(ABS_ALREADY_ACTIVE);
                return finish(false);
            }
            progress = params.surfacePercent();
            return finish(true);
        case SURFACE_STOP:
            if (!Refresh()) return finish(false);
            // Only a check that is running can be stopped, so an idle or finished one is refused
            // without sending the request.
            if (!SurfaceRunning(params)) {
                status = AbsResult(ABS_ALREADY_ACTIVE);
                return finish(false);
            }
            if ((status = ctrlaccess::StopSurfaceCheck(location)) != RESULT_OK) return finish(false);
            // The stop is recognised by the percent reaching 100, not by the running byte.
            if (!settle([&] { return params.surfacePercent() >= kSurfaceDone; })) return finish(false);
            status = RESULT_OK;
            finish(true);
            // Must follow the last Refresh, since that swaps in a whole device state, progress
            // included, and would replace this value.
            progress = PROGRESS_STOPPED;
            return true;
        default: status = AbsResult(ABS_INVALID_PARAMETER); return false;
    }
}

namespace {

// Returns 0 without a request for a device that is not a ready disk, and status then keeps its
// earlier value. A 0 can thus mean no defects, no reading or a failed request.
int32_t ReadDefects(CDevice& d, uint8_t list) {
    if (!d.IsDisk() || d.params.ready() == 0) return 0;
    std::array<uint8_t, DefectCountAnswer::kSize> answer{};
    d.status = ctrlaccess::ReadDeviceOp15(LocationOf(d, list), answer);
    if (d.status != RESULT_OK) return 0;
    // The count is unsigned and is capped before the cast, so 0xFFFFFFFF becomes 2147483647 and
    // not -1.
    return static_cast<int32_t>(std::min<uint32_t>(ctrlaccess::GetU32(answer, DefectCountAnswer::kCountAt), INT32_MAX));
}

}  // namespace

int32_t CDevice::GetGrownDefects() { return ReadDefects(*this, DEFECT_LIST_GROWN); }
int32_t CDevice::GetPrimaryDefects() { return ReadDefects(*this, DEFECT_LIST_PRIMARY); }

// The return value tells whether the question was answered, and present holds the answer, false
// when the request failed. The I/O processor entry counts as present without a request. The query
// goes by targetId and lun, so it needs a device that has been read.
bool CDevice::IsPresent(bool& present) {
    if (IsIoProcessor()) {
        present = true;
        status = RESULT_OK;
        return true;
    }
    std::array<uint8_t, DevicePresenceRecord::kSize> record{};
    record[DevicePresenceRecord::kChannelAt] = static_cast<uint8_t>(channel);
    record[DevicePresenceRecord::kTargetIdAt] = static_cast<uint8_t>(targetId);
    record[DevicePresenceRecord::kLunAt] = static_cast<uint8_t>(lun);
    status = ctrlaccess::ReadDeviceOp25(static_cast<uint16_t>(controllerNumber), record);
    present = status == RESULT_OK && record[DevicePresenceRecord::kPresentAt] != 0;
    return status == RESULT_OK;
}

// Bit 2 of the removable byte says the medium is open: Lock needs it set, Unlock needs it
// clear on a removable medium, so each is offered only in the state it changes.
bool CDevice::Lock() {
    if (IsIoProcessor() || (params.removable() & DEVICE_MEDIUM_OPEN) == 0) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    // The cached removable byte does not change here, so Unlock refuses until a Refresh shows the
    // medium as locked.
    status = ctrlaccess::LockDisk(LocationOf(*this));
    return status == RESULT_OK;
}

bool CDevice::Unlock() {
    const uint8_t removable = params.removable();
    // A removable byte of 0x01 passes, while 0x05 is refused because the medium is open and 0x00
    // because it is not removable.
    if (IsIoProcessor() || (removable & DEVICE_REMOVABLE_MEDIUM) == 0 || (removable & DEVICE_MEDIUM_OPEN) != 0) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    status = ctrlaccess::UnlockDisk(LocationOf(*this));
    return status == RESULT_OK;
}

// The device command without data at the disk's address takes the controller's
// initialisation off the disk; the record read again shows it.
bool CDevice::Deinitialize() {
    if (!IsDisk()) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    if ((status = ctrlaccess::RunDeviceOp08(LocationOf(*this))) != RESULT_OK) return false;
    // If this read fails the result is false even though the command itself went through.
    return Refresh();
}

bool CDevice::Identify() {
    if (IsIoProcessor()) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    // The 32 bytes are the 24-byte head and exactly one 8-byte entry, so the count must be 1.
    std::array<uint8_t, DEVICE_IDENTIFY_SIZE> request{};
    PutIdentifyHead(request, 1);
    PutIdentifyEntry(request, 0, channel, targetId, lun);
    status = ctrlaccess::ReadDeviceOp54(static_cast<uint16_t>(controllerNumber), request);
    return status == RESULT_OK;
}

// The usage record is the host drive data the controller keeps for the disk's address.
bool CDevice::ReadUsage() {
    if (IsIoProcessor()) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    // The usage request takes the controller's own address for the disk rather than channel and
    // position, so that address is resolved first.
    ctrlaccess::ResolvedDevice resolved;
    if ((status = ctrlaccess::ResolveDeviceAddress(LocationOf(*this), resolved)) != RESULT_OK) return false;
    DeviceUsageRecord record;
    record.SetU32(DeviceUsageRecord::kAddressAt, resolved.Address());
    if ((status = ctrlaccess::ReadHostDriveOp07(static_cast<uint16_t>(controllerNumber), record.Span())) != RESULT_OK)
        return false;
    // Stored only after both requests succeed; on failure the previous usage record stays.
    usage = record;
    return true;
}

bool CDevice::ReadEnclosureStatus(std::span<int32_t> out, size_t& count) {
    count = 0;
    if (isEnclosure == 0) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    // Address and configuration come from the last refresh. The count was cleared at the start, so
    // a refused call reports no values.
    status = ReadEnclosureStatusValues(static_cast<uint16_t>(controllerNumber), enclosureInfo.enclosureAddress(),
                                       enclosureConfig, out, count);
    return status == RESULT_OK;
}

bool CDevice::SetEnclosureControl(int32_t selector, uint8_t value) {
    if (isEnclosure == 0) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    std::array<uint8_t, ENCLOSURE_CONTROL_REQUEST_SIZE> request{};
    ctrlaccess::PutU32(request, ENCLOSURE_REQUEST_ADDRESS_AT, enclosureInfo.enclosureAddress());
    // Selector 0 means the alarm; every other value, 1 as much as 7, addresses the door.
    request[ENCLOSURE_REQUEST_PAGE_AT] = selector == 0 ? kPageSetAlarm : kPageSetDoor;
    request[ENCLOSURE_REQUEST_LENGTH_AT] = static_cast<uint8_t>(ENCLOSURE_REQUEST_HEAD);
    request[ENCLOSURE_CONTROL_VALUE_AT] = value;
    status = ctrlaccess::SendEnclosureCommand(static_cast<uint16_t>(controllerNumber), request);
    return status == RESULT_OK;
}

namespace {

// The position of `d` in its controller's device array, -1 when it is not there.
int32_t OwnIndex(const CDevice& d) {
    if (d.controller == nullptr) return -1;
    const auto& all = d.controller->devices;
    // Compares addresses, not contents, so a copy of a device held outside the array gets -1 even
    // if its fields are equal.
    for (size_t i = 0; i < all.size(); ++i)
        if (&all[i] == &d) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

// Reads the slot ids and slot states as two pages, then pairs them by slot number and looks up the
// disk in each slot. The caller's array is written only after both pages have been read.
bool CDevice::ReadSepSlots(std::span<SepSlot> slots, size_t& count) {
    count = 0;
    if (isEnclosure == 0) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    const auto controllerNo = static_cast<uint16_t>(controllerNumber);
    const uint32_t address = enclosureInfo.enclosureAddress();
    const size_t slotCount = enclosureConfig.slotCount();
    std::vector<uint8_t> ids;
    std::vector<uint8_t> states;
    if ((status = ReadEnclosurePage(controllerNo, address, kPageSlotIds, slotCount, ids)) != RESULT_OK) return false;
    if ((status = ReadEnclosurePage(controllerNo, address, kPageSlotStates, EnclosureSlotState::kSize * slotCount,
                                    states)) != RESULT_OK)
        return false;

    // The pages cover all slots of the enclosure, but a smaller array gets only its first entries:
    // 8 slots read into an array of 5 give a count of 5.
    const size_t n = std::min(slotCount, slots.size());
    const int32_t self = OwnIndex(*this);
    for (size_t i = 0; i < n; ++i) {
        SepSlot& s = slots[i];
        s.slotId = ids[i];
        s.inUse = states[EnclosureSlotState::kSize * i + EnclosureSlotState::kStatusAt] & EnclosureSlotState::kInUseBit;
        s.deviceIndex = -1;
        // Without a place in the device array no disk can refer to this enclosure, so the slot
        // keeps -1. Passing this test also means that controller is not null.
        if (self < 0) continue;
        const auto& all = controller->devices;
        // A disk belongs to the slot only if its enclosure, target id and slot number all agree;
        // the first such disk is taken.
        for (size_t d = 0; d < all.size(); ++d) {
            const CDevice& disk = all[d];
            if (disk.enclosureIndex == self && disk.targetId == s.slotId &&
                disk.enclosureSlot == static_cast<int32_t>(i)) {
                s.deviceIndex = static_cast<int32_t>(d);
                break;
            }
        }
    }
    count = n;
    return true;
}

// Works in two passes, first resolving the disks and then sending one link request per slot. Slots
// past the end of the given table are not touched, and entries beyond the enclosure's slot count
// are ignored.
bool CDevice::WriteSepSlots(std::span<const SepSlot> slots) {
    if (isEnclosure == 0) {
        status = AbsResult(ABS_NOT_SUPPORTED);
        return false;
    }
    const auto controllerNo = static_cast<uint16_t>(controllerNumber);
    // Taken once, so all links of one call carry the same time.
    const auto now = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const size_t n = std::min<size_t>(slots.size(), enclosureConfig.slotCount());
    // Every disk is named before the first link goes out, so a disk that cannot be named
    // leaves all slots as they were instead of half the table written.
    std::vector<uint32_t> addresses(n, 0xFFFFFFFF);
    std::vector<bool> held(n, false);
    for (size_t i = 0; i < n; ++i) {
        const SepSlot& s = slots[i];
        // A slot without a valid disk is not an error: it keeps address 0xFFFFFFFF and is cleared
        // in the second pass.
        if (controller == nullptr || s.deviceIndex < 0 ||
            static_cast<size_t>(s.deviceIndex) >= controller->devices.size())
            continue;
        ctrlaccess::ResolvedDevice resolved;
        if ((status = ctrlaccess::ResolveDeviceAddress(
                 LocationOf(controller->devices[static_cast<size_t>(s.deviceIndex)]), resolved)) != RESULT_OK)
            return false;
        addresses[i] = resolved.Address();
        // A slot that names a disk but has bit 0 of inUse clear is cleared as well, with the
        // disk's address still in the record.
        held[i] = (s.inUse & 1) != 0;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t diskAddress = addresses[i];
        std::array<uint8_t, SEP_LINK_RECORD_SIZE> link{};
        using Link = SepLinkRecord;
        using Info = EnclosureInfo;
        ctrlaccess::PutU32(link, Link::kTimeAt, now);
        ctrlaccess::PutU32(link, Link::kDiskAddressAt, diskAddress);
        // The seven words move from bytes 12 to 39 of the enclosure record to bytes 8 to 35 of the
        // link, and the word at 40 follows at 36.
        for (size_t w = 0; w < Info::kIdentityWordCount; ++w)
            ctrlaccess::PutU32(link, Link::kIdentityWordsAt + sizeof(uint32_t) * w,
                               enclosureInfo.U32(Info::kIdentityWordsAt + sizeof(uint32_t) * w));
        ctrlaccess::PutU32(link, Link::kLinkWordAt, enclosureInfo.U32(Info::kLinkWordAt));
        link[Link::kSlotAt] = static_cast<uint8_t>(i);
        link[Link::kChannelAt] = static_cast<uint8_t>(channel);
        link[Link::kTargetIdAt] = static_cast<uint8_t>(targetId);
        link[Link::kLunAt] = static_cast<uint8_t>(lun);
        // The cast keeps bits 16 to 23 only, so an address of 0x00051234 gives 5.
        link[Link::kAddressHighAt] = static_cast<uint8_t>(enclosureInfo.enclosureAddress() >> 16);
        std::copy(std::begin(Link::kFixed), std::end(Link::kFixed), link.begin() + Link::kFixedAt);
        ctrlaccess::PutU32(link, Link::kTailWordAt, enclosureInfo.U32(Info::kLinkTailWordAt));
        ctrlaccess::PutU16(link, Link::kTailHalfAt, enclosureInfo.U16(Info::kLinkTailHalfAt));
        link[Link::kTailByteAt] = enclosureInfo.U8(Info::kLinkTailByteAt);
        // Setting and clearing send the same record and differ only in the request. The first
        // failure ends the loop, and slots already sent keep their new links.
        status = held[i] ? ctrlaccess::WriteDeviceEnclosureLink(controllerNo, link)
                         : ctrlaccess::ClearDeviceEnclosureLink(controllerNo, link);
        if (status != RESULT_OK) return false;
    }
    // With no slots to write neither loop sets status, so an old error code would otherwise remain
    // beside a true return.
    status = RESULT_OK;
    return true;
}

}  // namespace model
