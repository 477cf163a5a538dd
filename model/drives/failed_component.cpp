#include "model/drives/failed_component.h"

#include <algorithm>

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
            if (!ld.IsPoolHotFix() && std::find(hotFixes.begin(), hotFixes.end(), ld.number) != hotFixes.end())
                return true;
        }
    return false;
}

}  // namespace model
