#pragma once
// The drawable nodes of the logical configuration window: host drives in the left column,
// the array, RAID-1 and logical drives they lie on to the right, the devices of each logical
// drive further right, and the "New Host Drive" entry at the end.

#include <array>
#include <cstdint>

#include "guiconsole/shared/drop_data.h"
#include "guiconsole/shared/exact_array.h"
#include "guiconsole/shared/line_segment.h"
#include "platform/gui/gui_types.h"
#include "platform/gui/time_text.h"

namespace guiconsole {

// Node kinds: ITEM_DEVICE, ITEM_LOGICAL_DRIVE, ITEM_RAID1_DRIVE, ITEM_ARRAY_DRIVE, ITEM_HOST_DRIVE
// and ITEM_NEW_HOST_DRIVE of drop_data.h.

struct LogItem {
    uint32_t kind = 0;
    uint32_t index = 0;  // into the controller's array of that kind; 0 for ITEM_NEW_HOST_DRIVE
    uint32_t bitmapId = 0;
    uint32_t passive = 0;  // device nodes: never hit by the mouse
    CRect iconRect;
    CRect cellRect;
    std::array<LineSegment, 3> connector{};  // left stub, right stub, vertical
    CString title;
    CString name;
    CString status;
    // The number of the object at `index` when the node was built (a device: channel << 16 |
    // id << 8 | lun): a rescan elsewhere may have moved another object to that index.
    int32_t number = -1;
    bool operator==(const LogItem&) const = default;
};

using LogItemArray = ExactArray<LogItem>;

}  // namespace guiconsole
