#include "colorcall.h"

#include "numbertext.h"

namespace {
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

TColorCall FindColorCall(std::string_view text, std::string_view label) {
  TColorCall color;
  color.call = FindControlCall(text, kColorKind, label);
  if (!color.call.Found()) return color;
  const size_t e = color.call.end;
  // The layout before red (the editor writes a line break and a tab) is kept whole.
  size_t from = color.call.ArgumentsStart(kColorKind);
  while (from < e && IsSpace(text[from])) ++from;
  color.components = from;
  int* parts[4] = {&color.color.r, &color.color.g, &color.color.b, &color.color.a};
  size_t at = from;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', at);
    if (comma >= e) return color;
    *parts[i] = ReadLeadingInt(text.substr(at, comma - at));
    at = comma + 1;
    if (i == 3) color.alphaEnd = comma;
  }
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
