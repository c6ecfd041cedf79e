#include "platform/ddraw/quadrows.h"

#include <algorithm>

#include "platform/ddraw/rasteredge.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QO_QUAD_ROWS_AVX2 1
#endif

namespace {

// Integers of this size or less: a float holds them, and a quotient n / d of such an n
// is correctly rounded to within 1 / d of itself, so its ceiling is exact.
constexpr int64_t kExactLimit = int64_t(1) << 24;
bool Exact(int64_t v) { return v > -kExactLimit && v < kExactLimit; }

#if defined(QO_QUAD_ROWS_AVX2)
__attribute__((target("avx2"))) __m256 LineColumns(const TQoQuadLines& l, int i, __m256 k) {
  const __m256 n = _mm256_add_ps(_mm256_mul_ps(k, _mm256_set1_ps(l.s[i])), _mm256_set1_ps(l.n[i]));
  return _mm256_round_ps(_mm256_div_ps(n, _mm256_set1_ps(l.d[i])), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// Eight rows at a time; lanes past the last row are worked out and stored (within the
// batch) but not read.
__attribute__((target("avx2"))) void RowsAvx2(const TQoQuadLines& l, int clipLeft, int clipRight, TQoRows* rows) {
  static_assert(kQoRowBatch % 8 == 0);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i origin = _mm256_set1_epi32(l.originX);
  const __m256i lo = _mm256_set1_epi32(clipLeft), hi = _mm256_set1_epi32(clipRight);
  const int first = rows->y - l.top;
  for (int i = 0; i < rows->count; i += 8) {
    const __m256 k = _mm256_add_ps(_mm256_set1_ps(float(first + i)), lanes);
    __m256 left = LineColumns(l, 0, k);
    for (int e = 1; e < l.left; ++e) left = _mm256_max_ps(left, LineColumns(l, e, k));
    __m256 right = LineColumns(l, l.left, k);
    for (int e = l.left + 1; e < l.count; ++e) right = _mm256_min_ps(right, LineColumns(l, e, k));
    const __m256i x0 = _mm256_max_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(left), origin), lo);
    const __m256i x1 = _mm256_min_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(right), origin), hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows->x0 + i), x0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows->x1 + i), _mm256_max_epi32(x0, x1));
  }
}
#endif

// One row at a time, for processors without the vectors (and tests that stand in for one).
int LineColumn(const TQoQuadLines& l, int i, float k) {
  const float q = (l.n[i] + k * l.s[i]) / l.d[i];
  const int t = int(q);  // toward zero
  return t + (q > float(t) ? 1 : 0);
}

void RowsScalar(const TQoQuadLines& l, int clipLeft, int clipRight, TQoRows* rows) {
  const int first = rows->y - l.top;
  for (int i = 0; i < rows->count; ++i) {
    const float k = float(first + i);
    int left = LineColumn(l, 0, k), right = LineColumn(l, l.left, k);
    for (int e = 1; e < l.left; ++e) left = std::max(left, LineColumn(l, e, k));
    for (int e = l.left + 1; e < l.count; ++e) right = std::min(right, LineColumn(l, e, k));
    const int x0 = std::max(left + l.originX, clipLeft);
    rows->x0[i] = x0;
    rows->x1[i] = std::max(x0, std::min(right + l.originX, clipRight));
  }
}

bool VectorRows() {
#if defined(QO_QUAD_ROWS_AVX2)
  return QoSpanVectors() >= TQoSpanVectors::k256;
#else
  return false;
#endif
}

}  // namespace

bool QoQuadLines(const TQoQuadPlan& plan, TQoQuadLines* out) {
  const int64_t* x = plan.x;
  const int64_t* y = plan.y;
  // Floor division by the sub-pixel steps: the shift rounds toward minus infinity.
  static_assert(kQoSub == 16);
  const int64_t originX = std::min(std::min(x[0], x[1]), std::min(x[2], x[3])) >> 4;
  const int64_t rows = int64_t(plan.bottom) - plan.top;
  if (rows <= 0) return false;
  TQoQuadLines& l = *out;
  // Left lines fill from the front, right ones from the back, then close up.
  int left = 0, right = 4;
  for (int i = 0; i < 4; ++i) {
    const int next = (i + 1) & 3;
    if (y[i] == y[next]) continue;
    const bool down = y[next] > y[i];
    const int upper = down ? i : next, lower = down ? next : i;
    // Corners taken relative to the quad's first row and column.
    const int64_t dy = y[lower] - y[upper], dx = x[lower] - x[upper];
    const int64_t xu = x[upper] - originX * kQoSub, yu = y[upper] - int64_t(plan.top) * kQoSub;
    const int64_t n0 = xu * dy - yu * dx, step = kQoSub * dx, div = kQoSub * dy;
    if (!Exact(n0) || !Exact(n0 + (rows - 1) * step) || !Exact(div)) return false;
    // Going down the screen an edge bounds the right side of a clockwise quad.
    const int k = down == plan.clockwise ? --right : left++;
    l.n[k] = float(n0);
    l.s[k] = float(step);
    l.d[k] = float(div);
  }
  if (left == 0 || right == 4) return false;
  for (int k = right; k < 4; ++k) {
    const int to = left + (k - right);
    l.n[to] = l.n[k];
    l.s[to] = l.s[k];
    l.d[to] = l.d[k];
  }
  l.top = plan.top;
  l.originX = int(originX);
  l.left = left;
  l.count = left + (4 - right);
  return true;
}

void QoQuadRows(const TQoQuadLines& lines, int clipLeft, int clipRight, TQoRows* rows) {
#if defined(QO_QUAD_ROWS_AVX2)
  if (VectorRows()) return RowsAvx2(lines, clipLeft, clipRight, rows);
#endif
  RowsScalar(lines, clipLeft, clipRight, rows);
}
