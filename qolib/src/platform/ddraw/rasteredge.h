// Exact fixed-point edges of the rasteriser: positions in sub-pixel steps, and the
// first pixel centre at or right of an edge on each row, in integer arithmetic alone.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr int kQoSub = 16;  // sub-pixel steps per pixel

// A screen position in sub-pixel steps, rounded to nearest (ties to even).
inline int64_t QoSnap(float v) {
#if defined(__SSE2__)
  // The conversion llrint makes, without the library call it costs a quad's corners.
  return _mm_cvtsd_si64(_mm_set_sd(double(v) * kQoSub));
#else
  return std::llrint(double(v) * kQoSub);
#endif
}

inline int64_t QoFloorDiv(int64_t n, int64_t d) {  // d > 0
  int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
inline int64_t QoCeilDiv(int64_t n, int64_t d) { return -QoFloorDiv(-n, d); }

// Exact ceil(x) of an edge at successive pixel rows.
struct TQoEdge {
  int64_t q, e, stepQ, stepR, d;
  // The edge from (xa, ya) down to (xb, yb), at the centres of row `row`: q = ceil(n / d)
  // with n = xa * dy + (row * kQoSub - ya) * dx and d = kQoSub * dy, e = q * d - n.
  void Init(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int row) {
    const int64_t dy = yb - ya, dx = xb - xa, t = int64_t(row) * kQoSub - ya;
    d = int64_t(kQoSub) * dy;
    const int64_t n = xa * dy + t * dx;
    q = QoCeilDiv(n, d);
    e = q * d - n;
    const int64_t s = int64_t(kQoSub) * dx;
    stepQ = QoFloorDiv(s, d);
    stepR = s - stepQ * d;
  }
  // Without a branch: the carry is a coin toss from row to row on slanted edges.
  void Step() {
    q += stepQ;
    e -= stepR;
    const int64_t borrow = e >> 63;  // -1 when e went below zero
    q -= borrow;
    e += d & borrow;
  }
};
