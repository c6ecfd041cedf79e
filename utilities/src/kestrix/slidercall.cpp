#include "slidercall.h"

#include "numbertext.h"

namespace {

// A bound's text as the slider reads it: tabs and line feeds out, then the number at its start.
float ReadBound(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != '\t' && c != '\n') kept += c;
  return ReadLeadingFloat(kept);
}

}  // namespace

TSliderCall FindSliderCall(std::string_view text, const TCallRef& ref) {
  TSliderCall slider;
  slider.call = FindNthControlCall(text, kSliderKind, ref);
  if (!slider.call.Found()) return slider;
  // value, label, min, max: by position, so that a comma inside the label or the first
  // argument moves nothing.
  const std::vector<TTextSpan> arguments = CallArguments(text, slider.call, kSliderKind);
  if (!arguments.empty()) slider.value = ReadLeadingFloat(arguments[0].CodeOf(text));
  if (arguments.size() > 2) slider.min = ReadBound(arguments[2].CodeOf(text));
  if (arguments.size() > 3) slider.max = ReadBound(arguments[3].CodeOf(text));
  return slider;
}

std::optional<std::string> RewriteSliderValue(std::string_view text, const TControlCall& call, float value) {
  return RewriteFirstArgument(text, call, kSliderKind, "\n\t" + FormatTwoDecimals(value));
}
