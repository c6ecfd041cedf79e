// Where a report comes from, as the engine knows it: the layer it belongs to and the
// chunk and line the error was raised at. The Output pane's pacing goes by it, never by
// what a report's text says.
#pragma once

#include <compare>
#include <cstddef>
#include <string>

struct lua_State;

struct TReportPlace {
  std::string layer;  // the layer's file, as the Output pane names it; "" for none
  std::string chunk;  // the script chunk of the error; "" when no script line is known
  int line = 0;
  auto operator<=>(const TReportPlace&) const = default;
};

// An entry on its way from the preview to the Output pane.
struct TReport {
  enum class TKind {
    kText,       // a report to say
    kRunBegins,  // the layer runs again: what was held of its last run goes
    kLeftOut,    // `count` reports of the layer left out before they were kept
  };
  TKind kind = TKind::kText;
  std::string text;
  TReportPlace place;
  size_t count = 0;
};

// The name a layer's reports go under: its file, or "(unnamed)".
std::string LayerName(const std::string& sourceName);
// The chunk and line of the script code an error was raised in, read from the stack
// while the error handler runs (the layer's own line where an engine wrapper failed);
// no layer.
TReportPlace ErrorPlaceAt(lua_State* L);
