#pragma once
// mavrel's pictures (the program icon), compiled into the program.

#include <span>

#include "platform/gui/resources.h"

namespace notifier {

std::span<const BitmapResource> NotifierPictures();

}  // namespace notifier
