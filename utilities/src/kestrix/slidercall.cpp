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

TSliderCall FindSliderCall(std::string_view text, std::string_view label) {
  TSliderCall slider;
  slider.call = FindControlCall(text, kSliderKind, label);
  if (!slider.call.Found()) return slider;
  const size_t e = slider.call.end;
  const size_t args = slider.call.ArgumentsStart(kSliderKind);
  const size_t first = text.find(',', slider.call.start);
  slider.value = ReadLeadingFloat(text.substr(args, (first < e ? first : e) - args));
  // The bounds follow the label: min up to the next comma, max up to the ");".
  const size_t c1 = text.find(',', slider.call.label);
  const size_t c2 = c1 < e ? text.find(',', c1 + 1) : std::string_view::npos;
  if (c1 < e) slider.min = ReadBound(text.substr(c1 + 1, (c2 < e ? c2 : e) - c1 - 1));
  if (c2 < e) slider.max = ReadBound(text.substr(c2 + 1, e - c2 - 1));
  return slider;
}

std::optional<std::string> RewriteSliderValue(std::string_view text, const TControlCall& call, float value) {
  return RewriteFirstArgument(text, call, kSliderKind, "\n\t" + FormatTwoDecimals(value));
}
