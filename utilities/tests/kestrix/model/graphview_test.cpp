// The graph editor's mapping, grid steps and hit tests.
#include <gtest/gtest.h>

#include <cfloat>

#include "graphview.h"

namespace {

// Checks the arithmetic between a graph's keys and the pixels of its plot. GraphX and GraphH turn
// times and values into pixel distances using the offsets and scales of a GraphView. The grid
// functions choose a rounded step and return labelled pixel positions, and the hit tests search a
// curve's points and segments for the one nearest a position. The helper supplies a plot of 400 by
// 200 unless a test asks for another size.
GraphView View(int w = 400, int h = 200) {
  GraphView v;
  v.mWidth = w;
  v.mHeight = h;
  return v;
}

TEST(GraphView, KeysMapThroughOffsetScaleAndSpan) {
  GraphView v = View();
  const GraphRange range{0, 1};
  EXPECT_EQ(GraphX(v, 500, 1000), 200);
  EXPECT_EQ(GraphH(v, 0.5, range), 100);
  v.mTimeOffset = -100;
  v.mTimeScale = 0.5f;
  EXPECT_EQ(GraphX(v, 500, 1000), 120) << "(500 + 100) x 0.5 / 1000 x 400";
  // The value offset is added, where the time offset is subtracted: (0.5 + 0.25) x 2 x 200 = 300.
  v.mValueOffset = 0.25f;
  v.mValueScale = 2;
  EXPECT_EQ(GraphH(v, 0.5, range), 300);
  EXPECT_EQ(GraphH(v, 0.5, GraphRange{2, 2}), GraphH(v, 0.5, GraphRange{2, 3})) << "an empty range counts as 1";
  EXPECT_EQ(GraphX(v, 500, 0), GraphX(v, 500, 1)) << "a zero span counts as 1";
  // The result is limited before it becomes an int, as converting a double beyond the int range is
  // undefined.
  EXPECT_EQ(GraphX(v, 1e300, 1), 1000000) << "far keys stay far without overflowing";
}

TEST(GraphView, GridStepIsTheFirstTableEntryAboveTheRawStep) {
  // The entry must be strictly greater, so 0.01 gives 0.02 and 10 gives 15. The sign is ignored,
  // and 20000 gives 20000 itself.
  const struct {
    float raw, step;
  } cases[] = {{0, 0.01f}, {0.01f, 0.02f}, {0.3f, 0.5f}, {10, 15}, {12, 15}, {16, 20}, {-3, 5}, {9999, 10000},
               {20000, 20000}, {-20000, 20000}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(GraphGridStep(c.raw), c.step) << c.raw;
}

TEST(GraphView, ValueGridRunsFromTheBottomInTableSteps) {
  const auto lines = ValueGridLines(View(), GraphRange{0, 1});
  ASSERT_EQ(lines.size(), 5u);
  // A step of 0.20 is 40 pixels, counted up from the bottom row 199. The line for 1.00 would be at
  // row -1, outside the plot.
  const int rows[] = {199, 159, 119, 79, 39};
  const char* labels[] = {"0.00", "0.20", "0.40", "0.60", "0.80"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].mPixel, rows[i]) << i;
    EXPECT_EQ(lines[i].mLabel, labels[i]) << i;
  }
  GraphView panned = View();
  panned.mValueOffset = 0.25f;
  const auto shifted = ValueGridLines(panned, GraphRange{0, 1});
  bool zeroFound = false;
  for (const auto& line : shifted)
    if (line.mLabel == "0.00") zeroFound = line.mPixel == 149;
  EXPECT_TRUE(zeroFound) << "the value 0 sits a quarter of the plot up";
}

TEST(GraphView, TimeGridRunsFromTimeZeroInTableSteps) {
  const auto lines = TimeGridLines(View(), 1000);
  ASSERT_EQ(lines.size(), 5u);
  for (size_t i = 0; i < lines.size(); ++i) {
    // A step of 200 is 200 / 1000 x 400 = 80 pixels; time 1000 would land on 400, just past the
    // last column.
    EXPECT_EQ(lines[i].mPixel, int(i) * 80);
    EXPECT_EQ(lines[i].mLabel, std::to_string(i * 200));
  }
  GraphView panned = View();
  panned.mTimeOffset = 1e9f;  // panned far: the grid starts at the plot, not at time 0
  const auto far = TimeGridLines(panned, 1000);
  ASSERT_FALSE(far.empty());
  // Steps of 80 pixels fit five times into 400, with one more allowed for a partial step at the
  // edge.
  EXPECT_LE(far.size(), 6u);
}

TEST(GraphView, TinyPlotsAndEmptyRangesHaveNoGrid) {
  EXPECT_TRUE(ValueGridLines(View(400, 19), GraphRange{0, 1}).empty());
  EXPECT_TRUE(TimeGridLines(View(39, 200), 1000).empty());
  // The grid refuses an empty range, although GraphH and GraphX count one as 1.
  EXPECT_TRUE(ValueGridLines(View(), GraphRange{1, 1}).empty());
  EXPECT_TRUE(TimeGridLines(View(), 0).empty());
  EXPECT_TRUE(ValueGridLines(View(0, 0), GraphRange{0, 1}).empty());
}

TEST(GraphView, SegmentDistanceFollowsWhereTheFootFalls) {
  // The segment runs from (0, 0) to (10, 0). Beyond an end the distance is to that end, 3² + 4² =
  // 25; inside, it is to the line, 3² = 9. FLT_MAX marks a miss.
  const struct {
    int px, py;
    float d2, u;
  } cases[] = {
      {-3, 4, 25, 0},       // before a
      {0, 5, FLT_MAX, 0},   // the foot is a itself
      {13, 4, 25, 1},       // past b
      {5, 3, 9, 0.5f},      // inside
  };
  for (const auto& c : cases) {
    const GraphSegmentDistance d = SegmentDistanceSquared(0, 0, 10, 0, c.px, c.py);
    EXPECT_FLOAT_EQ(d.mDistance2, c.d2) << c.px << "," << c.py;
    EXPECT_FLOAT_EQ(d.mU, c.u) << c.px << "," << c.py;
  }
}

TEST(GraphView, NearestPointAndSegmentPickTheFirstOfEquals) {
  GraphCurve curve(0, 1);
  curve.SetTimeSpan(1000);
  for (double t : {0.0, 500.0, 1000.0}) curve.InsertPoint(GraphPoint{t, 0.5}, int(curve.mPoints.size()), 0, 0, 0);
  const GraphView v = View();
  const GraphRange range{0, 1};
  GraphHit hit = NearestPoint(curve, 100, 100, v, range);
  EXPECT_EQ(hit.mIndex, 0) << "halfway between points 0 and 1";
  EXPECT_EQ(hit.mDistance2, 10000);
  hit = NearestPoint(curve, 205, 103, v, range);
  EXPECT_EQ(hit.mIndex, 1);
  // Point 1 lies at (200, 100), so the square is 5² + 3² = 34.
  EXPECT_EQ(hit.mDistance2, 34);
  EXPECT_EQ(NearestPoint(GraphCurve(0, 1), 0, 0, v, range).mIndex, -1);

  hit = NearestSegment(curve, 300, 104, v, range);
  // The middle of the second segment is (300, 100), four pixels away, hence 16 and 0.5.
  EXPECT_EQ(hit.mIndex, 1);
  EXPECT_FLOAT_EQ(float(hit.mDistance2), 16);
  EXPECT_FLOAT_EQ(hit.mU, 0.5f);
  EXPECT_EQ(NearestSegment(curve, 200, 104, v, range).mIndex, -1) << "feet on the ends do not count";
}

}  // namespace
