#pragma once
// For tests: an uncompressed PNG (stored deflate blocks) of 24-bit pixels.

#include <cstdint>
#include <vector>

#include "platform/gui/gui_types.h"

namespace guitest {

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<COLORREF>& pixels);

}  // namespace guitest
