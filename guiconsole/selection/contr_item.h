#pragma once
// One icon of the controller selection map: a transport, a host or a controller, with its
// place and the connector segments that join it to its parent.

#include <array>
#include <cstdint>

#include "platform/gui/gui_types.h"

namespace guiconsole {

enum ContrItemKind : int32_t { CONTR_TRANSPORT = 0, CONTR_HOST = 1, CONTR_CONTROLLER = 2 };

// Bitmaps of the map.
inline constexpr UINT IDB_TRANSPORT = 154;
inline constexpr UINT IDB_HOST = 156;
inline constexpr UINT IDB_HOST_SILENT = 178;
inline constexpr UINT IDB_CONTROLLER = 111;

struct ContrSegment {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool IsEmpty() const { return x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0; }
    bool operator==(const ContrSegment&) const = default;
};

struct ContrItem {
    int32_t kind = CONTR_TRANSPORT;
    int32_t index = 0;  // in its list: AppSession's transports, the selected transport's hosts, ...
    int32_t bitmap = 0;
    int32_t unreachable = 0;
    int32_t current = 0;
    CRect icon{};
    std::array<ContrSegment, 3> segments{};
};

}  // namespace guiconsole
