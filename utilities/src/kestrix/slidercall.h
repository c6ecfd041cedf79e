// A GUI_Slider(value, label, min, max) call: reading its numbers and writing a new
// value as its first argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controlcall.h"

struct TSliderCall {
  TControlCall call;
  float value = 0;  // the first argument as a number (0 when it does not read)
  float min = 0;
  float max = 0;
  // Why the control cannot map these numbers onto its bar (SliderNumbersProblem); empty
  // when it can.
  std::string problem;
};

// The slider's call by its label, with its numbers; Found() false when there is none.
TSliderCall FindSliderCall(std::string_view text, const TCallRef& ref);
// The text with the call's first argument replaced by a line break, a tab and the value
// with two decimals; nothing when the call has no first argument before its ");".
std::optional<std::string> RewriteSliderValue(std::string_view text, const TControlCall& call, float value);
