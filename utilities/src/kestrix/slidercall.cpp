#include "slidercall.h"

#include "numbertext.h"
#include "slidermath.h"

namespace {

// A bound's text as the slider reads it: tabs and line feeds out, then the number at its start.
double ReadBound(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != '\t' && c != '\n') kept += c;
  return ReadLeadingNumber(kept);
}

}  // namespace

TSliderCall FindSliderCall(std::string_view text, const TCallRef& ref) {
  TSliderCall slider;
  slider.call = FindNthControlCall(text, kSliderKind, ref);
  if (!slider.call.Found()) return slider;
  // value, label, min, max: by position, so that a comma inside the label or the first
  // argument moves nothing.
  const std::vector<TTextSpan> arguments = CallArguments(text, slider.call, kSliderKind);
  double value = 0, min = 0, max = 0;
  if (!arguments.empty()) value = ReadLeadingNumber(arguments[0].CodeOf(text));
  if (arguments.size() > 2) min = ReadBound(arguments[2].CodeOf(text));
  if (arguments.size() > 3) max = ReadBound(arguments[3].CodeOf(text));
  slider.value = ToFloat(value);
  slider.min = ToFloat(min);
  slider.max = ToFloat(max);
  slider.problem = SliderNumbersProblem(ref.label, value, min, max);
  return slider;
}

std::optional<std::string> RewriteSliderValue(std::string_view text, const TControlCall& call, float value) {
  return RewriteFirstArgument(text, call, kSliderKind, "\n\t" + FormatTwoDecimals(value));
}
