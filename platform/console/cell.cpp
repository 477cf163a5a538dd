/*
 * Cuts a rectangle down to the part inside an area that starts at the origin, so callers can loop
 * over the result without further bounds checks.
 */
#include "platform/console/cell.h"

#include <algorithm>

namespace platform::console {

Rect ClipRect(const Rect& r, Size bounds) {
    if (r.Empty()) return {r.x, r.y, 0, 0};
    // 64-bit arithmetic: callers may pass extreme coordinates.
    const long long left = std::max<long long>(r.x, 0);
    const long long top = std::max<long long>(r.y, 0);
    // A rectangle at x -2 with width 5 has its right edge at 3, so columns 0 to 2 remain.
    const long long right = std::min<long long>(static_cast<long long>(r.x) + r.width, bounds.width);
    const long long bottom = std::min<long long>(static_cast<long long>(r.y) + r.height, bounds.height);
    if (right <= left || bottom <= top) return {0, 0, 0, 0};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

}  // namespace platform::console
