#pragma once
// The name a disk gives in its inquiry data, as the screens show it.

#include <string>

#include "model/device.h"

namespace textconsole::screens {

// The 8 vendor and 16 product characters as one text of 24 (a short field is filled with
// blanks); the blanks at its end are cut.
std::string FormatInquiryName(const model::CDevice& device);

}  // namespace textconsole::screens
