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

// The lines one edge at a time.
bool LinesScalar(const TQoQuadPlan& plan, TQoQuadLines* out) {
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


#if defined(QO_QUAD_ROWS_VECTORS)
// All ones in the 64-bit lanes that hold exact values.
__attribute__((target("avx2"))) __m256i ExactLanes(__m256i v) {
  return _mm256_and_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(kExactLimit), v),
                          _mm256_cmpgt_epi64(v, _mm256_set1_epi64x(-kExactLimit)));
}

// The low halves of the four 64-bit lanes, where the values sit once they are exact.
__attribute__((target("avx2"))) __m128i LowHalves(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// The same for the four edges at once, in 64-bit lanes: the corners' values fit in 32
// bits (a planned quad lies within 32768 pixels), so their products fit in 64.
__attribute__((target("avx2"))) bool LinesAvx2(const TQoQuadPlan& plan, TQoQuadLines* out) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.x));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plan.y));
  const int64_t originX = std::min(std::min(plan.x[0], plan.x[1]), std::min(plan.x[2], plan.x[3])) >> 4;
  const int64_t rows = int64_t(plan.bottom) - plan.top;
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi64x(1);
  const __m256i dy = _mm256_sub_epi64(_mm256_permute4x64_epi64(y, _MM_SHUFFLE(0, 3, 2, 1)), y);
  const __m256i dx = _mm256_sub_epi64(_mm256_permute4x64_epi64(x, _MM_SHUFFLE(0, 3, 2, 1)), x);
  const __m256i down = _mm256_cmpgt_epi64(dy, zero), flat = _mm256_cmpeq_epi64(dy, zero);
  const __m256i tall = _mm256_blendv_epi8(_mm256_sub_epi64(zero, dy), dy, down);
  const __m256i run = _mm256_blendv_epi8(_mm256_sub_epi64(zero, dx), dx, down);
  const __m256i xa = _mm256_sub_epi64(x, _mm256_set1_epi64x(originX * kQoSub));
  const __m256i ya = _mm256_sub_epi64(y, _mm256_set1_epi64x(int64_t(plan.top) * kQoSub));
  const __m256i n0 = _mm256_andnot_si256(flat, _mm256_sub_epi64(_mm256_mul_epi32(xa, tall), _mm256_mul_epi32(ya, run)));
  const __m256i step = _mm256_andnot_si256(flat, _mm256_slli_epi64(run, 4));
  const __m256i d = _mm256_blendv_epi8(_mm256_slli_epi64(tall, 4), one, flat);
  const __m256i end = _mm256_add_epi64(n0, _mm256_mul_epi32(_mm256_set1_epi64x(rows - 1), step));
  const __m256i exact = _mm256_and_si256(_mm256_and_si256(ExactLanes(n0), ExactLanes(end)), ExactLanes(d));
  // Going down the screen an edge bounds the right side of a clockwise quad; a level
  // edge bounds neither (the rows do).
  const __m256i turn = plan.clockwise ? _mm256_set1_epi64x(-1) : zero;
  const __m256i right = _mm256_andnot_si256(flat, _mm256_cmpeq_epi64(down, turn));
  const __m256i left = _mm256_andnot_si256(_mm256_or_si256(flat, right), _mm256_set1_epi64x(-1));
  const __m128 twiceN = _mm_cvtepi32_ps(LowHalves(_mm256_sub_epi64(_mm256_slli_epi64(n0, 1), one)));
  const __m128 twiceD = _mm_cvtepi32_ps(LowHalves(_mm256_slli_epi64(d, 1)));
  TQoQuadLines& l = *out;
  _mm_storeu_ps(l.at, _mm_div_ps(twiceN, twiceD));
  _mm_storeu_ps(l.step, _mm_div_ps(_mm_cvtepi32_ps(LowHalves(step)), _mm_cvtepi32_ps(LowHalves(d))));
  const __m128 inf = _mm_set1_ps(kInf), minusInf = _mm_set1_ps(-kInf);
  _mm_storeu_ps(l.keepLeft, _mm_blendv_ps(minusInf, inf, _mm_castsi128_ps(LowHalves(left))));
  _mm_storeu_ps(l.keepRight, _mm_blendv_ps(inf, minusInf, _mm_castsi128_ps(LowHalves(right))));
  l.top = plan.top;
  l.originX = int(originX) + 1;
  return rows > 0 && _mm256_movemask_pd(_mm256_castsi256_pd(exact)) == 0xF &&
         _mm256_movemask_pd(_mm256_castsi256_pd(left)) != 0 && _mm256_movemask_pd(_mm256_castsi256_pd(right)) != 0;
}
#endif

}  // namespace

bool QoQuadLines(const TQoQuadPlan& plan, TQoQuadLines* out) {
#if defined(QO_QUAD_ROWS_VECTORS)
  if (QoSpanVectors() >= TQoSpanVectors::k256) return LinesAvx2(plan, out);
#endif
  return LinesScalar(plan, out);
}

void QoQuadRows(const TQoQuadLines& lines, int clipLeft, int clipRight, TQoRows* rows) {
#if defined(QO_QUAD_ROWS_VECTORS)
  const TQoSpanVectors vectors = QoSpanVectors();
  if (vectors >= TQoSpanVectors::k512) return RowsAvx512(lines, clipLeft, clipRight, rows);
  if (vectors >= TQoSpanVectors::k256) return RowsAvx2(lines, clipLeft, clipRight, rows);
#endif
  RowsScalar(lines, clipLeft, clipRight, rows);
}
