/*
 * Names the keys of stored custom colours and reads their comma-separated text back.
 */
#include "customcolors.h"

#include "numbertext.h"

std::string CustomColorKey(int index) { return "custColor" + std::to_string(index); }

TRgba ParseCustomColor(const std::string& text) {
  TRgba color;
  int* parts[4] = {&color.r, &color.g, &color.b, &color.a};
  size_t at = 0;
  for (int* part : parts) {
    const size_t used = ParseLeadingInt(std::string_view(text).substr(at), part);
    // A part without a comma behind it ends the reading, as alpha normally does.
    if (used == 0 || at + used >= text.size() || text[at + used] != ',') break;
    at += used + 1;
  }
  return color;
}
