/*
 * Converts between slider values and thumb positions, and words the message for numbers that
 * cannot be mapped. Functions that divide by the range's width return early when it is empty.
 * Positions are not clamped here, so a value outside the range gives one off the bar.
 */
#include "slidermath.h"

#include <cfloat>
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
  // Written negated so that a NaN does not snap either. For -50 to 50 the bound is 2, so 1.5 snaps
  // to position 500.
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
  // Truncates the distance from the max end: for 10 down to 0, 3.3335 gives 1000 - 333 = 667,
  // where SliderPosition gives 666.
  return kSliderSteps - TruncToInt(float((value - max) / (min - max) * float(kSliderSteps)));
}

bool IsSliderNumber(double value) { return std::fabs(value) <= double(FLT_MAX); }

bool IsSliderRange(double min, double max) {
  // The bounds are tested before the casts to float. -3e38 and 3e38 each fit, but their width does
  // not.
  return IsSliderNumber(min) && IsSliderNumber(max) && IsSliderNumber(double(float(max) - float(min)));
}

std::string SliderNumbersProblem(const std::string& label, double value, double min, double max) {
  if (IsSliderNumber(value) && IsSliderRange(min, max)) return "";
  return "The slider \"" + label + "\" has a value or range that is not a finite number a slider can hold (value " +
         FormatShortest(value) + ", range " + FormatShortest(min) + " to " + FormatShortest(max) +
         "): its control cannot be moved. Write numbers within -3.4e38 to 3.4e38 into its GUI_Slider(...) call.";
}
