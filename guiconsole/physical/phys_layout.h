#pragma once
// The layout of the physical configuration window: the controller on the left, one channel
// item per channel in a column to its right, each channel's devices in a row to the right of
// it, cluster targets at the end of their channel's row.

#include <cstdint>

#include "guiconsole/physical/phys_item.h"
#include "model/controller/controller.h"

namespace guiconsole {

// Bitmap resources of the items.
inline constexpr UINT IDB_PHYS_CONTROLLER = 111;
inline constexpr UINT IDB_PHYS_CHANNEL_SCSI = 113;
inline constexpr UINT IDB_PHYS_CHANNEL_ULTRA = 176;
inline constexpr UINT IDB_PHYS_CHANNEL_FC = 177;
inline constexpr UINT IDB_PHYS_CLUSTER_SCSI = 182;
inline constexpr UINT IDB_PHYS_CLUSTER_ULTRA = 183;
inline constexpr UINT IDB_PHYS_TAPE = 117;
inline constexpr UINT IDB_PHYS_PRINTER = 134;
inline constexpr UINT IDB_PHYS_PROCESSOR = 136;
inline constexpr UINT IDB_PHYS_OPTICAL = 119;
inline constexpr UINT IDB_PHYS_SCANNER = 133;
inline constexpr UINT IDB_PHYS_OTHER = 120;

// At most this many channels are laid out.
inline constexpr int32_t kMaxLayoutChannels = 6;

UINT ChannelBitmap(uint8_t chipCode);
UINT ClusterTargetBitmap(uint8_t chipCode);
UINT DeviceBitmap(uint8_t deviceType, uint8_t removable);

struct PhysLayout {
    PhysItemArray items;
    int32_t width = 0;
    int32_t height = 0;
};

// Builds the layout of the controller into `out` (emptied first). A device that joined a
// logical drive gets the surface check progress "none" on the controller object.
void BuildPhysLayout(model::CController& controller, PhysLayout& out);

// The fourth line of a device item (after its progress was settled as above).
std::string DeviceStatusLine(model::CDevice& device);

}  // namespace guiconsole
