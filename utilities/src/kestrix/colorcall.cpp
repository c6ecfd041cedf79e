#include "colorcall.h"

#include "numbertext.h"

TColorCall FindColorCall(std::string_view text, const TCallRef& ref) {
  TColorCall color;
  color.call = FindNthControlCall(text, kColorKind, ref);
  if (!color.call.Found()) return color;
  const std::vector<TTextSpan> arguments = CallArguments(text, color.call, kColorKind);
  int* parts[4] = {&color.color.r, &color.color.g, &color.color.b, &color.color.a};
  for (size_t i = 0; i < 4 && i < arguments.size(); ++i) *parts[i] = ReadLeadingInt(arguments[i].CodeOf(text));
  // Red, green, blue and alpha, and the label after them.
  if (arguments.size() < 5) return color;
  // The layout before red (the editor writes a line break and a tab) is kept whole.
  color.components = SkipTrivia(text, arguments[0].begin, arguments[0].end);
  color.alphaEnd = arguments[3].end;
  color.complete = true;
  return color;
}

std::string FormatRgba(const TRgba& color) {
  return std::to_string(color.r) + "," + std::to_string(color.g) + "," + std::to_string(color.b) + "," +
         std::to_string(color.a);
}

std::optional<std::string> RewriteColor(std::string_view text, const TColorCall& call, const TRgba& color) {
  if (!call.call.Found() || !call.complete) return std::nullopt;
  return ReplaceSpan(text, call.components, call.alphaEnd, FormatRgba(color));
}
