#include "textconsole/screens/common/inquiry_name.h"

namespace textconsole::screens {

std::string FormatInquiryName(const model::CDevice& device) {
    // Each field is padded to its full width, so the product starts at the ninth character
    // whatever the vendor's length; a zero ends a field early and is padded like a blank.
    auto padded = [](std::string_view field, size_t width) {
        std::string text(field.substr(0, width));
        text.resize(width, ' ');
        return text;
    };
    std::string text = padded(device.params.vendor(), 8) + padded(device.params.product(), 16);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace textconsole::screens
