// The device's transfer setters: each starts from the current settings and changes one.

#include "model/devices/device_sync_rate.h"

#include "model/abs_codes.h"
#include "model/controller/controller.h"
#include "model/controller/firmware_builds.h"

namespace model {

namespace {

// The device's input with `change` applied, sent with SetParameters.
template <class Change>
bool SendChanged(CDevice& device, Change change) {
    // The firmware minor is fetched before the device's read lock is taken, so this function does
    // not nest the two calls.
    const uint8_t minor = FirmwareMinorUnderLock(device.controller);
    // The lambda limits the read lock to the copying of the settings; it is released before
    // `change` runs and before SetParameters is called.
    DeviceParameterInput input = [&] {
        auto lock = device.ReadLock();
        return CurrentParameterInput(device.params, minor);
    }();
    // The whole input is sent, so whatever `change` leaves alone goes back with the value just
    // read from the record.
    change(input);
    return device.SetParameters(input);
}

}  // namespace

int32_t SyncRateIndexOf(uint32_t rate) {
    // The sum is made in 64 bits because a rate near the top of uint32_t would wrap when 50 is
    // added. A rate of 5749 becomes 5799, then 57, then 5700, which is index 5.
    const uint64_t rounded = (uint64_t{rate} + 50) / 100 * 100;
    for (size_t i = 0; i < DEVICE_SYNC_RATES.size(); ++i) {
        if (DEVICE_SYNC_RATES[i] == rounded) return static_cast<int32_t>(i + 1);
    }
    return DEVICE_SYNC_RATE_UNLISTED;
}

uint8_t CacheFlagsToInput(uint8_t cacheFlags, uint8_t firmwareMinor) {
    // Older firmware has one switch for both caches, so bit 0 alone chooses between all the
    // input's cache bits and none.
    if (firmwareMinor < FIRMWARE_MINOR_SPLIT_CACHES) return (cacheFlags & 0x01) ? DEVICE_INPUT_CACHES_ON : 0;
    // Bit 0 keeps its place while the read and write bits move, and other bits are dropped: 0x21
    // becomes 0x11, and 0x29 becomes 0x15.
    uint8_t out = cacheFlags & 0x01;
    if (cacheFlags & 0x20) out |= DEVICE_INPUT_READ_CACHE;
    if (cacheFlags & 0x08) out |= DEVICE_INPUT_WRITE_CACHE;
    return out;
}

// Takes no lock itself, so the caller must keep `params` from changing during the call, as
// SendChanged does with the read lock.
DeviceParameterInput CurrentParameterInput(const DeviceParameters& params, uint8_t firmwareMinor) {
    DeviceParameterInput input;
    using In = DeviceParameterInput;
    input.SetU8(In::kScsiLevelAt, params.scsiLevel());
    input.SetU8(In::kDisconnectAt, params.disconnect());
    input.SetU8(In::kSyncTransferAt, params.syncTransfer());
    input.SetU8(In::kCachesAt, CacheFlagsToInput(params.cacheFlags(), firmwareMinor));
    input.SetU8(In::kTaggedQueuesAt, params.taggedQueues());
    input.SetU32(In::kSyncRateAt, params.U32(DeviceParameters::kSyncRateWordAt));
    input.SetU32(In::kTransferFlagsAt, params.transferFlags());
    input.SetU8(In::kTransferModeAt, params.oldDiskFormat());
    return input;
}

bool CDevice::SetSyncRateIndex(int32_t rateIndex) {
    // Indexes are one-based with 0 for off, so the list's size, 14, is itself valid and the test
    // is `>`.
    if (rateIndex < 0 || rateIndex > static_cast<int32_t>(DEVICE_SYNC_RATES.size())) {
        auto lock = WriteLock();
        status = AbsResult(ABS_INVALID_PARAMETER);
        return false;
    }
    return SendChanged(*this, [&](DeviceParameterInput& in) {
        if (rateIndex == 0) {
            // Only the switch is cleared; the rate word stays as it was read from the record.
            in.SetU8(DeviceParameterInput::kSyncTransferAt, 0);
        } else {
            in.SetU8(DeviceParameterInput::kSyncTransferAt, 1);
            in.SetU32(DeviceParameterInput::kSyncRateAt, DEVICE_SYNC_RATES[static_cast<size_t>(rateIndex - 1)]);
        }
    });
}

int32_t CDevice::GetSyncRateIndex() const {
    auto lock = ReadLock();
    // The switch is tested first because a rate can remain in the record while synchronous
    // transfer is off. A rate outside the list gives DEVICE_SYNC_RATE_UNLISTED, which
    // SetSyncRateIndex refuses.
    if (params.syncTransfer() == 0) return 0;
    return SyncRateIndexOf(params.syncRate());
}

bool CDevice::SetParameterByte0(uint8_t scsiLevel) {
    return SendChanged(*this,
                       [&](DeviceParameterInput& in) { in.SetU8(DeviceParameterInput::kScsiLevelAt, scsiLevel); });
}

bool CDevice::SetParameterByte1(bool disconnect) {
    return SendChanged(
        *this, [&](DeviceParameterInput& in) { in.SetU8(DeviceParameterInput::kDisconnectAt, disconnect ? 1 : 0); });
}

bool CDevice::SetParameterByte3(bool caches) {
    return SendChanged(*this, [&](DeviceParameterInput& in) {
        // Read and write cache are switched together here, so a device with only one of them on
        // loses that distinction.
        in.SetU8(DeviceParameterInput::kCachesAt, caches ? DEVICE_INPUT_CACHES_ON : 0);
    });
}

bool CDevice::SetParameterByte4(bool taggedQueues) {
    return SendChanged(*this, [&](DeviceParameterInput& in) {
        in.SetU8(DeviceParameterInput::kTaggedQueuesAt, taggedQueues ? 1 : 0);
    });
}

}  // namespace model
