#include "slidermath.h"

#include <cmath>

#include "numbertext.h"

int SliderPosition(float value, float min, float max) {
  if (min == max) return 0;
  const float position = (value - min) / (max - min) * float(kSliderSteps);
  return TruncToInt(position);
}

float SliderValue(int position, float min, float max) {
  return ToFloat(double(position) / double(kSliderSteps) * double(max - min) + double(min));
}

bool SliderZeroSnap(float value, float min, float max, int* position) {
  if (min == max) return false;
  const float bound = float(2.0 * std::fabs(double(max - min)) / 100.0);
  if (!(std::fabs(value) < bound)) return false;
  if (max > min) {
    *position = TruncToInt(float(-double(kSliderSteps) * double(min) / double(max - min)));
  } else {
    *position = kSliderSteps - TruncToInt(float(-double(kSliderSteps) * double(max) / double(min - max)));
  }
  return true;
}

int SliderTypedPosition(float value, float min, float max) {
  if (min == max) return 0;
  if (min < max) return SliderPosition(value, min, max);
  return kSliderSteps - TruncToInt(float((value - max) / (min - max) * float(kSliderSteps)));
}
