#pragma once
// Where a child window of the frame's client area goes: the default place of a new window,
// and a saved place brought back inside the area it must show in.

#include <cstddef>

#include "platform/gui/gui_types.h"

// A new window without a saved place: two thirds of the area (at least 200 x 150, at most
// the area), each window one step further right and down than the one opened before it,
// back at the top-left corner where the next step would leave the area.
CRect DefaultChildRect(const CRect& area, size_t openBefore, int step);
// The place cut to the area's size and moved inside it; an empty area leaves it alone.
CRect KeepInside(CRect r, const CRect& area);
