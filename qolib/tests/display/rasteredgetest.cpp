// Edges of the rasteriser: positions snapped to sub-pixel steps as the C library rounds
// them, and the first pixel centre at or right of an edge on each row, set up on any row
// and stepped down, against the exact quotient worked out in 128 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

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

}  // namespace
