#pragma once
// The drawable items of the physical configuration window: the controller, one I/O processor
// per channel and the devices of each channel, with where each one is drawn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "guiconsole/shared/drop_data.h"
#include "guiconsole/shared/exact_array.h"
#include "guiconsole/shared/line_segment.h"
#include "platform/gui/gui_types.h"

namespace guiconsole {

// Item kinds: ITEM_CONTROLLER, ITEM_CHANNEL, ITEM_DEVICE, ITEM_CLUSTER_TARGET and ITEM_ENCLOSURE
// of drop_data.h.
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
