/*
 * Answers questions about failed array components and hot fix drives from the objects of the last
 * scan; DueHotFixTakeover alone also asks the firmware, through RebuildHeld. Two steps of
 * indirection run through the code: an array's `logicalIndices` hold positions in the controller's
 * `logicalDrives`, and FindComponent turns a place in `logicalIndices` into the record entry that
 * carries the component's state. Hot fix drives are remembered across a scan by number, since an
 * index belongs to one scan's objects.
 */
#include "model/drives/failed_component.h"

#include <algorithm>
#include <array>

#include "access/firmware_request.h"
#include "access/firmware_requests.h"
#include "model/controller/controller.h"

namespace model {

bool IsFailedComponent(const CController& c, uint16_t arrayNumber, uint16_t number, int32_t& logicalIndex) {
    const int32_t array = c.FindArrayDrive(arrayNumber);
    const int32_t now = c.FindLogicalDrive(number);
    if (array < 0 || now < 0) return false;
    const CArrayDrive& a = c.arrayDrives[static_cast<size_t>(array)];
    for (size_t i = 0; i < a.logicalIndices.size(); ++i) {
        if (a.logicalIndices[i] != now) continue;
        const int32_t entry = a.FindComponent(static_cast<int32_t>(i));
        // State 0 is a good component. A drive without a record entry is not reported as failed
        // either, and `logicalIndex` stays untouched on every false answer.
        if (entry < 0 || a.record.ComponentState(static_cast<size_t>(entry)) == 0) return false;
        logicalIndex = now;
        return true;
    }
    return false;
}

std::vector<uint16_t> PoolHotFixNumbers(const CController& c) {
    std::vector<uint16_t> numbers;
    for (const CLogicalDrive& ld : c.logicalDrives)
        if (ld.IsPoolHotFix()) numbers.push_back(ld.number);
    return numbers;
}

bool HotFixTookAPlace(const CController& c, std::span<const uint16_t> hotFixes) {
    for (const CArrayDrive& a : c.arrayDrives)
        for (int32_t l : a.logicalIndices) {
            if (l < 0 || static_cast<size_t>(l) >= c.logicalDrives.size()) continue;
            const CLogicalDrive& ld = c.logicalDrives[static_cast<size_t>(l)];
            // A listed drive that still is a pool hot fix does not count: it must have lost that
            // role and sit in an array.
            if (!ld.IsPoolHotFix() && std::find(hotFixes.begin(), hotFixes.end(), ld.number) != hotFixes.end())
                return true;
        }
    return false;
}

namespace {

bool Works(const CLogicalDrive& ld) { return !ld.IsMissing() && (ld.record.driveState() & LOGICAL_STATE_FAULT) == 0; }

// The smallest capacity of the array's working components: what a stand-in must offer.
uint32_t ComponentRoom(const CController& c, const CArrayDrive& a) {
    uint32_t smallest = UINT32_MAX;
    for (size_t i = 0; i < a.logicalIndices.size(); ++i) {
        const int32_t entry = a.FindComponent(static_cast<int32_t>(i));
        const int32_t l = a.logicalIndices[i];
        if (entry < 0 || l < 0 || static_cast<size_t>(l) >= c.logicalDrives.size()) continue;
        const CLogicalDrive& ld = c.logicalDrives[static_cast<size_t>(l)];
        // The failed component must not lower the bound: working drives of 1000 and 800 beside a
        // failed one of 500 give 800.
        if (a.record.ComponentState(static_cast<size_t>(entry)) == 0 && Works(ld))
            smallest = std::min(smallest, ld.record.capacity());
    }
    // With no working component the answer is 0, which lets a drive of any capacity pass the size
    // test in DueHotFixTakeover.
    return smallest == UINT32_MAX ? 0 : smallest;
}

// The firmware holds a rebuild of the array that has not begun: its progress answers a percent
// below 100.
bool RebuildHeld(const CArrayDrive& a) {
    std::array<uint8_t, ProgressAnswer::kSize> answer{};
    const ctrlaccess::ResultCode rc = ctrlaccess::ReadArrayProgressOp1B(
        static_cast<uint16_t>(a.controllerNumber), a.number, ctrlaccess::ADDRESS_CONTROLLER, answer);
    // The result code has to be tested first: `answer` starts zeroed, and a 0 left there by a
    // failed request would pass as a percent below 100.
    return rc == ctrlaccess::RESULT_OK && answer[ProgressAnswer::kPercentAt] < 100;
}

}  // namespace

std::optional<int32_t> DueHotFixTakeover(const CController& c, uint16_t arrayNumber) {
    const int32_t array = c.FindArrayDrive(arrayNumber);
    if (array < 0) return std::nullopt;
    const CArrayDrive& a = c.arrayDrives[static_cast<size_t>(array)];
    const uint8_t level = a.record.level();
    // The patch bit is masked out so that a failed array compares equal to ARRAY_STATE_FAIL with
    // or without it.
    const uint8_t state = static_cast<uint8_t>(a.record.state() & ~ARRAY_STATE_PATCH);
    // RebuildHeld stands last so that the firmware is asked only about a failed array of level 4
    // or 5.
    if ((level != 4 && level != 5) || state != ARRAY_STATE_FAIL || !RebuildHeld(a)) return std::nullopt;
    const uint32_t room = ComponentRoom(c, a);
    int32_t pool = -1;
    for (size_t i = 0; i < c.logicalDrives.size(); ++i) {
        const CLogicalDrive& ld = c.logicalDrives[i];
        // The size test holds for private hot fix drives as well as for pool ones.
        if (!Works(ld) || ld.record.capacity() < room) continue;
        // A private drive ends the search at once, while the first fitting pool drive is only
        // noted: with a pool drive at index 2 and a private one at 5, the answer is 5.
        if (ld.IsPrivateHotFix() && ld.arrayIndex == array) return static_cast<int32_t>(i);
        if (pool < 0 && ld.IsPoolHotFix() && a.poolAccess != 0) pool = static_cast<int32_t>(i);
    }
    return pool;
}

}  // namespace model
