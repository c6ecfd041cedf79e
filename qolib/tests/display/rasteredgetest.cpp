// Edges of the rasteriser: positions snapped to sub-pixel steps as the C library rounds
// them, and the first pixel centre at or right of an edge on each row, set up on any row
// and stepped down, against the exact quotient worked out in 128 bits; and the rows of
// quads worked out from all their edges' lines at once, against the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "platform/ddraw/quadrows.h"
#include "platform/ddraw/rasteredge.h"

namespace {

// ceil((xa * dy + (row * kQoSub - ya) * dx) / (kQoSub * dy)) for dy > 0.
int64_t ExactColumn(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t row) {
  const __int128 dy = yb - ya, dx = xb - xa, d = dy * kQoSub;
  const __int128 n = __int128(xa) * dy + (__int128(row) * kQoSub - ya) * dx;
  __int128 q = n / d;
  if (n % d != 0 && n > 0) ++q;
  return int64_t(q);
}

TEST(RasterEdge, SnappingRoundsAsTheLibraryDoes) {
  constexpr float kStep = 1.0f / kQoSub;
  const float cases[] = {0.0f, -0.0f, kStep / 2, -kStep / 2, 3 * kStep / 2, -3 * kStep / 2, 5 * kStep / 2,
                         0.03125f + kStep, 99.96875f, -99.96875f, 0.49999997f, 1e-30f, -1e-30f,
                         std::nextafter(kStep / 2, 1.0f), std::nextafter(kStep / 2, 0.0f), 32767.97f,
                         -32767.97f, 8388607.5f, 1e9f, -1e9f};
  for (float v : cases) EXPECT_EQ(QoSnap(v), std::llrint(double(v) * kQoSub)) << v;
  // Out of range and not a number: the same out-of-range value as the library's.
  for (float v : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(QoSnap(v), std::llrint(double(v) * kQoSub)) << v;
  std::mt19937 rng(16);
  std::uniform_real_distribution<float> at(-40000.0f, 40000.0f);
  for (int k = 0; k < 20000; ++k) {
    const float v = k % 2 ? at(rng) : std::round(at(rng) * 2 * kQoSub) / (2 * kQoSub);  // every other one a tie
    ASSERT_EQ(QoSnap(v), std::llrint(double(v) * kQoSub)) << v;
  }
}

struct TEdgeCase {
  const char* name;
  int64_t xa, ya, xb, yb;  // sub-pixel steps, ya < yb
  int row;                 // first row set up (a band may start far below the top)
  int rows;                // rows stepped after it
};

void ExpectExact(const TEdgeCase& c) {
  SCOPED_TRACE(c.name);
  TQoEdge edge;
  edge.Init(c.xa, c.ya, c.xb, c.yb, c.row);
  const int64_t d = (c.yb - c.ya) * kQoSub;
  ASSERT_EQ(edge.d, d);
  for (int i = 0; i <= c.rows; ++i) {
    const int64_t row = int64_t(c.row) + i;
    ASSERT_EQ(edge.q, ExactColumn(c.xa, c.ya, c.xb, c.yb, row)) << "row " << row;
    const __int128 n = __int128(c.xa) * (c.yb - c.ya) + (__int128(row) * kQoSub - c.ya) * (c.xb - c.xa);
    ASSERT_EQ(__int128(edge.q) * d - n, __int128(edge.e)) << "remainder on row " << row;
    ASSERT_TRUE(edge.e >= 0 && edge.e < d) << "row " << row;
    edge.Step();
  }
}

TEST(RasterEdge, EveryRowsColumnIsTheExactCeiling) {
  constexpr int64_t kFar = int64_t(32767) * kQoSub;  // the farthest a quad's corner may lie
  const TEdgeCase cases[] = {
      // Each octant of a downward edge: right or left, steep or shallow.
      {"steep right", 100, 3, 117, 90, 0, 8},
      {"shallow right", 100, 3, 390, 40, 0, 4},
      {"steep left", 100, 3, 83, 90, 0, 8},
      {"shallow left", 100, 3, -190, 40, 0, 4},
      {"vertical", 100, 3, 100, 90, 0, 8},
      {"exact diagonal", 32, 16, 64, 48, 1, 2},
      // Sub-pixel corners on and beside pixel centres.
      {"corner on a centre", 160, 160, 175, 191, 10, 2},
      {"corner a step past a centre", 161, 161, 143, 207, 11, 3},
      {"corner a step before a centre", 15, 15, 47, 31, 1, 1},
      {"one step tall", 40, 7, 47, 8, 0, 1},
      {"one step tall and wide", 40, 7, 41000, 8, 0, 1},
      // Left of the screen and above it (corners at negative positions).
      {"left of the screen", -37, 5, -500, 300, 1, 18},
      {"above the screen", 70, -333, -20, 80, -20, 25},
      {"crossing column zero", -9, -9, 9, 300, 0, 19},
      // A band's first row far below the edge's top.
      {"set up far down", 5, 2, 4000, 64000, 3000, 800},
      {"set up far down, leaning left", 9000, -64000, -3000, 64000, 1000, 100},
      // Far corners: the products leave 32 bits.
      {"far right, steep", kFar - 40, -kFar, kFar - 3, kFar, -32767, 100},
      {"far left, shallow", -kFar, -5, kFar, 11, 0, 1},
      {"whole range tall", -kFar, -kFar, kFar, kFar, 0, 5000},
      {"whole range, far row", kFar, -kFar, -kFar, kFar, 32000, 767},
  };
  for (const TEdgeCase& c : cases) ExpectExact(c);
}

TEST(RasterEdge, RandomSmallAndLargeEdgesStepExactly) {
  std::mt19937 rng(38);
  for (int span : {4, 64, 1024, 65536, 524272}) {
    std::uniform_int_distribution<int64_t> at(-span, span), size(-span / 2, span / 2);
    for (int k = 0; k < 400; ++k) {
      TEdgeCase c{"random", at(rng), at(rng), 0, 0, 0, 0};
      c.xb = c.xa + size(rng);
      c.yb = c.ya + 1 + std::abs(size(rng));
      const int64_t top = QoCeilDiv(c.ya, kQoSub), bottom = QoCeilDiv(c.yb, kQoSub);
      c.row = int(top + (bottom > top ? int64_t(rng()) % (bottom - top) : 0));
      c.rows = int(std::min<int64_t>(bottom - c.row, 40));
      ExpectExact(c);
    }
  }
}

// A quad's corners in sub-pixel steps, in drawing order.
struct TQuadCorners {
  const char* name;
  int64_t x[4], y[4];
};

// Each row's pixels of the quad planned from the corners, clipped to [clipLeft,
// clipRight): from the edge that bounds each side on that row, exactly. False when the
// quad plans as nothing to draw.
bool ExactQuadRows(const TQoQuadPlan& plan, int clipLeft, int clipRight, std::vector<std::pair<int, int>>* rows) {
  rows->clear();
  for (int row = plan.top; row < plan.bottom; ++row) {
    int64_t ends[2] = {0, 0};
    int found[2] = {0, 0};
    for (int i = 0; i < 4; ++i) {
      const int n = (i + 1) % 4;
      if (plan.y[i] == plan.y[n]) continue;
      const bool down = plan.y[n] > plan.y[i];
      const int u = down ? i : n, l = down ? n : i, side = down == plan.clockwise ? 1 : 0;
      if (row < QoCeilDiv(plan.y[u], kQoSub) || row >= QoCeilDiv(plan.y[l], kQoSub)) continue;
      ends[side] = ExactColumn(plan.x[u], plan.y[u], plan.x[l], plan.y[l], row);
      ++found[side];
    }
    if (found[0] != 1 || found[1] != 1) return false;
    const int x0 = int(std::max<int64_t>(ends[0], clipLeft));
    rows->push_back({x0, int(std::max<int64_t>(x0, std::min<int64_t>(ends[1], clipRight)))});
  }
  return true;
}

// Plans the quad on an unclipped state and checks every row of it, in batches from
// several first rows and under several clips, at each vector width. Returns whether its
// lines were exact enough to be used (at every width alike).
bool ExpectQuadRowsExact(const TQuadCorners& c) {
  SCOPED_TRACE(c.name);
  TQoRasterState st;
  st.clipLeft = st.clipTop = -40000;
  st.clipRight = st.clipBottom = 40000;
  TQoRasterVertex v[4] = {};
  for (int i = 0; i < 4; ++i) {
    v[i].x = float(c.x[i]) / kQoSub;
    v[i].y = float(c.y[i]) / kQoSub;
    v[i].rhw = 1;
  }
  TQoQuadPlan plan;
  EXPECT_TRUE(QoPlanQuad(st, v[0], v[1], v[2], v[3], &plan)) << "not a convex quad";
  if (plan.empty) return false;
  const int64_t minX = std::min({c.x[0], c.x[1], c.x[2], c.x[3]}) / kQoSub;
  const int64_t maxX = std::max({c.x[0], c.x[1], c.x[2], c.x[3]}) / kQoSub;
  const int clips[][2] = {{-40000, 40000}, {int(minX) + 3, int(maxX) - 2}, {int(maxX) - 1, int(maxX) + 1},
                          {int(maxX) + 5, int(maxX) + 9}};
  // Lines set up one edge at a time and all at once, rows one at a time, eight and sixteen
  // at a time, as far as the processor has vectors.
  const TQoSpanVectors widest = QoSpanVectors();
  bool used = false;
  for (TQoSpanVectors w : {TQoSpanVectors::k128, TQoSpanVectors::k256, TQoSpanVectors::k512}) {
    if (int(w) > int(widest)) continue;
    QoLimitSpanVectors(w);
    TQoQuadLines lines;
    const bool taken = QoQuadLines(plan, &lines);
    if (w == TQoSpanVectors::k128) {
      used = taken;
    } else if (taken != used) {
      QoLimitSpanVectors(TQoSpanVectors::k512Bytes);
      ADD_FAILURE() << "vectors " << int(w) << ": the lines " << (taken ? "taken" : "refused") << " here only";
      return used;
    }
    if (!taken) continue;
    for (const auto& clip : clips) {
      std::vector<std::pair<int, int>> expected;
      EXPECT_TRUE(ExactQuadRows(plan, clip[0], clip[1], &expected));
      for (int start : {0, 1, 7, 64}) {
        TQoRows rows;
        for (int y = plan.top + std::min(start, plan.bottom - plan.top - 1); y < plan.bottom; y += rows.count) {
          rows.y = y;
          rows.count = std::min(plan.bottom - y, kQoRowBatch);
          QoQuadRows(lines, clip[0], clip[1], &rows);
          for (int i = 0; i < rows.count; ++i) {
            const std::pair<int, int> got{rows.x0[i], rows.x1[i]}, want = expected[size_t(y + i - plan.top)];
            if (got != want) {
              QoLimitSpanVectors(TQoSpanVectors::k512Bytes);
              ADD_FAILURE() << "vectors " << int(w) << ", clip " << clip[0] << ".." << clip[1] << ", row " << y + i << ": ["
                            << got.first << ", " << got.second << ") instead of [" << want.first << ", " << want.second << ")";
              return true;
            }
          }
        }
      }
    }
  }
  QoLimitSpanVectors(TQoSpanVectors::k512Bytes);
  return used;
}

TEST(RasterEdge, QuadRowsFromAllLinesAreTheExactRowsOfTheEdges) {
  const TQuadCorners cases[] = {
      {"square", {16, 160, 160, 16}, {16, 16, 160, 160}},
      {"square, the other winding", {16, 16, 160, 160}, {16, 160, 160, 16}},
      {"turned square", {100, 180, 100, 20}, {20, 100, 180, 100}},
      {"turned a little", {100, 403, 385, 82}, {37, 55, 340, 322}},
      {"sheared", {0, 200, 260, 60}, {0, 0, 90, 90}},
      {"corners on pixel centres", {32, 64, 48, 16}, {16, 48, 96, 64}},
      {"corners a step off centres", {33, 65, 47, 15}, {15, 49, 97, 63}},
      {"a sliver", {0, 900, 901, 1}, {0, 3, 4, 1}},
      {"a steep sliver", {0, 2, 5, 3}, {0, 0, 700, 700}},
      {"a sub-pixel diamond round a centre", {16, 19, 16, 13}, {13, 16, 19, 16}},
      {"sub-pixel, between centres", {17, 20, 22, 19}, {17, 16, 20, 21}},
      {"a kite (not a parallelogram)", {80, 200, 80, 0}, {0, 60, 300, 60}},
      {"a trapezoid", {0, 300, 250, 50}, {0, 0, 120, 120}},
      {"left of and above the screen", {-700, -300, -150, -550}, {-900, -880, -400, -420}},
      {"across both axes", {-40, 40, 60, -50}, {-50, -40, 40, 50}},
      {"far out", {524000, 524200, 524200, 524000}, {-524000, -524000, -523800, -523800}},
  };
  for (const TQuadCorners& c : cases) EXPECT_TRUE(ExpectQuadRowsExact(c)) << c.name << ": its lines were not used";
}

TEST(RasterEdge, RandomQuadsRowsAreExactOrTheirEdgesWalked) {
  // Turned rectangles and parallelograms of every size a particle takes and well beyond,
  // and other convex quads: the large ones leave the floats' exact range and walk.
  std::mt19937 rng(41);
  int used = 0, walked = 0;
  for (int k = 0; k < 300; ++k) {
    const double size = std::exp(std::uniform_real_distribution<double>(std::log(0.2), std::log(3000.0))(rng));
    const double a = std::uniform_real_distribution<double>(0, 6.3)(rng);
    const double shear = k % 3 == 1 ? std::uniform_real_distribution<double>(-1, 1)(rng) : 0;
    const double cx = std::uniform_real_distribution<double>(-900, 900)(rng);
    const double cy = std::uniform_real_distribution<double>(-900, 900)(rng);
    const double ex[4] = {-0.5, 0.5, 0.5, -0.5}, ey[4] = {-0.5, -0.5, 0.5, 0.5};
    TQuadCorners c{"random", {}, {}};
    for (int i = 0; i < 4; ++i) {
      double px = (ex[i] + shear * ey[i]) * size, py = ey[i] * size * 0.7;
      if (k % 3 == 2) px *= 1 + 0.2 * ey[i];  // a trapezoid
      c.x[i] = std::llround((cx + px * std::cos(a) - py * std::sin(a)) * kQoSub);
      c.y[i] = std::llround((cy + px * std::sin(a) + py * std::cos(a)) * kQoSub);
    }
    (ExpectQuadRowsExact(c) ? used : walked)++;
    if (HasFailure()) break;
  }
  EXPECT_GT(used, 100);
  EXPECT_GT(walked, 10);
}

}  // namespace
