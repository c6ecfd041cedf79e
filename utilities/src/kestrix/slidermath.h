// How a slider control maps its call's value range onto its scroll bar: 1000 steps,
// positions 0 to 999, values held as 32-bit floats.
#pragma once

#include <string>

constexpr int kSliderSteps = 1000;

// A number a slider can hold: finite as a 32-bit float (1e999 and 1e39 are not).
bool IsSliderNumber(double value);
// A range whose bounds and width are slider numbers.
bool IsSliderRange(double min, double max);
// Empty when the slider with this label can map its value and range onto its bar; else
// its line for the Output pane: the control is shown, but cannot be moved.
std::string SliderNumbersProblem(const std::string& label, double value, double min, double max);

// The thumb position of a value: (value - min) / (max - min) x 1000, truncated toward
// zero (not limited to the bar). min = max gives 0.
int SliderPosition(float value, float min, float max);
// The value of a thumb position: position / 1000 x (max - min) + min.
float SliderValue(int position, float min, float max);
// While dragging, a value this close to 0 (under 2 % of the range) puts the thumb on
// the position of 0; true with that position, false when the value is farther off
// (or the range is empty).
bool SliderZeroSnap(float value, float min, float max, int* position);
// The thumb position a typed value moves the thumb to: as SliderPosition for min < max,
// 1000 - (value - max) / (min - max) x 1000 for a reversed range; 0 when min = max.
int SliderTypedPosition(float value, float min, float max);
