#pragma once
// LibraryField: a member that callers read but only the library writes (a work area its
// procedures keep between steps). Callers reach the value through `->` and `*`; the library
// and its tests change it through Editable() (child_array_access.h).

namespace model {

struct ChildArrayAccess;

template <class T>
class LibraryField {
public:
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

private:
    friend struct ChildArrayAccess;
    T value_{};
};

}  // namespace model
