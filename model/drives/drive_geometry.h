#pragma once
// Drive geometry and free drive numbers: the calculations the drive objects share.

#include <cstdint>
#include <span>

namespace model {

struct DriveGeometry {
    uint32_t cylinders = 0;
    uint8_t heads = 0;
    uint8_t sectors = 0;

    bool operator==(const DriveGeometry&) const = default;
};

// The geometry the controller's BIOS gives a drive of `sectors` sectors: 64 heads and 32
// sectors below 2099200 sectors, else 63 sectors and 127 or 255 heads.
DriveGeometry ComputeGeometry(uint32_t sectors);

// True when the geometry can be divided by: heads, sectors and cylinders all nonzero.
constexpr bool HasGeometry(uint32_t cylinders, uint32_t heads, uint32_t sectors) {
    return cylinders != 0 && heads != 0 && sectors != 0;
}

inline constexpr uint16_t NO_DRIVE_NUMBER = 0xFFFF;

// A free drive number from `freeNumbers` (ascending). With `start` other than 0xFFFF: the
// first free number not below it, or the highest free number when there is none. With
// 0xFFFF: the first number of the last run of consecutive free numbers. 0xFFFF when nothing
// is free.
uint16_t PickFreeNumber(std::span<const int32_t> freeNumbers, uint16_t start);

}  // namespace model
