#pragma once
// The node arrays of the configuration windows: exactly `Count()` elements (no spare room),
// grown and shrunk in one step, with a failed allocation leaving the array as it was.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace guiconsole {

template <class Item>
class ExactArray {
public:
    ExactArray() = default;
    ExactArray(const ExactArray&) = delete;
    ExactArray& operator=(const ExactArray&) = delete;

    // Grows or shrinks to n (new elements default-built); false, the array unchanged, when
    // memory runs out.
    bool SetSize(size_t n) {
        if (n == count_) return true;
        if (n == 0) {
            items_.reset();
            count_ = 0;
            return true;
        }
        std::unique_ptr<Item[]> grown(new (std::nothrow) Item[n]);
        if (!grown) return false;
        std::copy_n(items_.get(), std::min(n, count_), grown.get());
        items_ = std::move(grown);
        count_ = n;
        return true;
    }
    // SetSize(Count() + 1) and the item into the new last place; false leaves it out.
    bool Append(const Item& item) {
        if (!SetSize(count_ + 1)) return false;
        items_[count_ - 1] = item;
        return true;
    }
    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    Item& operator[](size_t i) { return items_[i]; }
    const Item& operator[](size_t i) const { return items_[i]; }
    bool InRange(int32_t i) const { return i >= 0 && size_t(i) < count_; }
    bool operator==(const ExactArray& other) const {
        return count_ == other.count_ && std::equal(items_.get(), items_.get() + count_, other.items_.get());
    }

private:
    std::unique_ptr<Item[]> items_;
    size_t count_ = 0;
};

}  // namespace guiconsole
