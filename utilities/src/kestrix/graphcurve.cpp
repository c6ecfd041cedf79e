/*
 * Places a keyframe by index alone; times are not compared, so callers keep them ordered.
 */
#include "graphcurve.h"

#include <algorithm>

void GraphCurve::InsertPoint(GraphPoint point, int index, int red, int green, int blue) {
  point.mRed = red;
  point.mGreen = green;
  point.mBlue = blue;
  const int at = std::clamp(index, 0, int(mPoints.size()));
  mPoints.insert(mPoints.begin() + at, point);
}
