#pragma once
// The library's own way to change a ChildArray or a LibraryField (the scan, copies, the
// drive operations that append a child, the hot plug steps) and its tests' way to build a
// configuration by hand. No library caller includes it.

#include <deque>

#include "model/controller/child_array.h"
#include "model/controller/library_field.h"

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
    template <class T>
    static T& Value(LibraryField<T>& field) {
        return field.value_;
    }
};

template <class T>
std::deque<T>& Editable(ChildArray<T>& array) {
    return ChildArrayAccess::Items(array);
}

template <class T>
T& Editable(LibraryField<T>& field) {
    return ChildArrayAccess::Value(field);
}

}  // namespace model
