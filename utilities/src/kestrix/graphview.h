// The graph editor's view maths: where a key lands in the plot, the grid steps and
// lines, and which point or segment lies under the mouse. Plot coordinates have their
// origin at the plot's top left; a height h counts up from the plot's bottom.
#pragma once

#include <string>
#include <vector>

#include "graphcurve.h"

// The plot's top left inside the graph window; labels use the margins.
inline constexpr int kGraphPlotLeft = 50;
inline constexpr int kGraphPlotTop = 10;

// The view that a paint takes and that hit tests use until the next paint.
struct GraphView {
  bool mColourMode = false;
  float mTimeOffset = 0, mValueOffset = 0;
  float mTimeScale = 1, mValueScale = 1;
  int mWidth = 0, mHeight = 0;
};

// The value axis [mMin, mMax] of the graph.
struct GraphRange {
  double mMin = 0, mMax = 1;
};

// A span or range of zero (or not a number) counts as 1, so the maths stays finite.
double UsableSpan(double span);

// Pixel position of a key: x from the left, h above the bottom (drawn at row H - h - 1).
int GraphX(const GraphView& v, double time, double span);
int GraphH(const GraphView& v, double value, const GraphRange& range);
// The unrounded height of the grid lines.
double GraphHeightExact(const GraphView& v, double value, const GraphRange& range);

// The first entry of the step table above abs(raw); abs(raw) when none is.
float GraphGridStep(float raw);

struct GraphGridLine {
  int mPixel;          // row of a value line, column of a time line (plot coordinates)
  std::string mLabel;  // "%.2f" of the value or "%.0f" of the time
};
// Value lines from the bottom up; none when the plot is under 20 pixels high or the
// range is empty.
std::vector<GraphGridLine> ValueGridLines(const GraphView& v, const GraphRange& range);
// Time lines from the left; none when the plot is under 40 pixels wide or the span is 0.
std::vector<GraphGridLine> TimeGridLines(const GraphView& v, double span);

struct GraphHit {
  int mIndex = -1;
  double mDistance2 = 2147483647.0;
  float mU = 0;  // segments: where the foot lies along the segment
};

// The point nearest to plot position (px, py): squared pixel distance, first of equals.
GraphHit NearestPoint(const GraphCurve& curve, int px, int py, const GraphView& v, const GraphRange& range);
// The segment whose perpendicular foot lies strictly inside it and is nearest to
// (px, qy), qy being the height above the plot's bottom.
GraphHit NearestSegment(const GraphCurve& curve, int px, int qy, const GraphView& v, const GraphRange& range);

struct GraphSegmentDistance {
  float mDistance2;
  float mU;
};
GraphSegmentDistance SegmentDistanceSquared(int ax, int ay, int bx, int by, int px, int py);
