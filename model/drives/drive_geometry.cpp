/*
 * Turns a sector count into heads, sectors and cylinders, and picks a drive number out of an
 * ascending free list; both work on their arguments alone.
 */
#include "model/drives/drive_geometry.h"

namespace model {

namespace {

constexpr uint32_t kSmallDriveLimit = 2099200;
constexpr uint32_t kMiddleLimit = 32800;

}  // namespace

DriveGeometry ComputeGeometry(uint32_t s) {
    DriveGeometry g;
    if (s < kSmallDriveLimit) {
        g.heads = 64;
        g.sectors = 32;
        g.cylinders = s / 2048;
        return g;
    }
    g.sectors = 63;
    // With n = s / 127 this is 32 * (n / 63) plus half the remainder, so b >> 5 equals s / 8001
    // and the limit 32800 admits up to 1024 cylinders. 2099200 sectors give 262 + 8133 = 8395,
    // hence 262 cylinders.
    const uint32_t b = s / 8001 + ((s / 127 - s / 8001) >> 1);
    if (b < kMiddleLimit) {
        g.heads = 127;
        g.cylinders = b >> 5;
        return g;
    }
    g.heads = 255;
    g.cylinders = (s / 16065 + ((s / 255 - s / 16065) >> 1)) >> 5;
    return g;
}

uint16_t PickFreeNumber(std::span<const int32_t> freeNumbers, uint16_t start) {
    if (freeNumbers.empty()) return NO_DRIVE_NUMBER;
    if (start != NO_DRIVE_NUMBER) {
        for (int32_t n : freeNumbers)
            if (n >= start) return static_cast<uint16_t>(n);
        return static_cast<uint16_t>(freeNumbers.back());
    }
    // Walks back while neighbours are consecutive: 3, 4, 7, 8, 9 gives 7.
    size_t first = freeNumbers.size() - 1;
    while (first > 0 && freeNumbers[first - 1] + 1 == freeNumbers[first]) --first;
    return static_cast<uint16_t>(freeNumbers[first]);
}

}  // namespace model
