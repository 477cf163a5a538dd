#pragma once
// One connector line between the nodes of a configuration view (physical or logical).

#include "platform/gui/gui_types.h"

namespace guiconsole {

struct LineSegment {
    CPoint from;
    CPoint to;
    bool operator==(const LineSegment&) const = default;
};

}  // namespace guiconsole
