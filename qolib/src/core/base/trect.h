#pragma once
// Integer points and rectangles in pixels (y grows downwards).
#include "core/base/qotypes.h"

#include <algorithm>

struct TPoint {
  i32 x = 0;
  i32 y = 0;

  TPoint() = default;
  TPoint(i32 px, i32 py) : x(px), y(py) {}

  TPoint& operator+=(const TPoint& p) {
    x += p.x;
    y += p.y;
    return *this;
  }
  TPoint& operator-=(const TPoint& p) {
    x -= p.x;
    y -= p.y;
    return *this;
  }
  TPoint operator+(const TPoint& p) const { return TPoint(x + p.x, y + p.y); }
  TPoint operator-(const TPoint& p) const { return TPoint(x - p.x, y - p.y); }
  bool operator==(const TPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const TPoint& p) const { return !(*this == p); }
};

// Right and bottom are exclusive. Never normalised: right < left or bottom < top
// is kept as given and means an empty rectangle.
struct TRect {
  i32 left = 0;
  i32 top = 0;
  i32 right = 0;
  i32 bottom = 0;

  TRect() = default;
  TRect(i32 l, i32 t, i32 r, i32 b) : left(l), top(t), right(r), bottom(b) { CheckValid(); }
  TRect(const TPoint& topLeft, const TPoint& bottomRight)
      : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

  static TRect FromSize(i32 x, i32 y, i32 w, i32 h) { return TRect(x, y, x + w, y + h); }

  // Hook for debug checks; inverted rectangles are legal.
  void CheckValid() const {}

  void Clear() { left = top = right = bottom = 0; }

  i32 GetWidth() const { return right - left; }
  i32 GetHeight() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  TPoint GetTopLeft() const { return TPoint(left, top); }
  TPoint GetBottomRight() const { return TPoint(right, bottom); }
  bool Contains(const TPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

  TRect& operator+=(const TPoint& p) {
    left += p.x;
    right += p.x;
    top += p.y;
    bottom += p.y;
    return *this;
  }
  TRect& operator-=(const TPoint& p) {
    left -= p.x;
    right -= p.x;
    top -= p.y;
    bottom -= p.y;
    return *this;
  }

  // Both operands are read in full first, so this rectangle may be one of them.
  void SetUnion(const TRect& a, const TRect& b) {
    *this = TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
  }
  // Not normalised: disjoint operands give an inverted (empty) result.
  void SetIntersection(const TRect& a, const TRect& b) {
    *this = TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
  }

  bool operator==(const TRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const TRect& o) const { return !(*this == o); }
};
