#pragma once
// ChildArray: a child array of a controller whose elements callers use (read their fields,
// run their operations) but whose length and order only the library changes: drives link
// each other by index, so an element added, removed or moved from outside would break the
// links the scan made. The elements live in a deque, so adding one never moves the others.

#include <cstddef>
#include <deque>

namespace model {

struct ChildArrayAccess;

template <class T>
class ChildArray {
public:
    using value_type = T;
    using size_type = typename std::deque<T>::size_type;
    using iterator = typename std::deque<T>::iterator;
    using const_iterator = typename std::deque<T>::const_iterator;
    using reference = T&;
    using const_reference = const T&;

    size_type size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T& operator[](size_type i) { return items_[i]; }
    const T& operator[](size_type i) const { return items_[i]; }
    T& at(size_type i) { return items_.at(i); }
    const T& at(size_type i) const { return items_.at(i); }
    T& front() { return items_.front(); }
    const T& front() const { return items_.front(); }
    T& back() { return items_.back(); }
    const T& back() const { return items_.back(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    const_iterator cbegin() const { return items_.cbegin(); }
    const_iterator cend() const { return items_.cend(); }

private:
    friend struct ChildArrayAccess;
    std::deque<T> items_;
};

}  // namespace model
