#pragma once
// The host drives of drives that join or leave an array: the ones a change takes off first,
// and the number of the host drive that covers a new array.

#include <cstdint>
#include <set>
#include <span>

#include "access/result_code.h"

namespace model {

class CController;

// The number for the host drive over a new array whose components are `components` (their
// host drives taken off): the array's own number unless a host drive of another drive has
// it; else the lowest number a component's host drive had; else a free number of the
// controller. NO_DRIVE_NUMBER when there is none.
uint16_t NewArrayHostNumber(const CController& c, uint16_t arrayNumber, std::span<const uint16_t> components);

// The number for a new host drive of logical drive `drive` that leaves an array: its own
// number unless a host drive the scan found has it (other than those in `freed`, taken off
// by the same change) or `given` holds it; else the lowest free drive number not in `given`.
// NO_DRIVE_NUMBER when there is none.
uint16_t LeavingDriveHostNumber(const CController& c, uint16_t drive, std::span<const int32_t> freed,
                                const std::set<int32_t>& given);

}  // namespace model
