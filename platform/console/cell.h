#pragma once
// One character cell of the screen: a code page 437 character and a console attribute
// (low four bits foreground, high four bits background; bit 3 of each is the intensity).

#include <cstdint>

namespace platform::console {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle of cells: origin and size. Empty when width or height is not positive.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// The part of `r` that lies inside a `bounds`-sized area at the origin (may be empty).
Rect ClipRect(const Rect& r, Size bounds);

}  // namespace platform::console
