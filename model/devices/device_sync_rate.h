#pragma once
// The synchronous transfer rates a device's rate index names, and the parameter input the
// device's transfer setters start from.

#include <array>
#include <cstdint>

#include "model/devices/device.h"

namespace model {

// kB/s of the rate indexes 1 to 14 (index 0: synchronous transfer off).
inline constexpr std::array<uint32_t, 14> DEVICE_SYNC_RATES = {3600,  4000,  4400,  5000,  5700,  6700,  8000,
                                                               10000, 11400, 13400, 16000, 20000, 40000, 80000};
inline constexpr int32_t DEVICE_SYNC_RATE_UNLISTED = 255;

// Cache bits of the parameter input's byte 3.
inline constexpr uint8_t DEVICE_INPUT_READ_CACHE = 0x10;
inline constexpr uint8_t DEVICE_INPUT_WRITE_CACHE = 0x04;
inline constexpr uint8_t DEVICE_INPUT_CACHES_ON = 0x15;

// The index of a rate in kB/s, rounded to the nearest 100 first; DEVICE_SYNC_RATE_UNLISTED
// when it is none of the list.
int32_t SyncRateIndexOf(uint32_t rate);

// The cache byte of a parameter record (below firmware x.19 bit 0 both caches; from x.19
// bit 5 read, bit 3 write) in the encoding the parameter input takes.
uint8_t CacheFlagsToInput(uint8_t cacheFlags, uint8_t firmwareMinor);

// The device's current transfer settings as a parameter input: SCSI level, disconnect,
// synchronous transfer, caches, tagged queues, the rate word, the transfer flags and the
// disk format.
DeviceParameterInput CurrentParameterInput(const DeviceParameters& params, uint8_t firmwareMinor);

}  // namespace model
