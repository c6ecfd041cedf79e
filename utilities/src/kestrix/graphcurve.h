// Keyframe curves of the graph editor: points in time order, a colour, bounds.
#pragma once

#include <vector>

// An RGBA colour of 0..255 channels; `valid` is false until one is set.
struct GraphColour {
  int red = 0, green = 0, blue = 0, alpha = 255;
  bool valid = false;
  static GraphColour Rgba(int r, int g, int b, int a = 255) { return GraphColour{r, g, b, a, true}; }
  bool operator==(const GraphColour&) const = default;
};

// One keyframe. The colour belongs to colour graphs; channel curves carry 0, 0, 0.
struct GraphPoint {
  double mTime = 0;
  double mValue = 0;
  int mRed = 0, mGreen = 0, mBlue = 0;
};

class GraphCurve {
 public:
  GraphCurve(double minValue, double maxValue) : mMinValue(minValue), mMaxValue(maxValue) {}

  void SetRange(double minValue, double maxValue) {
    mMinValue = minValue;
    mMaxValue = maxValue;
  }
  void SetColour(const GraphColour& colour) { mColour = colour; }
  void SetTimeSpan(double span) { mTimeSpan = span; }
  // Inserts before `index` (the count appends), with the given colour; an index out of
  // range is clamped so a caller's slip cannot write outside the list.
  void InsertPoint(GraphPoint point, int index, int red, int green, int blue);

  std::vector<GraphPoint> mPoints;
  GraphColour mColour;
  int mId = -1;
  bool mVisible = true;
  double mTimeSpan = 1.0;
  double mMinValue, mMaxValue;
};
