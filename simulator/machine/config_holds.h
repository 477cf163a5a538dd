#pragma once
// The holds on a controller's configuration: the driver's locks and the firmware's
// maintenance mode. Both belong to the process that took them and lapse on their own when
// no release comes (a console that died must not block the controller); the rules of who may
// change what are the firmware's (simulator/firmware/config_holds.h).
//
// Driver lock kinds: 1 the controller for maintenance, 2 a hot plug, 3 one drive for
// maintenance. Maintenance mode: the whole controller (older firmware, request 0xC) or one
// drive (from x.23, request 0x72).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

inline constexpr uint16_t WholeController = 0xFFFF;  // the drive word of a controller-wide hold
inline constexpr uint32_t HoldSeconds = 120;         // a hold nobody renews or releases lapses
inline constexpr size_t MaxHoldsPerController = 64;

struct DriverLock {
    uint8_t kind = 1;
    uint16_t drive = WholeController;  // kind 3: the drive; else the controller
    int64_t holder = 0;                // process id of the taker
    int64_t expires = 0;               // machine time it lapses
};

struct MaintenanceHold {
    uint16_t drive = WholeController;
    int64_t holder = 0;
    int64_t expires = 0;
};

// Exchanges the entries of keys `a` and `b` of a map of drives; a missing one stays missing
// under the other key.
template <class Map>
void SwapKeys(Map& map, int a, int b) {
    auto x = map.extract(a), y = map.extract(b);
    if (!x.empty()) {
        x.key() = b;
        map.insert(std::move(x));
    }
    if (!y.empty()) {
        y.key() = a;
        map.insert(std::move(y));
    }
}

}  // namespace sim
