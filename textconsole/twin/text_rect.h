/*
 * Provides the plain coordinate arithmetic that windows build on, with a rectangle kept as an
 * origin plus a size. Sum returns a new point, while Add and Subtract change the point they are
 * called on.
 */
#pragma once
// Points and rectangles in character cells.

#include <cstdint>

namespace twin {

struct CTextPoint {
    int32_t x = 0;
    int32_t y = 0;

    CTextPoint() = default;
    CTextPoint(int32_t px, int32_t py) : x(px), y(py) {}
    void Set(int32_t px, int32_t py) {
        x = px;
        y = py;
    }
    CTextPoint Sum(const CTextPoint& o) const { return {x + o.x, y + o.y}; }
    CTextPoint& Add(const CTextPoint& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    CTextPoint& Subtract(const CTextPoint& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    friend bool operator==(const CTextPoint&, const CTextPoint&) = default;
};

class CTextRect {
public:
    CTextRect() = default;
    CTextRect(int32_t x, int32_t y, int32_t w, int32_t h) : origin(x, y), width(w), height(h) {}
    CTextRect(const CTextPoint& o, int32_t w, int32_t h) : origin(o), width(w), height(h) {}
    virtual ~CTextRect() = default;
    CTextRect(const CTextRect&) = default;
    CTextRect& operator=(const CTextRect&) = default;

    // Virtual so that a derived class can report a size other than its fields, as a window with a
    // shadow does.
    virtual int32_t GetWidth() const { return width; }
    virtual int32_t GetHeight() const { return height; }
    // Negative amounts shrink the rectangle. Nothing is clamped, so a caller must keep the size
    // from going below zero.
    void Grow(int32_t dw, int32_t dh) {
        width += dw;
        height += dh;
    }

    CTextPoint origin;
    int32_t width = 0;
    int32_t height = 0;
};

}  // namespace twin
