/*
 * Turns mouse, wheel and key events into changes to the curves, the selection and the view. A
 * paint calls TakeView, which freezes offsets, scales and plot size in mView; presses are then
 * hit-tested against that snapshot, so they match what was last drawn. LeftDown records where a
 * drag starts, Motion drags, pans or zooms, and LeftUp ends all three. The selection is a pair of
 * indexes, checked against the lists each time SelectedPoint or SelectedCurvePtr is called.
 */
#include "grapheditor.h"

#include "numbertext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Motion divides by the scales, so zooming and the wheel stop here, short of zero.
constexpr float kMinScale = 0.1f;
constexpr double kHitRadius2 = 64;  // a point or segment is hit within 8 pixels
// A drag moves its point's time only once the mouse is more than this far sideways from the
// press, and its value only once it is more than this far up or down, so a drag along one axis
// never rewrites the other by pixel rounding.
constexpr int kDragThreshold = 4;

float F(double value) { return float(value); }

}  // namespace

// ---------------------------------------------------------------------------
// Curves and selection.

void GraphEditorModel::SetValueRange(double minValue, double maxValue) {
  mRange = {minValue, maxValue};
  // Until this is set, AddCurve leaves a new curve's own bounds alone. Curves already held keep
  // theirs.
  mRangeFixed = true;
}

bool GraphEditorModel::AddCurve(std::unique_ptr<GraphCurve>& curve, int id) {
  // Refused before the move, so the caller's pointer still owns the curve.
  if (!curve || FindCurve(id)) return false;
  if (mRangeFixed) curve->SetRange(mRange.mMin, mRange.mMax);
  curve->mId = id;
  mCurves.push_back(std::move(curve));
  return true;
}

GraphCurve* GraphEditorModel::FindCurve(int id) {
  for (auto& curve : mCurves)
    if (curve->mId == id) return curve.get();
  return nullptr;
}

bool GraphEditorModel::SetCurveVisible(int id, bool visible) {
  GraphCurve* curve = FindCurve(id);
  if (!curve) return false;
  curve->mVisible = visible;
  const GraphCurve* selected = SelectedCurvePtr();
  // Only hiding the selected curve ends the selection and its drag; hiding another returns false.
  if (!visible && selected && selected->mId == id) {
    SelectPoint(-1, -1);
    mDragging = false;
    return true;
  }
  return false;
}

void GraphEditorModel::SelectPoint(int curveIndex, int pointIndex) {
  mSelCurve = curveIndex;
  mSelPoint = pointIndex;
}

bool GraphEditorModel::RemoveCurve(int id) {
  const GraphCurve* selected = SelectedCurvePtr();
  if (selected && selected->mId == id) {
    // These indexes take effect after the erase below: removing A from A, B selects the first
    // point of B.
    if (mCurves.size() > 1)
      SelectPoint(0, 0);
    else
      SelectPoint(-1, -1);
  }
  for (auto it = mCurves.begin(); it != mCurves.end(); ++it) {
    if ((*it)->mId != id) continue;
    mCurves.erase(it);
    if (!SelectedPoint()) SelectPoint(-1, -1);  // curve 0 may have gone, or hold no point
    mDragging = false;
    return true;
  }
  return false;
}

void GraphEditorModel::ClearCurves() {
  mCurves.clear();
  SelectPoint(-1, -1);
  mDragging = false;
}

const GraphCurve* GraphEditorModel::SelectedCurvePtr() const {
  if (mSelCurve < 0 || mSelCurve >= int(mCurves.size())) return nullptr;
  return mCurves[size_t(mSelCurve)].get();
}

GraphPoint* GraphEditorModel::SelectedPoint() {
  if (mSelCurve < 0 || mSelCurve >= int(mCurves.size())) return nullptr;
  auto& points = mCurves[size_t(mSelCurve)]->mPoints;
  if (mSelPoint < 0 || mSelPoint >= int(points.size())) return nullptr;
  // Points into the vector, so it must not be used after a point is inserted or erased.
  return &points[size_t(mSelPoint)];
}

// ---------------------------------------------------------------------------
// The view.

void GraphEditorModel::ResetView() {
  mTimeScale = 0.9f;
  mValueScale = 0.9f;
  // Leaves a margin before the first key: a span of 10 gives -0.1, and a range of 0 to 100 gives a
  // value offset of 5.
  mTimeOffset = F(mTimeSpan / -100);
  mValueOffset = F(std::fabs(mRange.mMax - mRange.mMin) / 20);
}

void GraphEditorModel::FitView() {
  float minTime = 99999, maxTime = 0, minValue = 99999, maxValue = 0;
  bool any = false;
  // Hidden curves count too.
  for (const auto& curve : mCurves) {
    for (const GraphPoint& p : curve->mPoints) {
      any = true;
      minTime = std::min(minTime, F(p.mTime));
      maxTime = std::max(maxTime, F(p.mTime));
      minValue = std::min(minValue, F(p.mValue));
      maxValue = std::max(maxValue, F(p.mValue));
    }
  }
  if (!any) return;
  const float spanTime = std::fabs(maxTime - minTime);
  const float spanValue = std::fabs(maxValue - minValue);
  // A span of zero (one key, or all keys alike) keeps that axis's scale.
  if (spanTime > 0) mTimeScale = F(0.9 * mTimeSpan / spanTime);
  // Keys spanning 40 in a range of 0 to 100 get 0.9 * 100 / 40 = 2.25, so they fill nine tenths of
  // the height.
  if (spanValue > 0) mValueScale = F(0.9 * std::fabs(mRange.mMax - mRange.mMin) / spanValue);
  mTimeOffset = -spanTime / 100;
  mValueOffset = spanValue / 20;
}

const GraphView& GraphEditorModel::TakeView(int width, int height) {
  mView = GraphView{mColourMode, mTimeOffset, mValueOffset, mTimeScale, mValueScale, width, height};
  return mView;
}

// ---------------------------------------------------------------------------
// Mouse.

bool GraphEditorModel::LeftDown(int x, int y, bool zoomKeyHeld) {
  // Cleared first, so only a press that hits a point in colour mode leaves it set for the
  // double-click.
  mDoubleClickPicks = false;
  if (zoomKeyHeld) {
    mZooming = true;
    mAnchorX = x;
    mAnchorY = y;
    return false;
  }
  const int px = x - kGraphPlotLeft, py = y - kGraphPlotTop;
  int bestCurve = -1, bestPoint = -1;
  // The limit is squared and the test strict: exactly 8 pixels away misses, and of two equally
  // near curves the earlier wins.
  double best = kHitRadius2;
  for (size_t c = 0; c < mCurves.size(); ++c) {
    if (!mCurves[c]->mVisible) continue;
    const GraphHit hit = NearestPoint(*mCurves[c], px, py, mView, mRange);
    if (hit.mIndex >= 0 && hit.mDistance2 < best) {
      best = hit.mDistance2;
      bestCurve = int(c);
      bestPoint = hit.mIndex;
    }
  }
  // A miss keeps the current selection.
  if (bestCurve < 0) return false;
  SelectPoint(bestCurve, bestPoint);
  mDoubleClickPicks = mColourMode;
  mDragging = true;
  mDragPressX = x;
  mDragPressY = y;
  // Motion falls back on these two while the mouse stays within the threshold of the press.
  mDragTime = SelectedPoint()->mTime;
  mDragValue = SelectedPoint()->mValue;
  return true;
}

void GraphEditorModel::LeftUp() {
  mZooming = false;
  mPanning = false;
  mDragging = false;
}

void GraphEditorModel::MiddleDown(int x, int y) {
  mPanning = true;
  mAnchorX = x;
  mAnchorY = y;
}

bool GraphEditorModel::RightUp(int x, int y) {
  // Here y counts up from the plot's bottom, as NearestSegment is given it, whereas LeftDown
  // passes NearestPoint a y counted down from the top.
  const int px = x - kGraphPlotLeft, qy = mView.mHeight - (y - kGraphPlotTop);
  int bestCurve = -1;
  GraphHit winner;
  double best = kHitRadius2;
  for (size_t c = 0; c < mCurves.size(); ++c) {
    if (!mCurves[c]->mVisible) continue;
    const GraphHit hit = NearestSegment(*mCurves[c], px, qy, mView, mRange);
    if (hit.mIndex >= 0 && hit.mDistance2 < best) {
      best = hit.mDistance2;
      bestCurve = int(c);
      winner = hit;
    }
  }
  if (bestCurve < 0) return false;
  GraphCurve& curve = *mCurves[size_t(bestCurve)];
  const GraphPoint a = curve.mPoints[size_t(winner.mIndex)];
  const GraphPoint& b = curve.mPoints[size_t(winner.mIndex) + 1];
  GraphPoint p;
  // The new point lies on the straight line between its neighbours: times 2 and 6 with mU 0.25
  // give 3.
  p.mTime = a.mTime + (b.mTime - a.mTime) * winner.mU;
  p.mValue = a.mValue + (b.mValue - a.mValue) * winner.mU;
  // The insertion may move the list, so b must not be read after it. The new point takes the
  // colour of the segment's left end.
  curve.InsertPoint(p, winner.mIndex + 1, a.mRed, a.mGreen, a.mBlue);
  SelectPoint(bestCurve, winner.mIndex + 1);
  return true;
}

bool GraphEditorModel::Motion(int x, int y) {
  mMouseX = x;
  mMouseY = y;
  if (mPanning) {
    mTimeOffset -= float(x - mAnchorX) / mTimeScale;
    mValueOffset -= F((float(y - mAnchorY) / mValueScale) * std::fabs(mRange.mMax - mRange.mMin) / 100);
    // Each event adds only the movement since the last one, so the anchor follows the mouse.
    mAnchorX = x;
    mAnchorY = y;
  }
  if (mZooming) {
    const int dx = x - mAnchorX, dy = y - mAnchorY;
    // The larger movement picks the axis, a tie going to the value scale: 30 right and 10 up adds
    // 0.3 to the time scale alone.
    if (std::abs(dx) > std::abs(dy))
      mTimeScale += float(dx) / 100;
    else
      mValueScale -= float(dy) / 100;
    mTimeScale = std::max(mTimeScale, kMinScale);
    mValueScale = std::max(mValueScale, kMinScale);
    mAnchorX = x;
    mAnchorY = y;
  }
  if (!mDragging) return false;
  GraphPoint* point = SelectedPoint();
  const int W = mView.mWidth, H = mView.mHeight;
  // The size comes from the last paint; an empty plot would mean dividing by zero below.
  if (!point || W <= 0 || H <= 0) return false;
  const GraphCurve& curve = *mCurves[size_t(mSelCurve)];
  // Halfway across the plot, with a usable span of 10, scale 1 and offset 0, gives time 5.
  double t = F(F(double(x - kGraphPlotLeft) / W * UsableSpan(mTimeSpan) / mTimeScale) + mTimeOffset);
  if (std::abs(x - mDragPressX) <= kDragThreshold) t = mDragTime;
  double v = mDragValue;
  if (std::abs(y - mDragPressY) > kDragThreshold) {
    // The inverse of drawing, with y turned upwards: 100 pixels below the top of a 400-pixel plot,
    // range 0 to 200, scale 1 and offset 0, gives 150.
    float moved = F(mRange.mMin + F(F(double(H - (y - kGraphPlotTop)) / H * (mRange.mMax - mRange.mMin) / mValueScale) -
                                    mValueOffset));
    if (moved > curve.mMaxValue) moved = F(curve.mMaxValue);
    if (moved < curve.mMinValue) moved = F(curve.mMinValue);
    v = moved;
  }
  const int k = mSelPoint;
  const int last = int(curve.mPoints.size()) - 1;
  // Times must rise strictly. Reaching a neighbour's time drops the whole event, value included,
  // so the point stays at its last accepted place.
  if (k > 0 && !(curve.mPoints[size_t(k) - 1].mTime < t)) return false;
  if (k < last && !(curve.mPoints[size_t(k) + 1].mTime > t)) return false;
  // A locked end keeps its time but still takes the new value.
  if ((k == 0 && mFirstTimeLocked) || (k == last && mLastTimeLocked)) t = point->mTime;
  point->mTime = t;
  point->mValue = v;
  return true;
}

void GraphEditorModel::Wheel(int rotation, bool ctrlHeld) {
  // A rotation of 120 adds 0.12; with Ctrl held only the value axis changes.
  mValueScale = std::max(mValueScale + float(rotation) / 1000, kMinScale);
  if (!ctrlHeld) mTimeScale = std::max(mTimeScale + float(rotation) / 1000, kMinScale);
}

// ---------------------------------------------------------------------------
// Keys and colours.

bool GraphEditorModel::DeleteSelected() {
  if (!SelectedPoint()) return false;
  auto& points = mCurves[size_t(mSelCurve)]->mPoints;
  if (points.size() <= 2 || mSelPoint <= 0) return false;
  points.erase(points.begin() + mSelPoint);
  // The old index would now name the following point, or none.
  SelectPoint(-1, -1);
  mDragging = false;
  return true;
}

void GraphEditorModel::ClearSelection() { SelectPoint(-1, -1); }

bool GraphEditorModel::CopyColour() {
  const GraphPoint* point = SelectedPoint();
  if (!point) return false;
  mClipboard = GraphRgb{point->mRed, point->mGreen, point->mBlue};
  return true;
}

bool GraphEditorModel::PasteColour() {
  GraphPoint* point = SelectedPoint();
  // The clipboard is empty until the first CopyColour, and then keeps its colour across
  // selections.
  if (!point || !mClipboard) return false;
  point->mRed = mClipboard->red;
  point->mGreen = mClipboard->green;
  point->mBlue = mClipboard->blue;
  return true;
}

bool GraphEditorModel::CommitFields(const std::string& red, const std::string& green, const std::string& blue,
                                    const std::string& value, std::string* refused) {
  GraphPoint* point = SelectedPoint();
  if (!point) return false;
  // Every field a number, or nothing changes; the colour fields count in colour mode only.
  const std::pair<const char*, const std::string*> fields[] = {
      {"Value", &value}, {"R", &red}, {"G", &green}, {"B", &blue}};
  double numbers[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    // The numbers left at 0 are not read outside colour mode.
    if (i > 0 && !mColourMode) break;
    const std::optional<double> number = ReadTypedNumber(*fields[i].second);
    if (!number) {
      // The value field goes by "A" in colour mode.
      if (refused)
        *refused = std::string("The ") + (i == 0 && mColourMode ? "A" : fields[i].first) + " field must be a number (it is \"" +
                   *fields[i].second + "\"): the point keeps its values.";
      return false;
    }
    numbers[i] = *number;
  }
  // Within the curve's range, as a drag keeps it; colours within 0..255.
  const GraphCurve& curve = *mCurves[size_t(mSelCurve)];
  double v = numbers[0];
  if (v > curve.mMaxValue) v = curve.mMaxValue;
  if (v < curve.mMinValue) v = curve.mMinValue;
  point->mValue = v;
  if (mColourMode) {
    // Clamped as a double before the conversion, so a huge number cannot overflow the int: 300
    // gives 255, -4 gives 0.
    point->mRed = TruncToInt(std::clamp(numbers[1], 0.0, 255.0));
    point->mGreen = TruncToInt(std::clamp(numbers[2], 0.0, 255.0));
    point->mBlue = TruncToInt(std::clamp(numbers[3], 0.0, 255.0));
  }
  return true;
}
