/*
 * Cuts or blank-fills each inquiry field to its fixed width, so the product starts at position 8
 * whatever the vendor's length; a name of blanks alone trims to empty, because npos + 1 is 0.
 */
#include "textconsole/screens/inquiry_name.h"

namespace textconsole::screens {
namespace {

constexpr size_t kVendorSize = 8;
constexpr size_t kProductSize = 16;

void AppendField(std::string& out, std::string_view field, size_t size) {
    const size_t start = out.size();
    out.append(field.substr(0, size));
    out.resize(start + size, ' ');
}

}  // namespace

std::string FormatInquiryName(const model::CDevice& device) {
    std::string name;
    AppendField(name, device.params.vendor(), kVendorSize);
    AppendField(name, device.params.product(), kProductSize);
    if (!name.empty() && name.back() == ' ') name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

}  // namespace textconsole::screens
