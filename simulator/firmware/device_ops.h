#pragma once
// The parts of the device operations that other requests reach: the surface check's length,
// and what the parameter record shows of a device's state.

#include <cstdint>
#include <span>

#include "simulator/background/background.h"
#include "simulator/machine/machine.h"

namespace sim {

// Parameter record byte 49: bit 0 a removable medium, bit 2 its lock open (clear: locked).
inline constexpr uint8_t kRemovableMedium = 0x01;
inline constexpr uint8_t kMediumOpen = 0x04;

// Byte 49 as the record carries it: a locked medium reads with bit 2 clear.
uint8_t RemovableByte(const DeviceState& s);

// How long a surface check of the disk runs: a second per 2^20 blocks, at least 10.
uint32_t SurfaceCheckSeconds(const PhysicalDevice& d);

// Writes the device's removable byte and surface check fields into its parameter record
// as the controller's record generation lays them out (newest: completion byte 64, word
// 68, percent 72, running 73; middle: u32 56, percent 60, running 61). After a check has
// ended the percent reads 100, before the first one 0.
void PutSurfaceCheck(const Controller& c, int channel, int position, int64_t now, std::span<uint8_t> record);

}  // namespace sim
