#pragma once
// The library's own way to change a ChildArray (the scan, copies, the drive operations that
// append a child) and its tests' way to build a configuration by hand. Nothing outside
// model/ includes it.

#include <deque>

#include "model/child_array.h"

namespace model {

struct ChildArrayAccess {
    template <class T>
    static std::deque<T>& Items(ChildArray<T>& array) {
        return array.items_;
    }
    template <class T>
    static const std::deque<T>& Items(const ChildArray<T>& array) {
        return array.items_;
    }
};

template <class T>
std::deque<T>& Editable(ChildArray<T>& array) {
    return ChildArrayAccess::Items(array);
}

}  // namespace model
