/*
 * Holds the layout items in one exactly sized block, and a resize that can't get memory returns
 * false with the old contents intact.
 */
#include "guiconsole/phys_item.h"

#include <algorithm>
#include <new>

namespace guiconsole {

bool PhysItemArray::SetSize(size_t n) {
    if (n == count_) return true;
    if (n == 0) {
        items_.reset();
        count_ = 0;
        return true;
    }
    std::unique_ptr<PhysItem[]> grown(new (std::nothrow) PhysItem[n]);
    if (!grown) return false;
    // The smaller count bounds the copy: shrinking from 5 to 3 copies 3 items.
    std::copy_n(items_.get(), std::min(n, count_), grown.get());
    items_ = std::move(grown);
    count_ = n;
    return true;
}

bool PhysItemArray::Append(const PhysItem& item) {
    if (!SetSize(count_ + 1)) return false;
    items_[count_ - 1] = item;
    return true;
}

bool PhysItemArray::operator==(const PhysItemArray& other) const {
    return count_ == other.count_ && std::equal(items_.get(), items_.get() + count_, other.items_.get());
}

}  // namespace guiconsole
