/*
 * Turns window and pane state into one-line text entries and reads pane entries back.
 * ApplyPaneEntry finds the fields EncodePaneEntry wrote by searching for their names, so the two
 * must agree on names and order. Values are read into locals first, and the pane changes only when
 * every field was found.
 */
#include "panelayout.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kMaxEntry = 999;

// The decimal integer after the first occurrence of `token`.
bool ReadField(const std::string& entry, const char* token, int* value) {
  // The first match counts: "x=" finds the pane's x and not the tail of "fpx=" because
  // EncodePaneEntry writes x before fpx.
  const size_t at = entry.find(token);
  if (at == std::string::npos) return false;
  const char* start = entry.c_str() + at + std::char_traits<char>::length(token);
  char* end = nullptr;
  const long v = std::strtol(start, &end, 10);
  if (end == start) return false;
  *value = int(v);
  return true;
}

}  // namespace

std::string EncodeAppEntry(bool maximized, int x, int y, int width, int height) {
  char text[160];
  std::snprintf(text, sizeof text, "APP maximized=%d pos=%d,%d size=%d,%d\n", maximized ? 1 : 0, x, y, width, height);
  return text;
}

std::string EncodePaneEntry(const TPaneState& pane) {
  char text[200];
  // One w and h pair serves both states: a pane floating at 300 by 200 writes docked=0 w=300
  // h=200, and its docked size is not in the entry.
  const int w = pane.floating ? pane.floatWidth : pane.width, h = pane.floating ? pane.floatHeight : pane.height;
  std::snprintf(text, sizeof text, " docked=%d shown=%d dir=%d prop=%d,pos=%d x=%d y=%d w=%d h=%d fpx=%d fpy=%d\n",
                pane.floating ? 0 : 1, pane.hidden ? 0 : 1, pane.direction, pane.proportion, pane.position, pane.x, pane.y,
                w, h, pane.floating ? pane.floatX : 0, pane.floating ? pane.floatY : 0);
  return "name=" + pane.caption + text;
}

bool ApplyPaneEntry(const std::string& full, TPaneState* pane) {
  if (full.empty()) return false;
  const std::string entry = full.substr(0, kMaxEntry);
  int docked, shown, dir, pos, prop, x, y, w, h, fpx, fpy;
  const bool complete = ReadField(entry, "docked=", &docked) && ReadField(entry, "shown=", &shown) &&
                        ReadField(entry, "dir=", &dir) && ReadField(entry, "pos=", &pos) &&
                        ReadField(entry, "prop=", &prop) && ReadField(entry, "x=", &x) && ReadField(entry, "y=", &y) &&
                        ReadField(entry, "w=", &w) && ReadField(entry, "h=", &h) && ReadField(entry, "fpx=", &fpx) &&
                        ReadField(entry, "fpy=", &fpy);
  // A hand-edited entry that lacks a field changes nothing.
  if (!complete) return false;
  // Hidden wins over docked: with shown=0 the place and sizes just read are dropped and the pane
  // keeps those it had.
  if (!shown) {
    pane->hidden = true;
  } else if (docked) {
    pane->floating = false;
    pane->direction = dir;
    pane->bestWidth = w, pane->bestHeight = h;
    pane->hidden = false;
    pane->position = pos;
    pane->proportion = prop;
  } else {
    pane->floatX = fpx, pane->floatY = fpy;
    pane->floatWidth = w, pane->floatHeight = h;
    pane->hidden = false;
    pane->floating = true;
  }
  return true;
}

const char* PaneKey(TPaneKind kind) {
  // Indexed by kind, so the order must follow TPaneKind.
  static const char* const kKeys[kPaneCount] = {"Properties", "Layers", "History", "Output"};
  return kKeys[kind];
}

// Sizes stay as they were, and so does hidden except for kPaneHistory.
void ApplyDefaultLayout(TPaneKind kind, TPaneState* pane) {
  static const int kDirections[kPaneCount] = {4, 2, 2, 3};
  pane->floating = false;
  pane->direction = kDirections[kind];
  if (kind == kPaneHistory) pane->hidden = true;
}
