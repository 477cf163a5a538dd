#pragma once
// The drawable items of the physical configuration window: the controller, one I/O processor
// per channel and the devices of each channel, with where each one is drawn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "guiconsole/shared/drop_data.h"
#include "guiconsole/shared/exact_array.h"
#include "platform/gui/gui_types.h"

namespace guiconsole {

// Item kinds; the numbers are shared with the logical tree and the DropData drag format
// (ITEM_DEVICE is there).
inline constexpr uint32_t ITEM_CONTROLLER = 2;
inline constexpr uint32_t ITEM_CHANNEL = 3;
inline constexpr uint32_t ITEM_CLUSTER_TARGET = 10;
inline constexpr uint32_t ITEM_ENCLOSURE = 11;

struct LineSegment {
    CPoint from;
    CPoint to;
    bool operator==(const LineSegment&) const = default;
};

struct PhysItem {
    uint32_t kind = 0;
    int32_t index = 0;  // -1 controller, channel number, or index into the controller's devices
    uint32_t bitmapId = 0;
    CRect iconRect;
    CRect cellRect;
    std::array<LineSegment, 2> connector{};
    std::array<std::string, 4> lines;
    // What a device item stands for, checked before the item's index is used again.
    int32_t channel = -1;
    int32_t targetId = -1;
    int32_t lun = -1;
    bool operator==(const PhysItem&) const = default;
};

using PhysItemArray = ExactArray<PhysItem>;

}  // namespace guiconsole
