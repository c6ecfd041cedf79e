// A GUI_ColorPick(r, g, b, a, label) call: its four integer components (0 to 255 as
// written by the editor) read and rewritten in place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "controlcall.h"

struct TRgba {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const TRgba&) const = default;
};

// "red,green,blue,alpha" in decimal, as scripts and the configuration store hold a colour.
std::string FormatRgba(const TRgba& color);

struct TColorCall {
  TControlCall call;
  TRgba color;               // the components as written (0 where one does not read)
  size_t components = 0;     // where the red component's text begins
  size_t alphaEnd = 0;       // the comma after alpha
  bool complete = false;     // four components and a label after them
};

TColorCall FindColorCall(std::string_view text, const TCallRef& ref);
// The text with the four components written "%d,%d,%d,%d"; the line break and indent
// before red stay as they were. Nothing for a call without its four components.
std::optional<std::string> RewriteColor(std::string_view text, const TColorCall& call, const TRgba& color);
