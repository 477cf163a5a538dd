/*
 * Reads one device of a controller channel into a DeviceState, or fills in fixed values for an I/O
 * processor entry, which is never read. Refresh collects the position and the owner's enclosure
 * support first, then lets RefreshAndSwap run ReadDevice on a state. The parameters must be read
 * before the enclosure data, which is looked up by the target id and lun they contain. A failed
 * parameter read fails the refresh; a failed enclosure read does not.
 */
#include "model/devices/device.h"

#include "access/byte_order.h"
#include "access/composite_requests.h"
#include "access/firmware_requests.h"
#include "model/controller/channel_record.h"
#include "model/controller/controller.h"

namespace model {

namespace {

using ctrlaccess::RESULT_OK;
using ctrlaccess::ResultCode;

constexpr uint8_t kSurfacePercentDone = 100;

// Under the controller's lock: its own monitor may be swapping its description in.
bool EnclosuresSupported(const CController* c) {
    if (c == nullptr) return false;
    return DescriptionUnderLock(*c, [](const ControllerDescription& d) { return d.board.hasEnclosures(); });
}

void ReadEnclosure(uint16_t controllerNumber, int32_t channel, DeviceState& s) {
    EnclosureInfo info;
    info.SetU8(EnclosureInfo::kChannelAt, static_cast<uint8_t>(channel));
    info.SetU8(EnclosureInfo::kTargetIdAt, s.params.targetId());
    info.SetU8(EnclosureInfo::kLunAt, s.params.lun());
    // A failure here leaves the enclosure fields of s as they were, and the device still counts as
    // read.
    if (ctrlaccess::ReadEnclosureDeviceInfo(controllerNumber, info.Span()) != RESULT_OK) return;
    s.enclosureInfo = info;
    s.isEnclosure = info.enclosureFlag();
    // A processor device is treated as an enclosure even when the flag in its info is 0.
    if (s.params.deviceType() == DEVICE_TYPE_PROCESSOR) s.isEnclosure = 1;
    if (s.isEnclosure == 0) return;
    EnclosureConfig config;
    config.SetU32(EnclosureConfig::kAddressAt, info.enclosureAddress());
    if (ctrlaccess::ReadEnclosureOp01(controllerNumber, config.Span()) != RESULT_OK) {
        // Without its configuration the device is not presented as an enclosure, although the info
        // read above is kept.
        s.isEnclosure = 0;
        return;
    }
    s.enclosureConfig = config;
}

ResultCode ReadDevice(uint16_t controllerNumber, int32_t channel, int32_t index, bool enclosures, DeviceState& s) {
    const ctrlaccess::DeviceLocation location{controllerNumber, 0, static_cast<uint8_t>(channel),
                                              static_cast<uint16_t>(index)};
    // Read into a local first, so that a failed request leaves s unchanged.
    DeviceParameters params;
    const ResultCode rc = ctrlaccess::ReadDeviceParameters(location, params.Span());
    if (rc != RESULT_OK) return rc;
    s.params = params;
    s.targetId = params.targetId();
    s.lun = params.lun();
    if (enclosures) ReadEnclosure(controllerNumber, channel, s);
    // Needs the progress from before this read, since a finished check is recognised only if one
    // was seen earlier.
    s.progress = SettleSurfaceProgress(s.progress, s.params);
    return RESULT_OK;
}

}  // namespace

// Suppose progress was 40. A percentage of 60 gives 60, running or not; 100 gives
// PROGRESS_FINISHED if the completion code is 0 and PROGRESS_NOT_AVAILABLE otherwise. A negative
// progress stays as it is unless a check is running below 100.
int32_t SettleSurfaceProgress(int32_t progress, const DeviceParameters& p) {
    const uint8_t percent = p.surfacePercent();
    if (p.surfaceRunning() == 1 && percent < kSurfacePercentDone) return percent;
    if (progress < 0) return progress;  // no check was seen: nothing to settle
    if (percent < kSurfacePercentDone) return percent;
    return p.surfaceCompletion() == 0 ? PROGRESS_FINISHED : PROGRESS_NOT_AVAILABLE;
}

CDevice::CDevice(int32_t ownerNumber, int32_t channelNumber, int32_t position, bool ioProcessor, CController* owner,
                 bool refresh)
    : CThreadPool(kSlotCount),
      channel(channelNumber),
      index(position),
      controller(owner),
      controllerNumber(ownerNumber) {
    if (ioProcessor) {
        lun = 0;
        targetId = position;
        // The range is tested before the cast and the index; without an owner or a valid channel
        // the SCSI text is used.
        const bool fibre = owner != nullptr && channelNumber >= 0 &&
                           static_cast<size_t>(channelNumber) < CONTROLLER_CHANNELS &&
                           owner->channels[static_cast<size_t>(channelNumber)].kind == CHANNEL_KIND_FIBRE;
        const std::string_view text = fibre ? "FC I/O Processor" : "SCSI I/O Processor";
        // The text goes in from byte 0 without a terminator.
        for (size_t i = 0; i < text.size(); ++i) params.SetU8(i, static_cast<uint8_t>(text[i]));
        params.SetU8(DeviceParameters::kDeviceTypeAt, DEVICE_TYPE_IO_PROCESSOR);
        params.SetU8(DeviceParameters::kTargetIdAt, static_cast<uint8_t>(position));
        return;
    }
    if (refresh) static_cast<void>(Refresh());  // a constructor cannot answer: a failure stays in `status`
}

CDevice::CDevice(const CDevice& source) : CThreadPool(source) {
    CopyConstructed(source, [&] { CopyFields(source); });
}

CDevice& CDevice::operator=(const CDevice& source) {
    Assigned(source, [&] { CopyFields(source); });
    return *this;
}

// A member added to the class outside DeviceState must be added here too, or copies will lack it.
// The controller pointer is copied as it is, so a copy refers to the same owner.
void CDevice::CopyFields(const CDevice& source) {
    static_cast<DeviceState&>(*this) = static_cast<const DeviceState&>(source);
    channel = source.channel;
    index = source.index;
    enclosureIndex = source.enclosureIndex;
    enclosureSlot = source.enclosureSlot;
    slotWord = source.slotWord;
    slotByte = source.slotByte;
    stats = source.stats;
    prevStats = source.prevStats;
    baseStats = source.baseStats;
    usage = source.usage;
    refreshInterval.store(source.refreshInterval.load());
    controller = source.controller;
    controllerNumber = source.controllerNumber;
    logicalIndex = source.logicalIndex;
}

bool CDevice::Refresh() {
    if (IsIoProcessor()) return true;  // stands for the controller itself: nothing to read
    const auto number = static_cast<uint16_t>(controllerNumber);
    const int32_t ch = channel;
    const int32_t position = index;
    // Settled before RefreshAndSwap starts, so the owner's lock is not requested from inside the
    // read.
    const bool enclosures = EnclosuresSupported(OwnerUnderLock(*this));
    return RefreshAndSwap(static_cast<DeviceState&>(*this), [&](DeviceState& s) {
        s.status = ReadDevice(number, ch, position, enclosures, s);
        return s.status == RESULT_OK;
    });
}

}  // namespace model
