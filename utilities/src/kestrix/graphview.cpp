/*
 * Converts times and values to plot pixels, lays out the labelled grid lines and finds the point
 * or segment nearest to the mouse. Hit tests compare the whole pixels of GraphX and GraphH, while
 * the grid works with unrounded positions so that its spacing does not drift. All functions work
 * only from the view, range and curve passed in, so a caller must pass the same view to painting
 * and hit testing for the two to agree.
 */
#include "graphview.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "numbertext.h"

namespace {

// Keys panned far off the plot stay far off without overflowing the integers.
constexpr double kPixelLimit = 1e6;

int TruncPixel(double value) {
  // Infinities go to the limit on their own side and NaN to the positive one, since converting
  // them to int is undefined.
  if (!std::isfinite(value)) return value < 0 ? int(-kPixelLimit) : int(kPixelLimit);
  return int(std::trunc(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

float F(double value) { return float(value); }

// Must stay in ascending order, because GraphGridStep takes the first entry that is large enough.
constexpr float kSteps[] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1,    2,    5,    10,
                            15,    20,    50,    100,  200,  500,  1000, 2000, 5000, 10000};

// A grid never draws more lines than this, whatever the view's numbers.
constexpr int kMaxGridLines = 1000;

}  // namespace

double UsableSpan(double span) { return span == 0 || !std::isfinite(span) ? 1.0 : span; }

int GraphX(const GraphView& v, double time, double span) {
  // With a width of 400, a span of 10, no offset and scale 1, time 2.5 lands at x = 100.
  return TruncPixel(F((time - v.mTimeOffset) * v.mTimeScale) / UsableSpan(span) * v.mWidth);
}

double GraphHeightExact(const GraphView& v, double value, const GraphRange& range) {
  // The value offset is added where GraphX subtracts the time offset: a larger one moves the curve
  // up, a larger time offset moves it left.
  return F((v.mValueOffset + value - range.mMin) * v.mValueScale) / UsableSpan(range.mMax - range.mMin) * v.mHeight;
}

int GraphH(const GraphView& v, double value, const GraphRange& range) {
  return TruncPixel(GraphHeightExact(v, value, range));
}

float GraphGridStep(float raw) {
  const float size = std::fabs(raw);
  // The comparison is strict, so 0.5 gives 1 and 12 gives 15.
  for (float step : kSteps)
    if (step > size) return step;
  return size;
}

// Aims at one line per 20 pixels or more. For a height of 200, range 0 to 1 and scale 1, raw is
// 0.1, the step 0.2 and P, the pixels between lines, 40, which gives lines at heights 0, 40, 80,
// 120 and 160.
std::vector<GraphGridLine> ValueGridLines(const GraphView& v, const GraphRange& range) {
  std::vector<GraphGridLine> lines;
  const int H = v.mHeight;
  if (H / 20 == 0 || range.mMax == range.mMin) return lines;
  const double R = range.mMax / v.mValueScale - range.mMin / v.mValueScale;
  const double raw = R / (H / 20);
  double step = GraphGridStep(float(raw));
  const double P = std::fabs(H / (R / step));
  // A negative raw comes from a flipped axis; turning the step round keeps h growing as value
  // advances by step.
  if (raw < 0) step = -step;
  if (!std::isfinite(P) || P < 1 || step == 0) return lines;
  double value = range.mMin / v.mValueScale;
  double h = GraphHeightExact(v, value, range);
  if (!std::isfinite(h)) return lines;
  // Without the jump, a view panned far away could use up the guarded loop before reaching the
  // bottom. With h = 95 and P = 40 it takes two steps, and the loop takes the last.
  if (h > 0) {  // jump close to the bottom, then step down the rest
    const double jumps = std::floor(h / P);
    value -= jumps * step;
    h = GraphHeightExact(v, value, range);
  }
  for (int guard = 0; h > 0 && guard < kMaxGridLines; ++guard) {
    value -= step;
    h = GraphHeightExact(v, value, range);
  }
  if (h < -P) {  // far below the plot: jump up to it
    const double jumps = std::floor(-h / P);
    h += jumps * P;
    value += jumps * step;
  }
  for (int guard = 0; h < H && guard < kMaxGridLines; ++guard) {
    // Keeps the line up to one step below the plot as well, so its row can lie past the bottom
    // edge.
    if (h >= -P) lines.push_back({H - TruncPixel(h) - 1, FormatTwoDecimals(value)});
    h += P;
    value += step;
  }
  return lines;
}

// Walks like ValueGridLines, but starts from time 0 and allows at least 40 pixels per line. A
// width of 400 and a span of 10 at scale 1 give step 2 and a line every 80 pixels.
std::vector<GraphGridLine> TimeGridLines(const GraphView& v, double span) {
  std::vector<GraphGridLine> lines;
  const int W = v.mWidth;
  if (W / 40 == 0 || span == 0 || !std::isfinite(span)) return lines;
  const float visible = F(span / v.mTimeScale);
  const float raw = visible / float(W / 40);
  float step = GraphGridStep(raw);
  const double P = std::fabs(W / (visible / step));
  if (raw < 0) step = -step;
  if (!std::isfinite(P) || P < 1 || step == 0) return lines;
  auto columnOf = [&](double t) { return F((t - v.mTimeOffset) * v.mTimeScale) / span * W; };
  double t = 0;
  double x = columnOf(t);
  if (!std::isfinite(x)) return lines;
  if (x > 0) {
    const double jumps = std::floor(x / P);
    t -= jumps * step;
    x = columnOf(t);
  }
  for (int guard = 0; x > 0 && guard < kMaxGridLines; ++guard) {
    t -= step;
    x = columnOf(t);
  }
  if (x < -P) {
    const double jumps = std::floor(-x / P);
    x += jumps * P;
    t += jumps * step;
  }
  for (int guard = 0; x < W && guard < kMaxGridLines; ++guard) {
    if (x >= -P) lines.push_back({TruncPixel(x), FormatNoDecimals(t)});
    x += P;
    t += step;
  }
  return lines;
}

GraphHit NearestPoint(const GraphCurve& curve, int px, int py, const GraphView& v, const GraphRange& range) {
  GraphHit best;
  for (size_t i = 0; i < curve.mPoints.size(); ++i) {
    const GraphPoint& p = curve.mPoints[i];
    // Positions reach a million pixels either way, so their squares need more than 32 bits.
    const long long dx = GraphX(v, p.mTime, curve.mTimeSpan) - px;
    const long long dy = v.mHeight - GraphH(v, p.mValue, range) - py;
    const double d = double(dx * dx + dy * dy);
    // Strict, so the first of equally near points wins. The starting distance also sets a limit:
    // when every point is more than about 46340 pixels away, the index stays -1.
    if (d < best.mDistance2) {
      best.mIndex = int(i);
      best.mDistance2 = d;
    }
  }
  return best;
}

// Heights are compared from the bottom without conversion, unlike in NearestPoint. The index
// returned is that of the segment's first point; a curve with fewer than two points gives -1.
GraphHit NearestSegment(const GraphCurve& curve, int px, int qy, const GraphView& v, const GraphRange& range) {
  GraphHit best;
  best.mDistance2 = FLT_MAX;
  for (size_t i = 0; i + 1 < curve.mPoints.size(); ++i) {
    const GraphPoint& a = curve.mPoints[i];
    const GraphPoint& b = curve.mPoints[i + 1];
    const GraphSegmentDistance d =
        SegmentDistanceSquared(GraphX(v, a.mTime, curve.mTimeSpan), GraphH(v, a.mValue, range),
                               GraphX(v, b.mTime, curve.mTimeSpan), GraphH(v, b.mValue, range), px, qy);
    if (d.mU == 0 || d.mU == 1) continue;  // the foot must lie strictly inside
    if (d.mDistance2 < best.mDistance2) {
      best.mIndex = int(i);
      best.mDistance2 = d.mDistance2;
      best.mU = d.mU;
    }
  }
  return best;
}

// Projects the point onto the segment. For a (0, 0), b (10, 0) and the point (5, 3), dot is 50 and
// len2 100, so u is 0.5, the foot (5, 0) and the squared distance 9.
GraphSegmentDistance SegmentDistanceSquared(int ax, int ay, int bx, int by, int px, int py) {
  const float abx = float(bx - ax), aby = float(by - ay);
  const float apx = float(px - ax), apy = float(py - ay);
  const float dot = apx * abx + apy * aby;
  const float len2 = abx * abx + aby * aby;
  if (dot < 0) return {apx * apx + apy * apy, 0};
  // Also catches a segment of zero length, which would otherwise divide by zero below.
  if (dot == 0) return {FLT_MAX, 0};
  if (dot > len2) {
    const float bpx = float(px - bx), bpy = float(py - by);
    return {bpx * bpx + bpy * bpy, 1};
  }
  const float u = dot / len2;
  const float fx = std::trunc(ax + u * abx), fy = std::trunc(ay + u * aby);
  const float dx = px - fx, dy = py - fy;
  return {dx * dx + dy * dy, u};
}
