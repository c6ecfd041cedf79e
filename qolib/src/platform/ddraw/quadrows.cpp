#include "platform/ddraw/quadrows.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ddraw/intrinsics.h"
#include "platform/ddraw/rasteredge.h"

#if defined(__x86_64__)
#define QO_QUAD_ROWS_VECTORS 1
#endif

namespace {

// A line's column on a row is ceil(n / d) for integers n and d > 0, that is
// floor((2n - 1) / 2d) + 1: a quotient whose fraction is an odd number of 1 / 2d, never
// nearer than 1 / 2d to an integer. The float sum (2n0 - 1) / 2d + k * (s / d) of two
// rounded quotients is off the exact one by less than 2^-24 (8 |n| + 1) / d for the
// largest |n| on the quad's rows, so below 2^20 its floor is exact; half of that leaves
// a margin.
constexpr int64_t kExactLimit = int64_t(1) << 19;
bool Exact(int64_t v) { return v > -kExactLimit && v < kExactLimit; }

constexpr float kInf = std::numeric_limits<float>::infinity();

#if defined(QO_QUAD_ROWS_VECTORS)
// Eight rows at a time, every line the same way (no branch on the quad's shape); lanes
// past the last row are worked out and stored (within the batch) but not read.
__attribute__((target("avx2"))) void RowsAvx2(const TQoQuadLines& l, int clipLeft, int clipRight, TQoRows* rows) {
  static_assert(kQoRowBatch % 8 == 0);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i origin = _mm256_set1_epi32(l.originX);
  const __m256i lo = _mm256_set1_epi32(clipLeft), hi = _mm256_set1_epi32(clipRight);
  __m256 at[4], step[4], keepLeft[4], keepRight[4];
  for (int e = 0; e < 4; ++e) {
    at[e] = _mm256_set1_ps(l.at[e]);
    step[e] = _mm256_set1_ps(l.step[e]);
    keepLeft[e] = _mm256_set1_ps(l.keepLeft[e]);
    keepRight[e] = _mm256_set1_ps(l.keepRight[e]);
  }
  const int first = rows->y - l.top;
  for (int i = 0; i < rows->count; i += 8) {
    const __m256 k = _mm256_add_ps(_mm256_set1_ps(float(first + i)), lanes);
    __m256 left = _mm256_set1_ps(-kInf), right = _mm256_set1_ps(kInf);
    for (int e = 0; e < 4; ++e) {
      const __m256 y = _mm256_add_ps(_mm256_mul_ps(k, step[e]), at[e]);
      const __m256 column = _mm256_round_ps(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      left = _mm256_max_ps(left, _mm256_min_ps(column, keepLeft[e]));
      right = _mm256_min_ps(right, _mm256_max_ps(column, keepRight[e]));
    }
    const __m256i x0 = _mm256_max_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(left), origin), lo);
    const __m256i x1 = _mm256_min_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(right), origin), hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows->x0 + i), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows->x1 + i), _mm256_max_epi32(x0, x1));
  }
}


// The same sixteen rows at a time.
__attribute__((target("avx512f"))) void RowsAvx512(const TQoQuadLines& l, int clipLeft, int clipRight,
                                                   TQoRows* rows) {
  static_assert(kQoRowBatch % 16 == 0);
  const __m512 lanes = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i origin = _mm512_set1_epi32(l.originX);
  const __m512i lo = _mm512_set1_epi32(clipLeft), hi = _mm512_set1_epi32(clipRight);
  __m512 at[4], step[4], keepLeft[4], keepRight[4];
  for (int e = 0; e < 4; ++e) {
    at[e] = _mm512_set1_ps(l.at[e]);
    step[e] = _mm512_set1_ps(l.step[e]);
    keepLeft[e] = _mm512_set1_ps(l.keepLeft[e]);
    keepRight[e] = _mm512_set1_ps(l.keepRight[e]);
  }
  const int first = rows->y - l.top;
  for (int i = 0; i < rows->count; i += 16) {
    const __m512 k = _mm512_add_ps(_mm512_set1_ps(float(first + i)), lanes);
    __m512 left = _mm512_set1_ps(-kInf), right = _mm512_set1_ps(kInf);
    for (int e = 0; e < 4; ++e) {
      const __m512 y = _mm512_add_ps(_mm512_mul_ps(k, step[e]), at[e]);
      const __m512 column = _mm512_roundscale_ps(y, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      left = _mm512_max_ps(left, _mm512_min_ps(column, keepLeft[e]));
      right = _mm512_min_ps(right, _mm512_max_ps(column, keepRight[e]));
    }
    const __m512i x0 = _mm512_max_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(left), origin), lo);
    const __m512i x1 = _mm512_min_epi32(_mm512_add_epi32(_mm512_cvttps_epi32(right), origin), hi);
    _mm512_storeu_si512(rows->x0 + i, x0);
    _mm512_storeu_si512(rows->x1 + i, _mm512_max_epi32(x0, x1));
  }
}
#endif

// One row at a time, for processors without the vectors (and tests that stand in for one).
void RowsScalar(const TQoQuadLines& l, int clipLeft, int clipRight, TQoRows* rows) {
  const int first = rows->y - l.top;
  for (int i = 0; i < rows->count; ++i) {
    const float k = float(first + i);
    float left = -kInf, right = kInf;
    for (int e = 0; e < 4; ++e) {
      const float column = std::floor(k * l.step[e] + l.at[e]);
      left = std::max(left, std::min(column, l.keepLeft[e]));
      right = std::min(right, std::max(column, l.keepRight[e]));
    }
    const int x0 = std::max(int(left) + l.originX, clipLeft);
    rows->x0[i] = x0;
    rows->x1[i] = std::max(x0, std::min(int(right) + l.originX, clipRight));
  }
}

}  // namespace

bool QoQuadLines(const TQoQuadPlan& plan, TQoQuadLines* out) {
  const int64_t* x = plan.x;
  const int64_t* y = plan.y;
  // Floor division by the sub-pixel steps: the shift rounds toward minus infinity.
  static_assert(kQoSub == 16);
  const int64_t originX = std::min(std::min(x[0], x[1]), std::min(x[2], x[3])) >> 4;
  const int64_t rows = int64_t(plan.bottom) - plan.top;
  TQoQuadLines& l = *out;
  bool exact = rows > 0;
  int sides = 0;  // bit 0: a left line seen, bit 1: a right one
  float atTop[4], perRow[4], twice[4], div[4];
  // Without a branch on the edges' directions: those of a turned quad are a coin toss.
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) & 3;
    const int64_t dy = y[next] - y[i], dx = x[next] - x[i];
    const bool down = dy > 0, flat = dy == 0;
    // The edge's line from its first corner, taken relative to the quad's first row and
    // column, with a positive divisor whichever way the edge runs: its first column at
    // or right of it on row top + k is ceil((n0 + k * step) / d).
    const int64_t tall = down ? dy : -dy, run = down ? dx : -dx;
    const int64_t xa = x[i] - originX * kQoSub, ya = y[i] - int64_t(plan.top) * kQoSub;
    const int64_t n0 = flat ? 0 : xa * tall - ya * run, step = flat ? 0 : kQoSub * run, d = flat ? 1 : kQoSub * tall;
    exact = exact && Exact(n0) && Exact(n0 + (rows - 1) * step) && Exact(d);
    // All within 32 bits when exact.
    atTop[i] = float(int32_t(2 * n0 - 1));
    twice[i] = float(int32_t(2 * d));
    perRow[i] = float(int32_t(step));
    div[i] = float(int32_t(d));
    // Going down the screen an edge bounds the right side of a clockwise quad; a level
    // edge bounds neither (the rows do).
    const bool right = !flat && down == plan.clockwise, left = !flat && !right;
    l.keepLeft[i] = left ? kInf : -kInf;
    l.keepRight[i] = right ? -kInf : kInf;
    sides |= (left ? 1 : 0) | (right ? 2 : 0);
  }
#if defined(__SSE2__)
  // Built in registers: four stores reloaded as a vector would wait on their forwarding.
  _mm_storeu_ps(l.at, _mm_div_ps(_mm_setr_ps(atTop[0], atTop[1], atTop[2], atTop[3]),
                                 _mm_setr_ps(twice[0], twice[1], twice[2], twice[3])));
  _mm_storeu_ps(l.step, _mm_div_ps(_mm_setr_ps(perRow[0], perRow[1], perRow[2], perRow[3]),
                                   _mm_setr_ps(div[0], div[1], div[2], div[3])));
#else
  for (int i = 0; i < 4; ++i) {
    l.at[i] = atTop[i] / twice[i];
    l.step[i] = perRow[i] / div[i];
  }
#endif
  l.top = plan.top;
  l.originX = int(originX) + 1;
  return exact && sides == 3;
}

void QoQuadRows(const TQoQuadLines& lines, int clipLeft, int clipRight, TQoRows* rows) {
#if defined(QO_QUAD_ROWS_VECTORS)
  const TQoSpanVectors vectors = QoSpanVectors();
  if (vectors >= TQoSpanVectors::k512) return RowsAvx512(lines, clipLeft, clipRight, rows);
  if (vectors >= TQoSpanVectors::k256) return RowsAvx2(lines, clipLeft, clipRight, rows);
#endif
  RowsScalar(lines, clipLeft, clipRight, rows);
}
