#pragma once
// InsertPointer: the insertion of the library's growable pointer vectors, which keep items,
// count, growth step and capacity. A full vector grows by its step, never by less than one.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace model {

template <class T>
struct PointerVector {
    std::vector<T*> items;  // count: items.size(); capacity: items.capacity()
    int32_t growthStep = 16;
};

// Inserts `value` at `position` (0 to the count). False, with nothing changed, for a position
// outside that range or when memory runs out.
template <class T>
[[nodiscard]] bool InsertPointer(PointerVector<T>& vector, T* value, int32_t position) {
    auto& items = vector.items;
    if (position < 0 || static_cast<size_t>(position) > items.size()) return false;
    try {
        if (items.size() == items.capacity()) {
            const size_t step = vector.growthStep > 0 ? static_cast<size_t>(vector.growthStep) : 1;
            items.reserve(items.capacity() + step);
        }
        items.insert(items.begin() + position, value);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace model
