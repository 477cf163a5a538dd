/*
 * Fills, centres and cuts one owned string; the two layout methods work on a copy and leave the
 * object itself unchanged.
 */
#include "model/simple_string.h"

namespace model {

void CSimpleString::Fill(char c, int32_t count) { text_.assign(count > 0 ? static_cast<size_t>(count) : 0, c); }

CSimpleString CSimpleString::Centre(int32_t width) const {
    CSimpleString result(*this);
    if (width <= Length()) {
        return result;
    }
    // An odd remainder goes behind the text: width 7 with length 4 gives 1 blank before and 2
    // after.
    const auto before = static_cast<size_t>((width - Length()) / 2);
    result.text_.insert(0, before, ' ');
    result.text_.resize(static_cast<size_t>(width), ' ');
    return result;
}

CSimpleString CSimpleString::FixedWidth(int32_t count, bool pad) const {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    CSimpleString result;
    result.text_ = text_.substr(0, n);
    if (pad && result.text_.size() < n) {
        result.text_.resize(n, ' ');
    }
    return result;
}

}  // namespace model
