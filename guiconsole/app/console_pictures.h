#pragma once
// The pictures of brimlet+ (toolbar strip, program icon), compiled into the program.

#include <span>

#include "platform/gui/resources.h"

namespace guiconsole {

std::span<const BitmapResource> ConsolePictures();

}  // namespace guiconsole
