#pragma once
// The inquiry text of a device: its vendor and product as one text.

#include <string>

#include "model/devices/device.h"

namespace textconsole::screens {

// The 8 vendor and 16 product characters as one 24-character text, trailing blanks cut.
std::string FormatInquiryName(const model::CDevice& device);

}  // namespace textconsole::screens

namespace textconsole {
using screens::FormatInquiryName;
}
